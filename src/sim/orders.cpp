/*
 * Turns one empire's orders for a frame into a short byte record and back, compares orders field
 * by field, and builds the idle and one-player frames. set_order_cell is the one place a pointer
 * cell is clamped onto the map and marked off it. encode_empire_orders writes a head byte, then
 * the cell only when a button is held, then the seed only for a new game. decode_empire_orders
 * reads the same layout and refuses any record that holds a value outside the ranges the rules
 * accept.
 */
#include "sim/orders.h"

#include "world/config.h"

namespace {

constexpr uint8_t PERSON_BIT = 1;
constexpr int FLAGS_SHIFT = 1;
// Shifted by FLAGS_SHIFT, these four flags fill bits 1 to 4 of the head byte; the speed takes bits
// 5 to 7.
constexpr uint8_t KNOWN_FLAGS = ORDERS_LEFT_HELD | ORDERS_RIGHT_HELD | ORDERS_NEW_GAME | ORDERS_OFF_MAP;
constexpr int SPEED_SHIFT = 5;
constexpr uint8_t HIGHEST_SPEED = 4;

bool has_cell(uint8_t flags) { return (flags & (ORDERS_LEFT_HELD | ORDERS_RIGHT_HELD)) != 0; }

// Takes a 64-bit value so that a pointer far off the map still clamps without overflow: -3 gives
// 0, and anything past the last cell gives MAP_SIZE - 1.
uint8_t clamp_cell(int64_t cell) {
    if (cell < 0) return 0;
    if (cell > MAP_SIZE - 1) return MAP_SIZE - 1;
    return uint8_t(cell);
}

}  // namespace

bool operator==(const EmpireOrders& a, const EmpireOrders& b) {
    return a.person == b.person && a.flags == b.flags && a.speed == b.speed && a.cell_x == b.cell_x &&
           a.cell_y == b.cell_y && a.seed == b.seed;
}

bool operator==(const FrameOrders& a, const FrameOrders& b) {
    for (int e = 0; e < EMPIRES_WITH_ORDERS; ++e)
        if (a.empire[e] != b.empire[e]) return false;
    return true;
}

EmpireOrders idle_orders(bool person) {
    EmpireOrders orders{};
    orders.person = person;
    return orders;
}

FrameOrders one_player_orders() {
    FrameOrders frame{};
    frame.empire[0] = idle_orders(true);
    frame.empire[1] = idle_orders(false);
    return frame;
}

void set_order_cell(EmpireOrders& orders, int64_t x, int64_t y) {
    orders.cell_x = clamp_cell(x);
    orders.cell_y = clamp_cell(y);
    // Tested on the unclamped values; the mark is also cleared when the cell is on the map, so
    // reusing an order never leaves a stale mark.
    const bool off_map = x < 0 || y < 0 || x > MAP_SIZE - 1 || y > MAP_SIZE - 1;
    if (off_map) orders.flags |= ORDERS_OFF_MAP;
    else orders.flags &= uint8_t(~ORDERS_OFF_MAP);
}

size_t encode_empire_orders(const EmpireOrders& orders, uint8_t* out) {
    size_t n = 0;
    // For example, a person holding the left button at speed 2 gives 1 | 2 << 1 | 2 << 5, which is
    // 67.
    out[n++] = uint8_t((orders.person ? PERSON_BIT : 0) | (orders.flags & KNOWN_FLAGS) << FLAGS_SHIFT |
                       (orders.speed & 7) << SPEED_SHIFT);
    if (has_cell(orders.flags)) {
        out[n++] = orders.cell_x;
        out[n++] = orders.cell_y;
    }
    // The seed goes out low byte first, so the longest record is 1 + 2 + 8 bytes.
    if (orders.flags & ORDERS_NEW_GAME) {
        const uint64_t seed = uint64_t(orders.seed);
        for (int i = 0; i < 8; ++i) out[n++] = uint8_t(seed >> (8 * i));
    }
    return n;
}

const char* decode_empire_orders(const uint8_t* data, size_t size, size_t* at, EmpireOrders& orders) {
    if (*at >= size) return "orders cut short";
    const uint8_t head = data[(*at)++];
    // Starts from empty orders, so the cell and the seed stay zero when the record does not carry
    // them.
    orders = EmpireOrders{};
    orders.person = (head & PERSON_BIT) != 0;
    orders.flags = uint8_t(head >> FLAGS_SHIFT) & KNOWN_FLAGS;
    orders.speed = uint8_t(head >> SPEED_SHIFT);
    // An empire nobody commands must be a single zero byte, exactly what idle_orders(false)
    // encodes to.
    if (!orders.person && head != 0) return "orders for an empire nobody commands";
    if (orders.speed > HIGHEST_SPEED) return "a speed that does not exist";
    if ((orders.flags & ORDERS_OFF_MAP) && !has_cell(orders.flags)) return "an off-map mark without a cell";
    if (has_cell(orders.flags)) {
        // The check at the top guarantees *at <= size here, so this subtraction cannot wrap.
        if (size - *at < 2) return "orders cut short";
        orders.cell_x = data[(*at)++];
        orders.cell_y = data[(*at)++];
        // A cell byte can hold up to 255, but only cells on the map are accepted.
        if (orders.cell_x >= MAP_SIZE || orders.cell_y >= MAP_SIZE) return "a cell off the map";
    }
    if (orders.flags & ORDERS_NEW_GAME) {
        if (size - *at < 8) return "orders cut short";
        uint64_t seed = 0;
        for (int i = 0; i < 8; ++i) seed |= uint64_t(data[(*at)++]) << (8 * i);
        orders.seed = int64_t(seed);
    }
    return nullptr;
}
