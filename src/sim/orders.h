// What an empire asks of the rules in one frame. The rules never read a key
// or the mouse: each side turns its own input into its empire's orders
// (platform/local_input), and the rules apply the orders of both empires in
// a fixed order. Replays and the network carry orders, and these bytes are
// the one encoding of them on disk and on the wire.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t {
    ORDERS_LEFT_HELD = 1,    // left button held on the order's cell
    ORDERS_RIGHT_HELD = 2,   // right button held on the order's cell
    ORDERS_NEW_GAME = 4,     // F1: a new game seeded with `seed`
    ORDERS_OFF_MAP = 8,      // the pointer's cell lies off the map (cell is the nearest on it)
};

struct EmpireOrders {
    bool person;        // a person commands the empire this frame; else its orders are empty
    uint8_t flags;      // ORDERS_*
    uint8_t speed;      // 0: unchanged, 1 (fastest) to 4: the speed keys F5 to F8
    uint8_t cell_x;     // the cell under the pointer, clamped onto the map (0 .. 63)
    uint8_t cell_y;
    int64_t seed;       // the calendar second of the new game
};

enum { EMPIRES_WITH_ORDERS = 2 };

struct FrameOrders {
    EmpireOrders empire[EMPIRES_WITH_ORDERS];
};

bool operator==(const EmpireOrders& a, const EmpireOrders& b);
inline bool operator!=(const EmpireOrders& a, const EmpireOrders& b) { return !(a == b); }
bool operator==(const FrameOrders& a, const FrameOrders& b);
inline bool operator!=(const FrameOrders& a, const FrameOrders& b) { return !(a == b); }

// Orders with nothing in them; `person` as given.
EmpireOrders idle_orders(bool person);
// A one-player frame: empire 0 idle and commanded, empire 1 the computer's.
FrameOrders one_player_orders();

// The pointer's cell (x, y), unclamped, into the order: the nearest cell on
// the map, and whether it lay off it.
void set_order_cell(EmpireOrders& orders, int64_t x, int64_t y);

// One empire's orders in bytes: a flag byte (bit 0 person, bits 1-4 the
// ORDERS_* flags, bits 5-7 the speed), then the cell (two bytes) when a
// button is held, then the seed (eight bytes, little-endian) for a new game.
constexpr size_t EMPIRE_ORDERS_MAX_BYTES = 1 + 2 + 8;
size_t encode_empire_orders(const EmpireOrders& orders, uint8_t* out);
// Reads one record from data[*at .. size). Returns why it cannot be read, or
// nullptr; *at moves past it. Cells off the map, unknown bits, a speed
// above 4 and orders without a person are refused.
const char* decode_empire_orders(const uint8_t* data, size_t size, size_t* at, EmpireOrders& orders);
