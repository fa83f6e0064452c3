// The one way every rule chooses a unit at random among those that qualify:
// count them, draw k from 1 to the count, and take the k-th in slot order.
#pragma once

#include "world/unit.h"

using UnitTest = bool (*)(const Unit& unit);

// The slot picked, or -1 when no slot qualifies (nothing is drawn then).
int pick_random_slot(UnitTest qualifies);

// Manhattan distance between the cells of two units.
int cell_distance(const Unit& a, const Unit& b);

// True when `slot` names a slot of the unit table.
bool is_unit_slot(int slot);
