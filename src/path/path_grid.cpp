#include "path/path_grid.h"

#include <cstring>

#include "path/open_ground_pattern.h"
#include "world/config.h"
#include "world/world.h"

PathGrid* path_grid = nullptr;

int32_t tile_step_cost[256];

namespace {

constexpr int32_t DIRECTION_DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t DIRECTION_DY[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The diagonal is the single-precision 1.4142, not the exact root of two:
// units must pick the same routes as always.
constexpr float DIRECTION_LENGTH[8] = {1.0f, 1.4142f, 1.0f, 1.4142f, 1.0f, 1.4142f, 1.0f, 1.4142f};

int clamp_int(int v, int low, int high) {
    if (v < low) v = low;
    if (v > high) v = high;
    return v;
}

template <typename T>
void release(T*& table) {
    delete[] table;
    table = nullptr;
}

// The window of the search before, as begin_search found it.
struct PreviousWindow {
    int edge, origin_x, origin_y, last_node;
};

void clear_nodes(PathGrid& g, size_t count) {
    std::memset(g.node_x, 0, count * sizeof *g.node_x);
    std::memset(g.node_y, 0, count * sizeof *g.node_y);
    std::memset(g.node_parent, 0, count * sizeof *g.node_parent);
    std::memset(g.node_state, 0, count * sizeof *g.node_state);
    std::memset(g.node_cost, 0, count * sizeof *g.node_cost);  // all bits zero is 0.0f
}

// The border ring is never entered, so every tile read stays in the window.
void draw_border_ring(PathGrid& g) {
    const int e = g.window_edge;
    for (int j = 0; j < e; ++j) {
        g.cell_state[j] = CELL_TAKEN;
        g.cell_state[e * e - e + j] = CELL_TAKEN;
        g.cell_state[j * e] = CELL_TAKEN;
        g.cell_state[j * e + e - 1] = CELL_TAKEN;
    }
}

// A search writes only its nodes, 0 .. last_node, and the cell states of
// their cells. When the window keeps its edge (so its ring stays where it
// is), undoing just that leaves the window as a whole reset would: all zero
// but the ring. Returns false when the whole window must be reset instead.
bool clear_previous_search(PathGrid& g, const PreviousWindow& previous) {
    const int e = g.window_edge;
    if (g.clean_edge != e || previous.edge != e) return false;
    if (previous.last_node < 0 || previous.last_node >= e * e) return false;
    const int count = previous.last_node + 1;
    if (count * 16 < e * e) {
        // Few nodes: clear their cells one by one. A node outside the
        // interior was not made by a search; reset everything then.
        const unsigned span = static_cast<unsigned>(e - 2);
        for (int n = 0; n < count; ++n) {
            const int wx = g.node_x[n] - previous.origin_x, wy = g.node_y[n] - previous.origin_y;
            if (static_cast<unsigned>(wx - 1) >= span || static_cast<unsigned>(wy - 1) >= span) return false;
            g.cell_state[wy * e + wx] = CELL_FREE;
        }
    } else {
        std::memset(g.cell_state, 0, static_cast<size_t>(e) * e);
        draw_border_ring(g);
    }
    clear_nodes(g, static_cast<size_t>(count));
    return true;
}

}  // namespace

void PathGrid::create() {
    for (int32_t& cost : tile_step_cost) cost = 3;
    // Zero-filled, so that nothing ever reads undefined memory, even a
    // first_step asked for before any search.
    node_x = new int16_t[map_cell_count]();
    node_y = new int16_t[map_cell_count]();
    node_parent = new int32_t[map_cell_count]();
    node_state = new uint8_t[map_cell_count]();
    node_cost = new float[map_cell_count]();
    cell_state = new uint8_t[map_cell_count]();
    dir_dx = new int32_t[8];
    dir_dy = new int32_t[8];
    dir_len = new float[8];
    open_heap = new uint64_t[map_cell_count]();
    for (int j = 0; j < 8; ++j) {
        dir_dx[j] = DIRECTION_DX[j];
        dir_dy[j] = DIRECTION_DY[j];
        dir_len[j] = DIRECTION_LENGTH[j];
    }
    from_x = from_y = to_x = to_y = 0;
    origin_x = origin_y = 0;
    window_edge = 3;
    level = 0;
    current = last_node = scan_start = 0;
    best_cost = 0.0f;
    best_node = 0;
    result = RESULT_NONE;
    goal_node = 0;
    first_x = first_y = 0;
    scan_cursor = scan_found = 0;
    open_count = open_probe = 0;
    open_newest = -1;
    clean_edge = 0;
    pattern = make_open_ground_pattern();
    search_method = SEARCH_BY_NOTHING;
    ready = 0;
}

void PathGrid::destroy() {
    release(node_x);
    release(node_y);
    release(node_parent);
    release(node_state);
    release(node_cost);
    release(cell_state);
    release(dir_dx);
    release(dir_dy);
    release(dir_len);
    release(open_heap);
    free_open_ground_pattern(pattern);
    open_count = 0;
    clean_edge = 0;
    ready = 0;  // a stray search afterwards refuses instead of touching freed tables
}

void PathGrid::begin_search(int start_x, int start_y, int goal_x, int goal_y, int search_level,
                            int edge) {
    const PreviousWindow previous{window_edge, origin_x, origin_y, last_node};
    level = search_level;
    const int last = map_size - 1;
    start_x = clamp_int(start_x, 0, last);
    start_y = clamp_int(start_y, 0, last);
    goal_x = clamp_int(goal_x, 0, last);
    goal_y = clamp_int(goal_y, 0, last);

    // The window needs an interior and must fit in the map and in the tables.
    window_edge = clamp_int(edge, 3, map_size);
    origin_x = start_x - window_edge / 2;
    origin_y = start_y - window_edge / 2;
    if (origin_x < 0) origin_x = 0;
    if (origin_y < 0) origin_y = 0;
    if (origin_x > map_size - window_edge) origin_x = map_size - window_edge;
    if (origin_y > map_size - window_edge) origin_y = map_size - window_edge;

    const int low_x = origin_x + 1, low_y = origin_y + 1;
    const int high_x = origin_x + window_edge - 2, high_y = origin_y + window_edge - 2;
    from_x = clamp_int(start_x, low_x, high_x);
    from_y = clamp_int(start_y, low_y, high_y);
    to_x = clamp_int(goal_x, low_x, high_x);
    to_y = clamp_int(goal_y, low_y, high_y);

    if (!clear_previous_search(*this, previous)) {
        const size_t used = static_cast<size_t>(window_edge) * window_edge;
        clear_nodes(*this, used);
        std::memset(cell_state, 0, used * sizeof *cell_state);
        draw_border_ring(*this);
        clean_edge = window_edge;
    }

    current = 0;
    last_node = 0;
    node_x[0] = static_cast<int16_t>(from_x);
    node_y[0] = static_cast<int16_t>(from_y);
    node_parent[0] = 0;
    node_state[0] = NODE_OPEN;
    node_cost[0] = 1.0f;

    open_count = 0;
    open_newest = -1;  // the search takes node 0 in
    open_probe = 0;

    scan_start = 0;
    best_cost = 0.0f;
    result = RESULT_NONE;
    // A level the map does not have (or a map not yet allocated) has no
    // tiles to read: the search refuses and the caller sees no path.
    ready = (tile_grid != nullptr && level >= 0 && level < map_level_count) ? 1 : 0;
}
