#include "sim/computer_levels.h"

#include <cstdio>
#include <cstring>

// Only the figures named here differ between levels; every other figure of
// the rules (the periods, the cost of an attempt, the odds of each monster,
// the mines) is the same at every level.
const ComputerFigures computer_levels[] = {
    // level, name, recruit period, budget, attempts, attacks after, first 1 in, second 1 in, income
    {LEVEL_EASY, "easy", 180, 10.0f, 1, 4500, 2, 5, 0.25f},
    {LEVEL_NORMAL, "normal", 30, 30.0f, 3, 1500, 4, 25, 0.5f},
    {LEVEL_HARD, "hard", 15, 40.0f, 4, 900, 2, 10, 3.0f},
};
const size_t computer_level_count = sizeof computer_levels / sizeof computer_levels[0];

namespace {

const ComputerFigures& normal_figures() { return computer_levels[1]; }

// Appends the figure, worded by `format` (the level's value, then normal's),
// when it differs from normal's.
void note_int(char* out, size_t size, bool* first, const char* format, int value, int normal) {
    if (value == normal) return;
    size_t used = std::strlen(out);
    if (!*first) used += size_t(std::snprintf(out + used, size - used, ", "));
    if (used < size) std::snprintf(out + used, size - used, format, value, normal);
    *first = false;
}

void note_gold(char* out, size_t size, bool* first, const char* format, float value, float normal) {
    if (value == normal) return;
    size_t used = std::strlen(out);
    if (!*first) used += size_t(std::snprintf(out + used, size - used, ", "));
    if (used < size) std::snprintf(out + used, size - used, format, double(value), double(normal));
    *first = false;
}

}  // namespace

const ComputerFigures& computer_figures(uint8_t level) {
    for (size_t i = 0; i < computer_level_count; ++i)
        if (computer_levels[i].level == level) return computer_levels[i];
    return normal_figures();
}

bool computer_level_from_name(const char* name, uint8_t* level) {
    if (name == nullptr) return false;
    for (size_t i = 0; i < computer_level_count; ++i) {
        if (std::strcmp(name, computer_levels[i].name) == 0) {
            *level = computer_levels[i].level;
            return true;
        }
    }
    return false;
}

const char* computer_level_name(uint8_t level) {
    for (size_t i = 0; i < computer_level_count; ++i)
        if (computer_levels[i].level == level) return computer_levels[i].name;
    return "none";
}

void describe_computer_level(const ComputerFigures& f, char* out, size_t size) {
    if (size == 0) return;
    const ComputerFigures& n = normal_figures();
    std::snprintf(out, size, "%s: ", f.name);
    bool first = true;
    note_int(out, size, &first, "recruits every %d frames (normal %d)", f.recruit_period, n.recruit_period);
    note_gold(out, size, &first, "once it holds %g gold (normal %g)", f.recruit_budget, n.recruit_budget);
    note_int(out, size, &first, "attempts per round %d (normal %d)", f.recruit_passes, n.recruit_passes);
    note_int(out, size, &first, "attacks after frame %d (normal %d)", f.attacks_after_frame, n.attacks_after_frame);
    note_int(out, size, &first, "first attack 1 in %d (normal 1 in %d)", f.first_attack_odds, n.first_attack_odds);
    note_int(out, size, &first, "second attack 1 in %d (normal 1 in %d)", f.second_attack_odds,
             n.second_attack_odds);
    note_gold(out, size, &first, "its leader earns %g gold a period (normal %g)", f.leader_income,
              n.leader_income);
    if (first) {
        const size_t used = std::strlen(out);
        std::snprintf(out + used, size - used, "the game's own computer (the default)");
    }
}
