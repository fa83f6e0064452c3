#include "world/world.h"

#include <cstdlib>
#include <new>
#include <type_traits>

#include "assets/image.h"
#include "render/map_cells.h"
#include "render/pools.h"

int32_t map_size = MAP_SIZE;
int32_t map_level_count = 1;
int32_t map_cell_count = map_size * map_size;
int32_t unit_count = UNIT_COUNT;
int32_t vertex_capacity = 1000000;
int32_t triangle_capacity = 300000;
int32_t screen_width = SCREEN_WIDTH;
int32_t screen_height = SCREEN_HEIGHT;

TileType* tile_types = nullptr;
Triangle* triangle_pool = nullptr;
Vertex* vertex_pool = nullptr;
int32_t* visible_triangles = nullptr;
int32_t* visible_units = nullptr;
MapCell* map_cells = nullptr;
uint8_t* tile_grid = nullptr;
uint8_t* overlay = nullptr;
Unit* units = nullptr;

int32_t image_capacity = 2048;
Image* images = nullptr;

int32_t vertex_count = 0;
int32_t triangle_count = 0;
int32_t visible_triangle_count = 0;
int32_t visible_unit_count = 0;

float view_zoom = -5.0f;
float view_tilt = 25.0f;
float view_turn = 0.0f;
float view_spin = 0.0f;
int32_t map_sx = 0;
int32_t map_sy = 0;
float unit_scale = 1.5999999f;
int32_t cursor_cx = 0;
int32_t cursor_cy = 0;
int32_t local_empire = 0;
bool computer_plays_empire_1 = true;
int32_t game_speed = 1;
uint8_t computer_level[2] = {LEVEL_NONE, LEVEL_NORMAL};

int32_t frame_counter = 0;
int32_t selected_unit = 0;
int32_t selected_unit_1 = 1;
int32_t victory_empire_0 = 0;
int32_t victory_empire_1 = 0;
int32_t victory_tie = 0;
int32_t help_shown = 0;
int32_t cursor_texture_slot = 0;

namespace {

// Slots that no new game activates keep these values for the whole run.
// The scans that read every slot (units near the view, the unit under the
// cursor, the mine pass) must never accept them: the cell is far off the
// map, the type is not a mine, and the unit is a dead neutral.
Unit empty_slot() {
    Unit u{};
    u.map_x = 0xFFFF;
    u.map_y = 0xFFFF;
    u.goal_x = u.goal_y = u.step_x = u.step_y = 0xFFFF;
    u.empire = EMPIRE_NEUTRAL;
    u.dead = 1;
    u.unit_type = 0;
    return u;
}

template <typename T>
void release(T*& table) {
    delete[] table;
    table = nullptr;
}

// The two big pools hold far more records than a frame's mesh uses. calloc
// hands out zeroed pages that the system maps only when first written, so
// the untouched capacity costs no resident memory (value-initialising them
// with new[] would write all 37 MB at start-up). Both records are plain
// data, zero bits being all fields 0.
template <typename T>
T* zeroed_pool(int32_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void* memory = std::calloc(static_cast<size_t>(count), sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
}

template <typename T>
void release_pool(T*& pool) {
    std::free(pool);
    pool = nullptr;
}

}  // namespace

void reset_program_state() {
    view_zoom = -5.0f;
    view_tilt = 25.0f;
    view_turn = 0.0f;
    view_spin = 0.0f;
    map_sx = 0;
    map_sy = 0;
    unit_scale = 1.5999999f;
    cursor_cx = 0;
    cursor_cy = 0;
    local_empire = 0;
    computer_plays_empire_1 = true;
    game_speed = 1;
    computer_level[0] = LEVEL_NONE;
    computer_level[1] = LEVEL_NORMAL;
    frame_counter = 0;
    selected_unit = 0;
    selected_unit_1 = 1;
    victory_empire_0 = 0;
    victory_empire_1 = 0;
    victory_tie = 0;
    help_shown = 0;
    cursor_texture_slot = 0;
}

void allocate_world() {
    const int cells = map_cell_count * map_level_count;
    tile_types = new TileType[TILE_TYPE_ROOM];
    triangle_pool = zeroed_pool<Triangle>(triangle_capacity);
    vertex_pool = zeroed_pool<Vertex>(vertex_capacity);
    visible_triangles = new int32_t[VISIBLE_TRIANGLE_ROOM];
    visible_units = new int32_t[unit_count];
    map_cells = new MapCell[cells];
    tile_grid = new uint8_t[cells];
    overlay = new uint8_t[static_cast<size_t>(screen_width) * screen_height * 4];
    units = new Unit[unit_count];
    empty_unit_slots();
}

void empty_unit_slots() {
    for (int i = 0; i < unit_count; ++i) units[i] = empty_slot();
}

void release_world() {
    release(tile_types);
    release_pool(vertex_pool);
    release_pool(triangle_pool);
    release(visible_triangles);
    release(visible_units);
    release(map_cells);
    release(tile_grid);
    if (images) {
        for (int i = 0; i < image_capacity; ++i) std::free(images[i].pixels);
    }
    release(images);
    release(overlay);
    // The unit table is freed too, so that nothing outlives the run.
    release(units);
}
