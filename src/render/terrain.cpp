// The terrain mesh: every frame the cells of a square window around the view
// centre are turned into textured triangles, two per face, each with three
// vertices of its own.
#include "render/terrain.h"

#include <algorithm>
#include <cstdint>

#include "render/map_cells.h"
#include "render/pools.h"
#include "world/world.h"

float tile_spacing = 1.0f;

namespace {

// The cell being emitted: its heights and texture slots, and the edge length
// of this build.
MapCell current_cell;
float edge = 1.0f;
int next_corner = 0;  // 0, 1, 2: corner a, b, c of the open triangle

void add_corner(float u, float v, float x, float y, float z) {
    Vertex& w = vertex_pool[vertex_count];
    w.x = x;
    w.y = y;
    w.z = z;
    w.u = u;
    w.v = v;
    Triangle& t = triangle_pool[triangle_count];
    if (next_corner == 0) t.a = vertex_count;
    else if (next_corner == 1) t.b = vertex_count;
    else t.c = vertex_count;
    ++next_corner;
    ++vertex_count;
}

void close_triangle(int slot) {
    triangle_pool[triangle_count].texture_slot = slot;
    ++triangle_count;
    next_corner = 0;
}

// Floor: u runs from 1 at X to 0 at X+S, v from 0 at Y to 1 at Y+S; the two
// triangles wind counter-clockwise seen from above.
void emit_floor(int diagonal, float X, float Y) {
    const MapCell& c = current_cell;
    const float S = edge;
    const int slot = c.floor_texture;
    if (diagonal == 0) {
        add_corner(1, 0, X, Y, c.floor_z00);
        add_corner(0, 0, X + S, Y, c.floor_z10);
        add_corner(0, 1, X + S, Y + S, c.floor_z11);
        close_triangle(slot);
        add_corner(1, 1, X, Y + S, c.floor_z01);
        add_corner(1, 0, X, Y, c.floor_z00);
        add_corner(0, 1, X + S, Y + S, c.floor_z11);
        close_triangle(slot);
    } else if (diagonal == 1) {
        add_corner(1, 1, X, Y + S, c.floor_z01);
        add_corner(1, 0, X, Y, c.floor_z00);
        add_corner(0, 0, X + S, Y, c.floor_z10);
        close_triangle(slot);
        add_corner(1, 1, X, Y + S, c.floor_z01);
        add_corner(0, 0, X + S, Y, c.floor_z10);
        add_corner(0, 1, X + S, Y + S, c.floor_z11);
        close_triangle(slot);
    }
}

// Ceiling: the floor's texture mirrored along x, wound clockwise from above.
void emit_ceiling(int diagonal, float X, float Y) {
    const MapCell& c = current_cell;
    const float S = edge;
    const int slot = c.ceiling_texture;
    if (diagonal == 0) {
        add_corner(1, 1, X + S, Y + S, c.ceiling_z11);
        add_corner(1, 0, X + S, Y, c.ceiling_z10);
        add_corner(0, 0, X, Y, c.ceiling_z00);
        close_triangle(slot);
        add_corner(1, 1, X + S, Y + S, c.ceiling_z11);
        add_corner(0, 0, X, Y, c.ceiling_z00);
        add_corner(0, 1, X, Y + S, c.ceiling_z01);
        close_triangle(slot);
    } else if (diagonal == 1) {
        add_corner(1, 0, X + S, Y, c.ceiling_z10);
        add_corner(0, 0, X, Y, c.ceiling_z00);
        add_corner(0, 1, X, Y + S, c.ceiling_z01);
        close_triangle(slot);
        add_corner(1, 1, X + S, Y + S, c.ceiling_z11);
        add_corner(1, 0, X + S, Y, c.ceiling_z10);
        add_corner(0, 1, X, Y + S, c.ceiling_z01);
        close_triangle(slot);
    }
}

// Walls stand from the floor to the ceiling of one edge; v counts the height,
// so the texture repeats once per unit of height.
void emit_wall_y_minus(float X, float Y) {
    const MapCell& c = current_cell;
    const float S = edge;
    const int slot = c.wall_y_minus_texture;
    add_corner(0, 0, X, Y, c.floor_z00);
    add_corner(1, 0, X + S, Y, c.floor_z10);
    add_corner(1, c.ceiling_z10 - c.floor_z10, X + S, Y, c.ceiling_z10);
    close_triangle(slot);
    add_corner(1, c.ceiling_z10 - c.floor_z10, X + S, Y, c.ceiling_z10);
    add_corner(0, c.ceiling_z00 - c.floor_z00, X, Y, c.ceiling_z00);
    add_corner(0, 0, X, Y, c.floor_z00);
    close_triangle(slot);
}

void emit_wall_y_plus(float X, float Y) {
    const MapCell& c = current_cell;
    const float S = edge;
    const int slot = c.wall_y_plus_texture;
    add_corner(1, c.ceiling_z11 - c.floor_z11, X + S, Y + S, c.ceiling_z11);
    add_corner(1, 0, X + S, Y + S, c.floor_z11);
    add_corner(0, 0, X, Y + S, c.floor_z01);
    close_triangle(slot);
    add_corner(0, 0, X, Y + S, c.floor_z01);
    add_corner(0, c.ceiling_z01 - c.floor_z01, X, Y + S, c.ceiling_z01);
    add_corner(1, c.ceiling_z11 - c.floor_z11, X + S, Y + S, c.ceiling_z11);
    close_triangle(slot);
}

void emit_wall_x_plus(float X, float Y) {
    const MapCell& c = current_cell;
    const float S = edge;
    const int slot = c.wall_x_plus_texture;
    add_corner(0, 0, X + S, Y + S, c.floor_z11);
    add_corner(0, c.ceiling_z11 - c.floor_z11, X + S, Y + S, c.ceiling_z11);
    add_corner(1, 0, X + S, Y, c.floor_z10);
    close_triangle(slot);
    add_corner(1, c.ceiling_z10 - c.floor_z10, X + S, Y, c.ceiling_z10);
    add_corner(1, 0, X + S, Y, c.floor_z10);
    add_corner(0, c.ceiling_z11 - c.floor_z11, X + S, Y + S, c.ceiling_z11);
    close_triangle(slot);
}

void emit_wall_x_minus(float X, float Y) {
    const MapCell& c = current_cell;
    const float S = edge;
    const int slot = c.wall_x_minus_texture;
    add_corner(0, c.ceiling_z00 - c.floor_z00, X, Y, c.ceiling_z00);
    add_corner(1, 0, X, Y + S, c.floor_z01);
    add_corner(0, 0, X, Y, c.floor_z00);
    close_triangle(slot);
    add_corner(1, 0, X, Y + S, c.floor_z01);
    add_corner(0, c.ceiling_z00 - c.floor_z00, X, Y, c.ceiling_z00);
    add_corner(1, c.ceiling_z01 - c.floor_z01, X, Y + S, c.ceiling_z01);
    close_triangle(slot);
}

// The cells [first, end) along one axis: radius cells each side of the centre,
// never the outermost row or column, so neighbour tests stay on the level.
// Worked in 64 bits so a view centre anywhere cannot overflow.
void axis_range(int centre, int radius, int* first, int* end) {
    const int64_t lo = std::max<int64_t>(int64_t{centre} - radius, 1);
    const int64_t hi = std::min<int64_t>(int64_t{centre} + radius, int64_t{map_size} - 1);
    *first = static_cast<int>(lo);
    *end = static_cast<int>(std::max(hi, lo));
}

}  // namespace

void build_terrain(int level, int centre_x, int centre_y, int radius) {
    if (level < 0 || level >= map_level_count) return;
    const float S = tile_spacing;
    edge = S;
    next_corner = 0;
    int first_column, end_column, first_row, end_row;
    axis_range(centre_x, radius, &first_column, &end_column);
    axis_range(centre_y, radius, &first_row, &end_row);
    for (int row = first_row; row < end_row; ++row) {
        for (int column = first_column; column < end_column; ++column) {
            const int index = level * map_cell_count + row * map_size + column;
            const float X = static_cast<float>(int64_t{column} - centre_x) * S;
            const float Y = static_cast<float>(int64_t{row} - centre_y) * S;
            current_cell = map_cells[index];
            const uint8_t tile = tile_grid[index];
            if (tile >= TILE_TYPE_ROOM) continue;  // no such tile type: nothing to show
            const TileType& t = tile_types[tile];
            const int diagonal = map_cells[index].diagonal;
            if (t.floor == 1) emit_floor(diagonal, X, Y);
            if (t.ceiling == 1) emit_ceiling(diagonal, X, Y);
            // No wall is built against a block: two blocks side by side show
            // no face between them.
            if (t.wall_y_minus == 2 && tile_grid[index - map_size] != TILE_BLOCK) emit_wall_y_minus(X, Y);
            if (t.wall_y_plus == 2 && tile_grid[index + map_size] != TILE_BLOCK) emit_wall_y_plus(X, Y);
            if (t.wall_x_plus == 2 && tile_grid[index + 1] != TILE_BLOCK) emit_wall_x_plus(X, Y);
            if (t.wall_x_minus == 2 && tile_grid[index - 1] != TILE_BLOCK) emit_wall_x_minus(X, Y);
        }
    }
}
