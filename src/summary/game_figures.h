// How a game went, in figures: every 60 frames each empire's treasury, its
// living units, the units it has recruited and lost so far, and the gold left
// in the mines. The table lies beside the rules: no rule reads it and it is
// not part of the state hash, so it can change without changing any game.
// play_frame samples it after each frame's rules; a replay or a continued
// game, played through the same frame function, rebuilds it.
#pragma once
#include <cstdint>

#include "world/config.h"

enum { FIGURE_EMPIRES = 2 };

// One sample, taken after the rules of frame `frame`.
struct FigureRow {
    int32_t frame;
    float gold[FIGURE_EMPIRES];           // the treasury (the leader's gold)
    uint16_t living[FIGURE_EMPIRES];      // alive and not a mine, as the victory count counts them
    uint16_t recruited[FIGURE_EMPIRES];   // slots that went from the neutrals to the empire so far
    uint16_t lost[FIGURE_EMPIRES];        // slots of the empire that died so far
    float mines_gold;                     // gold left in all the mines
};

// Rows kept before the table halves its resolution. An hour of play is 3600
// samples at the first period, so a long game halves a few times and always
// keeps between 512 and 1024 rows: more than the graphs have pixels across.
constexpr int FIGURE_ROWS = 1024;
constexpr int FIRST_SAMPLE_PERIOD = 60;

struct GameFigures {
    int32_t period;     // frames between rows: 60, doubled at each halving
    int32_t count;      // rows in use
    bool ended;         // a victory flag was set; the last row is the frame it was found
    // A person commanded empire 1 in some frame of the game up to its end (a
    // network game's guest), though the computer may have taken it over
    // after the guest left; the summary names that side by it.
    bool person_played_1;
    FigureRow rows[FIGURE_ROWS];
    // Each slot as the last row found it, to tell recruits and losses.
    int8_t owner[UNIT_COUNT];
    bool alive[UNIT_COUNT];
};

// The current game's figures.
const GameFigures& game_figures();

// After the rules of every frame. A game's first frame (the frame counter at
// 0 or 1 after the rules: the one F1 started, or the first after a new game
// started outside the frames) starts a fresh table; every period-th frame
// adds a row; the frame that finds a victory adds the last.
void sample_game_figures();

// An empty table and the slots as every new game lays them out (each
// leader in its own slot, every other slot in play neutral and alive).
void start_game_figures();
