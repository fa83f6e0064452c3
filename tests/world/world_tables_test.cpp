/*
 * Checks the world's starting configuration and tables: the size and capacity constants, that
 * freshly allocated triangle and vertex pools and unit slots start zeroed or inert, that
 * release_world clears every pointer and can run repeatedly, the unit-type statistics, and that
 * reset_program_state restores the view and game counters. Tests on WorldTest get a newly
 * allocated, initialised world each time, while the plain TEST cases allocate for themselves or
 * need no world.
 */
#include "render/pools.h"
#include "world_fixture.h"

TEST(WorldConfig, StartValues) {
    EXPECT_EQ(map_size, MAP_SIZE);
    // The cell count is pinned to a literal, while map and unit sizes are only compared with their
    // own constants; the screen is checked through its product, 640 * 480 = 307200 pixels.
    EXPECT_EQ(map_cell_count, 4096);
    EXPECT_EQ(unit_count, UNIT_COUNT);
    EXPECT_EQ(screen_width * screen_height * 4, 640 * 480 * 4);
    EXPECT_EQ(vertex_capacity, 1000000);
    EXPECT_EQ(triangle_capacity, 300000);
    EXPECT_EQ(cursor_texture_slot, 0);
}

TEST_F(WorldTest, PoolsStartZeroed) {
    // Samples every 997th triangle instead of all 300000 (301 entries, up to index 299100); OR-ing
    // the four fields is zero only when each is zero.
    for (int i = 0; i < triangle_capacity; i += 997) {
        const Triangle& t = triangle_pool[i];
        ASSERT_EQ(t.a | t.b | t.c | t.texture_slot, 0) << "triangle " << i;
    }
    // The stride never reaches the final index, so the last triangle is checked on its own.
    const Triangle& last = triangle_pool[triangle_capacity - 1];
    EXPECT_EQ(last.a | last.b | last.c | last.texture_slot, 0);
    // Both ends of the vertex pool and one entry in the middle.
    for (int i : {0, 1, 500000, vertex_capacity - 1}) {
        EXPECT_EQ(vertex_pool[i].x, 0.0f);
        EXPECT_EQ(vertex_pool[i].y, 0.0f);
        EXPECT_EQ(vertex_pool[i].z, 0.0f);
    }
}

TEST_F(WorldTest, EmptySlotsAreRefusedByEveryScan) {
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        ASSERT_EQ(u.active, 0);
        // Far from any cell a view centre reaches, never a mine, never
        // selectable or attackable.
        EXPECT_GT(u.map_x, 60000);
        EXPECT_GT(u.map_y, 60000);
        EXPECT_NE(u.unit_type, UNIT_MINE);
        EXPECT_EQ(u.empire, EMPIRE_NEUTRAL);
        EXPECT_EQ(u.dead, 1);
    }
}

// Release before any allocation and a second release in a row must both do nothing, which requires
// every pointer to be reset to null.
TEST(WorldLifecycle, ReleaseFreesEverythingAndToleratesNothingAllocated) {
    release_world();  // before any allocation: nothing to free
    allocate_world();
    EXPECT_NE(units, nullptr);
    EXPECT_NE(overlay, nullptr);
    release_world();
    EXPECT_EQ(tile_types, nullptr);
    EXPECT_EQ(triangle_pool, nullptr);
    EXPECT_EQ(vertex_pool, nullptr);
    EXPECT_EQ(visible_triangles, nullptr);
    EXPECT_EQ(visible_units, nullptr);
    EXPECT_EQ(map_cells, nullptr);
    EXPECT_EQ(tile_grid, nullptr);
    EXPECT_EQ(overlay, nullptr);
    EXPECT_EQ(units, nullptr);
    release_world();  // twice is harmless
}

TEST(UnitTypes, StatisticsTable) {
    struct Row { int code; float hp; int attack; int odds; };
    // Codes 30 to 44, each with hit points, attack and recruit odds.
    const Row rows[] = {{30, 30, 6, 7},   {31, 25, 4, 7},  {32, 40, 8, 11}, {33, 60, 10, 19},
                        {34, 50, 6, 9},   {35, 30, 8, 10}, {36, 30, 8, 8},  {37, 25, 5, 7},
                        {38, 15, 2, 7},   {39, 20, 3, 7},  {40, 28, 4, 10}, {41, 10, 2, 6},
                        {42, 40, 9, 21},  {43, 80, 14, 26}, {44, 25, 12, 13}};
    for (const Row& r : rows) {
        const UnitType* t = find_unit_type(r.code);
        ASSERT_NE(t, nullptr) << r.code;
        EXPECT_EQ(t->max_hp, r.hp) << r.code;
        EXPECT_EQ(t->attack, r.attack) << r.code;
        EXPECT_EQ(t->recruit_odds, r.odds) << r.code;
    }
    EXPECT_EQ(find_unit_type(UNIT_LEADER)->recruit_odds, 0);
    EXPECT_EQ(find_unit_type(UNIT_MINE)->recruit_odds, 60);
    EXPECT_EQ(find_unit_type(UNIT_MINE)->max_hp, 120.0f);
    // Codes just outside 30..44 (29 and 45) and codes far from it must find no type.
    for (int code : {0, 9, 29, 45, 89, 91, 255}) EXPECT_EQ(find_unit_type(code), nullptr) << code;
}

TEST(WorldLifecycle, ProgramStateResetsToStartValues) {
    view_zoom = 1.0f;
    view_tilt = 2.0f;
    view_turn = 3.0f;
    view_spin = 4.0f;
    map_sx = map_sy = 99;
    // Exactly twice the start value, so the reset must change it; float equality is exact.
    unit_scale = 3.1999998f;
    game_speed = 4;
    frame_counter = 77;
    selected_unit = 12;
    victory_empire_0 = victory_empire_1 = victory_tie = 1;
    help_shown = 1;
    reset_program_state();
    EXPECT_EQ(view_zoom, -5.0f);
    EXPECT_EQ(view_tilt, 25.0f);
    EXPECT_EQ(view_turn, 0.0f);
    EXPECT_EQ(view_spin, 0.0f);
    EXPECT_EQ(map_sx, 0);
    EXPECT_EQ(map_sy, 0);
    EXPECT_EQ(unit_scale, 1.5999999f);
    EXPECT_EQ(game_speed, 1);
    // The six counters are checked together through their sum.
    EXPECT_EQ(frame_counter + selected_unit + victory_empire_0 + victory_empire_1 + victory_tie + help_shown, 0);
}
