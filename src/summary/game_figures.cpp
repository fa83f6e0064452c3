#include "summary/game_figures.h"

#include <cstring>

#include "sim/gold_and_victory.h"
#include "world/world.h"

static_assert(FIGURE_ROWS % 2 == 0, "halving merges pairs of rows");

// Counts fit their rows' 16 bits: a slot is recruited and lost once a game.
static_assert(UNIT_COUNT <= UINT16_MAX);

namespace {

GameFigures figures = {};
bool started = false;
// Running totals of the game, copied into each row.
uint16_t recruited_so_far[FIGURE_EMPIRES];
uint16_t lost_so_far[FIGURE_EMPIRES];

bool is_alive(const Unit& u) { return u.dead == 0; }

// Compares every slot in play with the last row's note of it. Slots never
// come into or go out of play during a game, and a unit changes hands only
// from the neutrals; so a recruit is a slot that was neutral and is now an
// empire's, and a loss a slot of an empire that was alive and is now dead. A
// slot recruited and killed between two rows counts as both.
void count_changes() {
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        if (u.active != 1) continue;
        const bool now_alive = is_alive(u);
        if (u.empire == EMPIRE_PLAYER || u.empire == EMPIRE_COMPUTER) {
            if (figures.owner[i] == EMPIRE_NEUTRAL) recruited_so_far[u.empire] += 1;
            if (figures.alive[i] && !now_alive) lost_so_far[u.empire] += 1;
        }
        figures.owner[i] = int8_t(u.empire);
        figures.alive[i] = now_alive;
    }
}

FigureRow row_now() {
    FigureRow row = {};
    row.frame = frame_counter;
    for (int e = 0; e < FIGURE_EMPIRES; ++e) {
        row.gold[e] = units[e].gold;
        row.recruited[e] = recruited_so_far[e];
        row.lost[e] = lost_so_far[e];
    }
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        if (u.active != 1) continue;
        if (u.unit_type == UNIT_MINE) row.mines_gold += u.gold;
        else if (u.dead == 0 && (u.empire == EMPIRE_PLAYER || u.empire == EMPIRE_COMPUTER)) row.living[u.empire] += 1;
    }
    return row;
}

// Keeps the later row of each pair: the treasuries and units as they stood
// then, and the totals up to then, so the halved table is the one that
// sampling at twice the period would have made.
void halve_resolution() {
    for (int k = 0; k < FIGURE_ROWS / 2; ++k) figures.rows[k] = figures.rows[2 * k + 1];
    figures.count = FIGURE_ROWS / 2;
    figures.period *= 2;
}

void add_row() {
    count_changes();
    if (figures.count == FIGURE_ROWS) halve_resolution();
    figures.rows[figures.count++] = row_now();
}

}  // namespace

const GameFigures& game_figures() { return figures; }

void start_game_figures() {
    figures.period = FIRST_SAMPLE_PERIOD;
    figures.count = 0;
    figures.ended = false;
    figures.person_played_1 = false;
    for (int i = 0; i < UNIT_COUNT; ++i) {
        figures.owner[i] = int8_t(i == EMPIRE_PLAYER || i == EMPIRE_COMPUTER ? i : EMPIRE_NEUTRAL);
        figures.alive[i] = true;
    }
    std::memset(recruited_so_far, 0, sizeof recruited_so_far);
    std::memset(lost_so_far, 0, sizeof lost_so_far);
    started = true;
}

void sample_game_figures() {
    // The frame after a new game began: before its rules the slots lay as
    // every new game lays them, which is what start_game_figures notes.
    if (frame_counter == 0 || frame_counter == 1 || !started) start_game_figures();
    if (figures.ended || frame_counter <= 0) return;
    if (!computer_plays_empire_1) figures.person_played_1 = true;
    if (game_is_won()) {
        add_row();
        figures.ended = true;
        return;
    }
    if (frame_counter % figures.period != 0) return;
    // A full table halves first; this row then waits for the next multiple
    // of the doubled period.
    if (figures.count == FIGURE_ROWS) {
        halve_resolution();
        if (frame_counter % figures.period != 0) return;
    }
    add_row();
}
