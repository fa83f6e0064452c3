/*
 * Runs the simulator's windowless game. open_headless_world builds the world, path grid and map
 * and starts a game, set_headless_levels puts the options' computer levels on it,
 * run_headless_game steps frames with the chosen scripted players feeding the shared input state,
 * headless_summary prints the end state, and close_headless_world frees what was built. The calls
 * must come in that order, because all of them work on the same global world (units, path_grid,
 * scripted_platform, computer_level). Each run_headless_game call makes fresh players, so a second
 * call on the same world starts their generators over from player_seed.
 */
#include "headless_game.h"

#include <chrono>
#include <cinttypes>
#include <thread>
#include <cstdarg>
#include <cstdio>

#include "busy_mouse.h"
#include "defender.h"
#include "path/path_grid.h"
#include "platform/camera_keys.h"
#include "platform/continue_game.h"
#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "random_player.h"
#include "platform/replay/replay.h"
#include "render/map_cells.h"
#include "sim/computer_levels.h"
#include "sim/frame_rules.h"
#include "sim/gold_and_victory.h"
#include "sim/state_hash.h"
#include "world/new_game.h"
#include "world/random.h"
#include "world/world.h"

void open_headless_world(int64_t seed) {
    reset_scripted_platform();
    reset_input_state();
    reset_program_state();
    // Each new game reads its seed from the scripted calendar, so this must be set before
    // new_game.
    scripted_platform.calendar_time = seed;
    allocate_world();
    // Owned through the global path_grid until close_headless_world deletes it.
    path_grid = new PathGrid;
    path_grid->create();
    init_tile_types();
    init_map_cells();
    new_game();
    // A replay being played brings its own levels (set back just now).
    if (replay_playing()) adopt_replay_levels();
}

namespace {

// Holds F1 for one frame in every `every`. Each new game is seeded one
// second later than the one before, as a player's clock would have moved on.
void press_f1_now_and_then(int64_t every, int64_t frames_run) {
    // For example, with every 100 the key is held on frames_run 99, 199 and so on. The calendar
    // moves on only when F1 goes from up to down, so with every 1 it stays held and the calendar
    // advances only once.
    const bool press = frames_run % every == every - 1;
    if (press && !scripted_platform.keys_held[VK_F1]) scripted_platform.calendar_time += 1;
    scripted_platform.keys_held[VK_F1] = press;
}

}  // namespace

// Must follow open_headless_world, which starts the game at the default levels.
void set_headless_levels(const HeadlessOptions& options) {
    computer_level[EMPIRE_PLAYER] = options.computer_level[EMPIRE_PLAYER];
    computer_level[EMPIRE_COMPUTER] = options.computer_level[EMPIRE_COMPUTER];
}

HeadlessResult run_headless_game(const HeadlessOptions& options) {
    HeadlessResult result;
    // Paced runs give each frame a deadline reckoned from one start.
    const auto paced_start = std::chrono::steady_clock::now();
    RandomPlayer player(options.player_seed);
    BusyMouse mouse(options.player_seed);
    Defender defender;
    // Headless: no pacing sleep and no window to move, but the rules of each
    // frame run exactly as in the windowed game.
    FILE* trace_out = options.trace_out != nullptr ? options.trace_out : stdout;
    while (result.frames_run < options.frames) {
        // Paced, a frame is due before its orders are looked for: waiting
        // for the other side then counts only the time past that.
        if (options.fps > 0)
            std::this_thread::sleep_until(paced_start + std::chrono::nanoseconds(result.frames_run * 1000000000 /
                                                                                 options.fps));
        // A network side that cannot go on ends the run as stopped, before any input of the frame
        // is made.
        if (options.wait_for_next_frame != nullptr && !options.wait_for_next_frame()) {
            result.stopped = true;
            break;
        }
        // Several players may be switched on at once; they run in this order, and a later one
        // overwrites inputs an earlier one set.
        if (options.random_player) player.press();
        if (options.busy_mouse) mouse.move();
        if (options.defender) defender.press();
        if (options.f1_every > 0) press_f1_now_and_then(options.f1_every, result.frames_run);
        // main_loop_passes runs each frame as the window's main loop does, as recording and
        // replays need; otherwise play_frame runs it.
        if (options.main_loop_passes) {
            replay_begin_frame();
            run_unseen_pass();
        } else {
            play_frame();
        }
        ++result.frames_run;
        if (options.after_frame != nullptr) options.after_frame(result.frames_run);
        // Frame numbers for traces count on from frames_before, so a continued game's trace lines
        // line up with its recording.
        const int64_t frame = options.frames_before + result.frames_run;
        if (options.trace_every > 0 && frame % options.trace_every == 0)
            std::fprintf(trace_out, "trace %" PRId64 " 0x%016" PRIx64 "\n", frame, game_state_hash());
        // Victory is checked after the frame's trace line is printed, so the winning frame is
        // still traced.
        if (options.until_victory && game_is_won()) break;
    }
    result.won = game_is_won();
    return result;
}

void close_headless_world() {
    release_world();
    // Safe to call twice: the grid pointer is cleared after delete.
    if (path_grid != nullptr) {
        path_grid->destroy();
        delete path_grid;
        path_grid = nullptr;
    }
}

namespace {

void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates any line longer than 255 characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

struct SideCount {
    int units = 0;
    int mines = 0;
};

// Counts only active, living units of the empire, with mines apart from the rest.
SideCount count_living(int empire) {
    SideCount c;
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        if (u.active != 1 || u.dead != 0 || u.empire != empire) continue;
        if (u.unit_type == UNIT_MINE) ++c.mines;
        else ++c.units;
    }
    return c;
}

}  // namespace

std::string headless_summary(const HeadlessOptions& options, const HeadlessResult& result) {
    std::string out;
    // Each line is appended in a fixed order from the world's state, which is what makes the same
    // world give the same text.
    append(out, "seed %" PRId64 "\n", options.seed);
    // Both sides of a network game print the same summary, whoever played.
    if (options.network_role != nullptr)
        append(out, "network game, input delay %d\n", options.input_delay);
    else if (options.random_player)
        append(out, "player random:%" PRIu64 "\n", options.player_seed);
    else if (options.busy_mouse)
        append(out, "player mouse:%" PRIu64 "\n", options.player_seed);
    else if (options.f1_every > 0)
        append(out, "player f1:%" PRId64 "\n", options.f1_every);
    else if (options.defender)
        append(out, "player defender\n");
    else if (computer_level[EMPIRE_PLAYER] != LEVEL_NONE)
        append(out, "player computer:%s\n", computer_level_name(computer_level[EMPIRE_PLAYER]));
    else
        append(out, "player none\n");
    // Games at the default level print what they always printed.
    if (computer_level[EMPIRE_COMPUTER] != LEVEL_NORMAL)
        append(out, "computer %s\n", computer_level_name(computer_level[EMPIRE_COMPUTER]));
    append(out, "frames run %" PRId64 "\n", result.frames_run);
    append(out, "frame_counter %d\n", frame_counter);
    // The new-game count is read from scripted_platform.sounds_started.
    append(out, "new games %d\n", scripted_platform.sounds_started);
    append(out, "victory empire_0=%d empire_1=%d tie=%d\n", victory_empire_0, victory_empire_1, victory_tie);
    // neutral is padded to the width of the empire names, so the lines line up.
    static const char* const side_names[] = {"empire 0", "empire 1", "neutral "};
    for (int e = 0; e < 3; ++e) {
        const SideCount c = count_living(e);
        append(out, "%s living units %d, mines %d", side_names[e], c.units, c.mines);
        // Only empires 0 and 1 have a treasury, read from units[e].
        if (e < 2) append(out, ", treasury %.2f", double(units[e].gold));
        out += '\n';
    }
    int mines_with_gold = 0;
    for (int i = 0; i < unit_count; ++i)
        if (units[i].active == 1 && units[i].unit_type == UNIT_MINE && units[i].gold >= 1.0f) ++mines_with_gold;
    append(out, "mines with gold %d\n", mines_with_gold);
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        if (u.active != 1 || u.unit_type != UNIT_MINE || !(u.gold >= 1.0f)) continue;
        append(out, "  mine %d empire %d gold %.2f\n", i, u.empire, double(u.gold));
    }
    append(out, "selected_unit %d\n", selected_unit);
    append(out, "random state 0x%08" PRIx32 "\n", random_state());
    return out;
}
