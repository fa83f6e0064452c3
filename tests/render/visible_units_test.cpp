/*
 * Checks collect_visible_units, which writes into visible_units, in slot order, the slots whose
 * map cell lies within Manhattan distance 19 of the view centre (map_sx, map_sy), keeping at most
 * 255 and setting visible_unit_count.
 */
#include <climits>

#include "render/pools.h"
#include "render/terrain.h"
#include "world/world_fixture.h"

namespace {

using VisibleUnitsTest = WorldTest;

// Cells are stored as uint16_t, so 0xFFFF stays 65535.
void place(int slot, int x, int y) {
    units[slot].map_x = static_cast<uint16_t>(x);
    units[slot].map_y = static_cast<uint16_t>(y);
}

TEST_F(VisibleUnitsTest, ListsSlotsWithinManhattanNineteenInSlotOrder) {
    map_sx = 32;
    map_sy = 32;
    place(3, 32, 32);   // 0
    place(7, 13, 32);   // 19
    place(8, 32, 12);   // 20
    place(9, 42, 22);   // 20
    place(10, 42, 23);  // 19
    place(11, 51, 32);  // 19 to the right
    place(12, 52, 32);  // 20
    units[7].active = 0;  // free slots are listed too; the frame skips them
    collect_visible_units();
    // Slots 8, 9 and 12 lie at distance 20 and are left out.
    ASSERT_EQ(visible_unit_count, 4);
    EXPECT_EQ(visible_units[0], 3);
    EXPECT_EQ(visible_units[1], 7);
    EXPECT_EQ(visible_units[2], 10);
    EXPECT_EQ(visible_units[3], 11);
}

TEST_F(VisibleUnitsTest, ListStopsAt255) {
    map_sx = 10;
    map_sy = 10;
    for (int i = 0; i < unit_count; ++i) place(i, 10, 10);
    // A marker after the 255th entry shows that the list writes nothing past its cap.
    visible_units[255] = -1;
    collect_visible_units();
    ASSERT_EQ(visible_unit_count, 255);
    for (int k = 0; k < 255; ++k) ASSERT_EQ(visible_units[k], k);
    EXPECT_EQ(visible_units[255], -1);
}

TEST_F(VisibleUnitsTest, ViewCentreFarOffTheMapListsNothing) {
    for (int i = 0; i < unit_count; ++i) place(i, i % 64, 0);
    place(5, 0xFFFF, 0xFFFF);
    // From (-20, 0) the nearest unit, at (0, 0), is 20 away; the extreme centres must list nothing
    // even though their distances exceed int range.
    const int centres[][2] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, 0}, {-20, 0}};
    for (const auto& c : centres) {
        map_sx = c[0];
        map_sy = c[1];
        collect_visible_units();
        EXPECT_EQ(visible_unit_count, 0) << c[0] << "," << c[1];
    }
    // A centre just past the last cell sees the unit at 65535 on both axes.
    map_sx = 0xFFFF + 10;
    map_sy = 0xFFFF;
    collect_visible_units();
    // 65545 - 65535 = 10 cells on x and 0 on y, within 19; every other unit sits at y = 0, 65535
    // rows away.
    ASSERT_EQ(visible_unit_count, 1);
    EXPECT_EQ(visible_units[0], 5);
}

}  // namespace
