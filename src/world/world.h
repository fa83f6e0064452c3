// The world's global tables, camera variables, counters and flags. Every
// subsystem reads and writes them directly, by index, on the one thread.
#pragma once
#include <cstdint>

#include "world/config.h"
#include "world/unit.h"

struct TileType;
struct Triangle;
struct Vertex;
struct MapCell;

// Tables allocated once by allocate_world and freed by release_world.
extern TileType* tile_types;          // 20 records
extern Triangle* triangle_pool;       // triangle_capacity records
extern Vertex* vertex_pool;           // vertex_capacity records; the last is projection scratch
extern int32_t* visible_triangles;    // 100000 triangle indices
extern int32_t* visible_units;        // unit_count unit indices
extern MapCell* map_cells;            // map_cell_count * map_level_count records
extern uint8_t* tile_grid;            // one tile-type byte per cell
extern uint8_t* overlay;              // screen_width * screen_height RGBA pixels
extern Unit* units;                   // unit_count records

// How many entries of each pool or list the current frame uses.
extern int32_t vertex_count;
extern int32_t triangle_count;
extern int32_t visible_triangle_count;
extern int32_t visible_unit_count;

// Camera and view.
extern float view_zoom;
extern float view_tilt;
extern float view_turn;
extern float view_spin;
extern int32_t map_sx;  // map cell at the centre of the view
extern int32_t map_sy;
extern float unit_scale;
extern int32_t game_speed;  // 1 (fastest) to 4

// Game counters and flags.
extern int32_t frame_counter;
extern int32_t selected_unit;
extern int32_t victory_empire_0;
extern int32_t victory_empire_1;
extern int32_t victory_tie;
extern int32_t help_shown;
extern int32_t cursor_texture_slot;

// The world tables in a fixed order. Called once at start-up.
void allocate_world();
// Frees what allocate_world (and init_graphics, for the images) made; safe
// to call when nothing was allocated.
void release_world();

// Camera variables, counters and flags back to their values at program
// start, for runs that play several games in one process (tests, the
// headless simulator) and must not depend on the games before them.
void reset_program_state();

// True when slot i is a unit in play (the scans of the rules skip the rest).
inline bool unit_in_play(int i) { return units[i].active == 1; }
