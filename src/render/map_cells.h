// The map: one tile-type byte per cell (what faces the cell shows, also read
// by path finding) and one geometry record per cell (corner heights, split
// diagonal and texture slots). Filled once at start-up; never changed.
#pragma once
#include <cstdint>

struct MapCell {
    float ceiling_z00, floor_z00;
    float ceiling_z10, floor_z10;
    float ceiling_z01, floor_z01;
    float ceiling_z11, floor_z11;
    uint8_t diagonal;  // 0: split from corner 00 to 11; 1: from 01 to 10
    uint8_t ceiling_texture;
    uint8_t floor_texture;
    uint8_t wall_y_minus_texture;
    uint8_t wall_y_plus_texture;
    uint8_t wall_x_plus_texture;
    uint8_t wall_x_minus_texture;
};

// Face flags: floor and ceiling are emitted at 1, walls at 2.
struct TileType {
    int32_t floor;
    int32_t ceiling;
    int32_t wall_y_minus;
    int32_t wall_y_plus;
    int32_t wall_x_plus;
    int32_t wall_x_minus;
};

enum : uint8_t { TILE_EMPTY = 0, TILE_FLOOR = 1, TILE_COVERED = 2, TILE_BLOCK = 3 };

constexpr int TILE_TYPE_ROOM = 20;

void init_tile_types();
void init_map_cells();
