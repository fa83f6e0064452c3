// The neutrals' wandering and the computer empire's fixed randomised rules:
// recruiting, two attack rules and sending workers to mines. None of them
// plans; each picks qualifying units at random and writes orders.
#pragma once

#include "world/unit.h"

constexpr int WANDER_PERIOD = 3000;
constexpr int DECISION_PERIOD = 500;
// The attack rules stay silent up to this frame.
constexpr int ATTACKS_AFTER_FRAME = 1500;
constexpr int RECRUIT_PASSES = 3;
constexpr int RECRUIT_SEARCH_DRAWS = 100;

// Every idle neutral (mines included; slot 0 is never one) gets a random goal.
void wander_neutrals();
// Three recruit attempts, 10 gold each, if the computer holds 30 gold.
void computer_recruit();
// One in four: a random idle non-collecting unit attacks a random player unit
// (only after frame 1500).
void first_attack_rule();
// One in twenty-five: a random unit not already attacking, collectors
// included, is drafted against a random player unit (only after frame 1500).
void second_attack_rule();
// A random idle computer unit walks to a random neutral mine with gold.
void mine_trip();

// The predicates the rules pick by.
bool is_computer_unit(const Unit& unit);
bool is_player_unit(const Unit& unit);
bool is_free_neutral_mine(const Unit& unit);
