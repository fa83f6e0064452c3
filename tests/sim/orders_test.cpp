// The orders record and its bytes: what travels on the wire and in replays
// must come back exactly, and whatever else arrives must be refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/orders.h"
#include "sim/orders_builder.h"

namespace {

// Each case encodes one orders record, checks its byte count, and then decodes it back to an equal
// record. The sizes follow from the cases: a lone record takes 1 byte, a button with its cell
// takes 3, a new game's 8-byte seed makes 9, and everything together makes 11.
TEST(Orders, EveryKindOfOrderComesBackFromItsBytes) {
    struct Case {
        const char* name;
        EmpireOrders orders;
        size_t bytes;
    };
    const Case cases[] = {
        {"nobody", idle_orders(false), 1},
        {"a person doing nothing", idle_orders(true), 1},
        {"left on the first cell", person_orders(ORDERS_LEFT_HELD, 0, 0, 0), 3},
        {"right on the last cell", person_orders(ORDERS_RIGHT_HELD, 0, 63, 63), 3},
        {"both off the map", person_orders(ORDERS_LEFT_HELD | ORDERS_RIGHT_HELD | ORDERS_OFF_MAP, 0, 63, 0), 3},
        {"fastest", person_orders(0, 1), 1},
        {"slowest", person_orders(0, 4), 1},
        {"new game", person_orders(ORDERS_NEW_GAME, 0, 0, 0, 1766000000), 9},
        {"new game before 1970", person_orders(ORDERS_NEW_GAME, 0, 0, 0, INT64_MIN), 9},
        {"everything", person_orders(15, 3, 12, 34, INT64_MAX), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is one byte larger than the maximum record.
        uint8_t bytes[EMPIRE_ORDERS_MAX_BYTES + 1];
        const size_t n = encode_empire_orders(c.orders, bytes);
        EXPECT_EQ(n, c.bytes);
        size_t at = 0;
        EmpireOrders back{};
        // nullptr means the bytes were read. Any other value is the refusal's text.
        EXPECT_EQ(decode_empire_orders(bytes, n, &at, back), nullptr);
        // The read position advances by exactly the bytes written, so records can follow one
        // another in a buffer.
        EXPECT_EQ(at, n);
        EXPECT_TRUE(back == c.orders);
        // One byte short is cut short, never read past the end.
        if (n > 1) {
            at = 0;
            EXPECT_NE(decode_empire_orders(bytes, n - 1, &at, back), nullptr);
        }
    }
}

// Hand-made byte strings that no encoder produces. Each case is either read or refused with a
// message containing the expected fragment. Cell 63 is accepted and 64 refused on either axis, and
// speed 4 is accepted while 5 and 7 are refused.
TEST(Orders, BytesThatNoSideWritesAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* refusal;  // nullptr: read
    };
    const Case cases[] = {
        {"nothing", {}, "cut short"},
        {"cell 63 across", {1 | 1 << 1, 63, 0}, nullptr},
        {"cell 64 across", {1 | 1 << 1, 64, 0}, "a cell off the map"},
        {"cell 64 up", {1 | 2 << 1, 0, 64}, "a cell off the map"},
        {"cell 255", {1 | 2 << 1, 255, 255}, "a cell off the map"},
        {"speed 4", {1 | 4 << 5}, nullptr},
        {"speed 5", {1 | 5 << 5}, "a speed that does not exist"},
        {"speed 7", {1 | 7 << 5}, "a speed that does not exist"},
        {"an absent empire that clicks", {1 << 1, 3, 3}, "nobody commands"},
        {"an absent empire that sets the speed", {2 << 5}, "nobody commands"},
        {"off the map without a button", {1 | 8 << 1}, "without a cell"},
        {"a seed cut short", {1 | 4 << 1, 1, 2, 3, 4, 5, 6, 7}, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t at = 0;
        EmpireOrders orders{};
        // The text is matched as a substring, so the refusal's wording may grow around the
        // fragment.
        const char* why = decode_empire_orders(c.bytes.data(), c.bytes.size(), &at, orders);
        if (c.refusal == nullptr) {
            EXPECT_EQ(why, nullptr) << why;
        } else {
            // ASSERT stops the case before a null pointer reaches std::string.
            ASSERT_NE(why, nullptr);
            EXPECT_NE(std::string(why).find(c.refusal), std::string::npos) << why;
        }
    }
}

// The pointer's cell may lie anywhere (the view centre is not clamped): the
// order carries the nearest cell on the map and whether it lay off it.
TEST(Orders, TheCellIsClampedOntoTheMapAndMarkedWhenOff) {
    struct Case {
        int64_t x, y;
        uint8_t cell_x, cell_y;
        bool off;
    };
    const Case cases[] = {{0, 0, 0, 0, false},          {63, 63, 63, 63, false},    {-1, 10, 0, 10, true},
                          {10, -1, 10, 0, true},        {64, 10, 63, 10, true},     {10, 64, 10, 63, true},
                          {-100000, 5000000, 0, 63, true}, {INT64_MAX, INT64_MIN, 63, 0, true}};
    // set_order_cell clamps each axis into 0..63 on its own and sets ORDERS_OFF_MAP if either axis
    // was clamped. For example, (-1, 10) becomes (0, 10) marked off, and INT64 extremes still land
    // on a corner.
    for (const Case& c : cases) {
        EmpireOrders orders = idle_orders(true);
        orders.flags = ORDERS_LEFT_HELD;
        set_order_cell(orders, c.x, c.y);
        EXPECT_EQ(orders.cell_x, c.cell_x) << c.x;
        EXPECT_EQ(orders.cell_y, c.cell_y) << c.y;
        EXPECT_EQ((orders.flags & ORDERS_OFF_MAP) != 0, c.off) << c.x << "," << c.y;
        // Clamping the cell leaves the button flags as they were.
        EXPECT_EQ(orders.flags & ORDERS_LEFT_HELD, ORDERS_LEFT_HELD);
    }
}

}  // namespace
