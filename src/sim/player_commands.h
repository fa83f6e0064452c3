// The orders of the empires, applied once per frame in a fixed order: both
// empires' buttons (empire 0 first), then the new games, then the speed.
// The left button recruits neutral monsters into its empire, paid from the
// empire's leader, and selects the empire's own units; the right button
// sends the empire's selected unit to the cell, or against an enemy there.
#pragma once
#include <cstdint>

#include "sim/orders.h"

void apply_frame_orders(const FrameOrders& orders);

// The steps of apply_frame_orders for one empire, each usable on its own.
void left_button_order(int empire, const EmpireOrders& orders);
void right_button_order(int empire, const EmpireOrders& orders);
void new_game_order(const EmpireOrders& orders);
void speed_order(const EmpireOrders& orders);

// Recruit attempts cost this much from the empire's treasury.
constexpr float RECRUIT_COST = 10.0f;
