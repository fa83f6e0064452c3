// Configuration values that size the world tables. They are ordinary globals
// because the tables are sized from them at start-up; nothing changes them.
#pragma once
#include <cstdint>

extern int32_t map_size;           // cells along each side of the map
extern int32_t map_level_count;    // stacked map levels
extern int32_t map_cell_count;     // cells of one level (map_size squared)
extern int32_t unit_count;         // slots in the unit table
extern int32_t vertex_capacity;    // records in the vertex pool
extern int32_t triangle_capacity;  // records in the triangle pool
extern int32_t screen_width;       // drawing area and overlay, in pixels
extern int32_t screen_height;

// Compile-time twins of the values above, for fixed arrays and loops whose
// bounds the compiler should know. Each must equal its global.
constexpr int MAP_SIZE = 64;
constexpr int MAP_CELLS = MAP_SIZE * MAP_SIZE;
constexpr int UNIT_COUNT = 256;
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int VISIBLE_TRIANGLE_ROOM = 100000;
