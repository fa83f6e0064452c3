// The computer's levels. Each level is the same handful of randomised rules
// (computer_rules.h) with a few of their figures changed: how often it
// recruits, how much gold a round needs and how many attempts it makes, the frame after
// which attacks begin, the odds of each attack rule, and the computer's own
// leader's income. Normal is the computer the game always had. A level
// changes thresholds and odds, never which random draws a rule makes or in
// what order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/world.h"

struct ComputerFigures {
    uint8_t level;             // LEVEL_EASY, LEVEL_NORMAL or LEVEL_HARD
    const char* name;          // as the options and the settings file write it
    int recruit_period;        // a round of recruiting every this many frames
    float recruit_budget;      // the treasury a round of recruiting needs (tested once)
    int recruit_passes;        // attempts in a round, 10 gold each
    int attacks_after_frame;   // both attack rules stay silent up to this frame
    int first_attack_odds;     // the first attack rule goes on one time in this many
    int second_attack_odds;    // the second, one time in this many
    float leader_income;       // the computer's leader earns this every 30 frames
};

// Easy, normal, hard, in that order.
extern const ComputerFigures computer_levels[];
extern const size_t computer_level_count;

// The figures of a level; any value that is no level gets normal's.
const ComputerFigures& computer_figures(uint8_t level);

// "easy", "normal" or "hard" into *level; false for anything else.
bool computer_level_from_name(const char* name, uint8_t* level);
// The level's name, or "none" for LEVEL_NONE and anything unknown.
const char* computer_level_name(uint8_t level);

// One line that says what the level changes against normal, for --help, the
// manual and the README: "easy: recruits when it has 20 gold (normal 30), ...".
// Normal's line says it is the game's own computer.
void describe_computer_level(const ComputerFigures& figures, char* out, size_t size);
