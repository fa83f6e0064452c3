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

// Camera and view: each person's own, changed by their keys and by every
// new game, never part of the shared game state.
extern float view_zoom;
extern float view_tilt;
extern float view_turn;
extern float view_spin;
extern int32_t map_sx;  // map cell at the centre of the view
extern int32_t map_sy;
extern float unit_scale;
// The pointer's cell offset from the view centre, found each frame before
// the rules run; the cursor square and the status lines show it.
extern int32_t cursor_cx;
extern int32_t cursor_cy;
// The empire this side commands and sees the game from: 0, or 1 for the
// guest of a network game.
extern int32_t local_empire;
// Whether the computer's rules played empire 1 in the latest frame (no person
// commanded it); the victory lines name the sides by it.
extern bool computer_plays_empire_1;

extern int32_t game_speed;  // 1 (fastest) to 4; shared: the speed keys are orders

// How well the computer plays each empire: a setting of the whole run,
// chosen before the first game and kept by every new game; shared state
// (both sides of a network game must agree on it). computer_level[1] is the
// level of the computer that plays empire 1 while no person commands it;
// computer_level[0] is LEVEL_NONE unless the computer's rules play empire 0
// too (the headless simulator, to measure levels against each other).
enum : uint8_t { LEVEL_NONE = 0, LEVEL_EASY = 1, LEVEL_NORMAL = 2, LEVEL_HARD = 3 };
extern uint8_t computer_level[2];

// Game counters and flags.
extern int32_t frame_counter;
extern int32_t selected_unit;    // empire 0's selection
extern int32_t selected_unit_1;  // empire 1's, set only when a person commands empire 1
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

// Every unit slot back to how allocate_world leaves it. A new game rewrites
// only the fields the rules read, and the rest carries over from the games
// before; a network game starts from this, so that both sides (and a replay
// of either) start from the same table whatever each showed before.
void empty_unit_slots();

// Camera variables, counters and flags back to their values at program
// start, for runs that play several games in one process (tests, the
// headless simulator) and must not depend on the games before them.
void reset_program_state();

// The selection of empire 0 or 1; a lost fighter resets it to the leader.
inline int32_t& selection_of(int empire) { return empire == 1 ? selected_unit_1 : selected_unit; }

// True when slot i is a unit in play (the scans of the rules skip the rest).
inline bool unit_in_play(int i) { return units[i].active == 1; }
