// A game without a window: the world, the path grid and the rules of each
// frame, driven by an optional scripted player. Used by keldmark-sim and by
// the tests that play whole games.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "world/world.h"

struct HeadlessOptions {
    int64_t seed = 0;            // the calendar time every new game is seeded with
    int64_t frames = 3000;       // frames to run (the cap when until_victory)
    bool until_victory = false;  // stop at the first frame that ends with a victory flag
    bool random_player = false;  // press random keys and buttons every frame
    bool busy_mouse = false;     // glide the pointer every frame, click and press keys now and then
    uint64_t player_seed = 1;    // the player's own generator, apart from the game's
    int64_t f1_every = 0;        // >0: no other input, F1 held one frame in this many
    bool defender = false;       // a player who only recruits and defends (defender.h)
    // The computer's levels (world/world.h): empire 0's (LEVEL_NONE: a person
    // or nobody plays it) and empire 1's. The caller sets them on the world
    // (set_headless_levels) after opening it; a replay brings its own.
    uint8_t computer_level[2] = {LEVEL_NONE, LEVEL_NORMAL};
    int64_t trace_every = 0;     // >0: a trace line every this many frames
    FILE* trace_out = nullptr;   // where trace lines go (standard output when null)
    bool main_loop_passes = false;  // run each frame as the window's main loop does (for recording)
    // A network game: before each frame, waits until its orders are in;
    // false when no more frame can run (the game went out of step).
    bool (*wait_for_next_frame)() = nullptr;
    const char* network_role = nullptr;  // "host" or "guest": the summary leaves the player out
    int input_delay = 0;
    int64_t fps = 0;             // >0: frames at this many a second, as a window paces them
    int64_t frames_before = 0;   // frames of a continued recording: trace lines count on from them
    void (*after_frame)(int64_t frames_run) = nullptr;  // called after each frame (tests)
};

struct HeadlessResult {
    int64_t frames_run = 0;
    bool won = false;
    bool stopped = false;  // a network game that could not go on
};

// Allocates the world, creates the path grid, builds the map and starts a
// game seeded with `seed`, at the default levels, or at the levels of the
// replay being played.
void open_headless_world(int64_t seed);
// The world's computer levels to the options'.
void set_headless_levels(const HeadlessOptions& options);
// Runs frames as the options say; the world must be open. With trace_every
// set, prints "trace FRAME 0xHASH" (the state hash after that many frames)
// every trace_every frames.
HeadlessResult run_headless_game(const HeadlessOptions& options);

// Frees what open_headless_world made.
void close_headless_world();

// The end-of-run summary: the same world always gives the same text.
std::string headless_summary(const HeadlessOptions& options, const HeadlessResult& result);
