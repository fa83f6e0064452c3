// The neutrals' wandering and the computer empire's fixed randomised rules:
// recruiting, two attack rules and sending workers to mines. None of them
// plans; each picks qualifying units at random and writes orders.
//
// The computer plays empire 1 against empire 0; the same rules, mirrored,
// may play empire 0 against empire 1 (the headless simulator's measure of
// the levels). The level in computer_level[empire] sets their figures
// (computer_levels.h); at normal they are the numbers quoted below.
#pragma once

#include "world/unit.h"

constexpr int WANDER_PERIOD = 3000;
constexpr int DECISION_PERIOD = 500;
// The attack rules stay silent up to this frame (at normal).
constexpr int ATTACKS_AFTER_FRAME = 1500;
constexpr int RECRUIT_PASSES = 3;
constexpr int RECRUIT_SEARCH_DRAWS = 100;

// Every idle neutral (mines included; slot 0 is never one) gets a random goal.
void wander_neutrals();
// Three recruit attempts, 10 gold each, if the computer holds 30 gold.
void computer_recruit(int empire = EMPIRE_COMPUTER);
// One in four: a random idle non-collecting unit attacks a random enemy unit
// (only after frame 1500).
void first_attack_rule(int empire = EMPIRE_COMPUTER);
// One in twenty-five: a random unit not already attacking, collectors
// included, is drafted against a random enemy unit (only after frame 1500).
void second_attack_rule(int empire = EMPIRE_COMPUTER);
// A random idle computer unit walks to a random neutral mine with gold.
void mine_trip(int empire = EMPIRE_COMPUTER);

// Whether the computer's rules may command the empire's units at all: always
// empire 1's, empire 0's only when a level is set for it. Units of such an
// empire note when they collect at a mine (at_mine), which the rules read.
bool computer_may_play(int empire);

// The predicates the rules pick by.
bool is_computer_unit(const Unit& unit);
bool is_player_unit(const Unit& unit);
bool is_free_neutral_mine(const Unit& unit);
