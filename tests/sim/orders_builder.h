// Orders of a person, written out field by field, for the tests of the
// orders' bytes, the network messages and the lockstep.
#pragma once
#include <cstdint>

#include "sim/orders.h"

inline EmpireOrders person_orders(uint8_t flags, uint8_t speed = 0, uint8_t x = 0, uint8_t y = 0,
                                  int64_t seed = 0) {
    EmpireOrders o = idle_orders(true);
    o.flags = flags;
    o.speed = speed;
    o.cell_x = x;
    o.cell_y = y;
    o.seed = seed;
    return o;
}
