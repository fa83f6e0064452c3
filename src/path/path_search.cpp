#include "path/path_grid.h"

#include "path/open_ground_pattern.h"
#include "path/open_heap.h"

#include <cstddef>

#include "world/config.h"
#include "world/world.h"

namespace {

// Empty cells, blocks and the three solid decor tiles cannot be entered.
constexpr bool tile_is_walkable(int tile) {
    return tile != 0 && tile != 3 && tile != 11 && tile != 20 && tile != 61;
}

// Only open ground lets a diagonal step cut the corner between two cells.
constexpr bool tile_blocks_corner(int tile) {
    return tile != 1 && tile != 10 && tile != 22 && tile != 60 && tile != 68;
}

// Both tile rules as tables, for the inner loop of the search.
struct TileRules {
    bool walkable[256];
    bool blocks_corner[256];
};

constexpr TileRules make_tile_rules() {
    TileRules rules{};
    for (int t = 0; t < 256; ++t) {
        rules.walkable[t] = tile_is_walkable(t);
        rules.blocks_corner[t] = tile_blocks_corner(t);
    }
    return rules;
}

constexpr TileRules tile_rules = make_tile_rules();

const uint8_t* level_tiles(const PathGrid& g) {
    return tile_grid + static_cast<ptrdiff_t>(g.level) * map_cell_count;
}

uint64_t open_key(float cost, int node) { return open_set::key(cost, node); }

int key_node(uint64_t key) { return open_set::key_node(key); }

void push_open(PathGrid& g, uint64_t key) {
    if (g.open_count >= map_cell_count) return;  // one entry per node at most
    open_set::push(g.open_heap, g.open_count, key);
}

void pop_open(PathGrid& g) { open_set::pop(g.open_heap, g.open_count); }

// Brings the open set up to date: at the start of a search, or when nodes
// were made without it (by another search function on the same grid).
void rebuild_open_set(PathGrid& g) {
    g.open_count = 0;
    for (int n = 0; n <= g.last_node; ++n)
        if (g.node_state[n] < NODE_CLOSED) push_open(g, open_key(g.node_cost[n], n));
    g.open_newest = g.last_node;
    g.open_probe = g.scan_start;
}

}  // namespace

bool is_walkable(uint8_t tile) { return tile_is_walkable(tile); }

bool blocks_corner(uint8_t tile) { return tile_blocks_corner(tile); }

int PathGrid::search(int budget) {
    if (!ready) return SEARCH_NOT_READY;
    search_method = SEARCH_BY_NOTHING;
    if (from_x == to_x && from_y == to_y) {
        result = RESULT_START_IS_GOAL;
        return SEARCH_START_IS_GOAL;
    }
    // Written as a difference so that a huge budget cannot overflow.
    const int limit = window_edge * window_edge - 9;
    if (budget >= limit - last_node) budget = limit - last_node;
    if (budget <= 0) return SEARCH_BUDGET_SPENT;
    int outcome = SEARCH_BUDGET_SPENT;
    if (replay_open_ground(*this, budget, &outcome)) {
        search_method = SEARCH_BY_PATTERN;
        open_newest = -1;  // the open set was not kept: a further call rebuilds it
        return outcome;
    }
    search_method = SEARCH_BY_NODES;
    if (open_newest != last_node) rebuild_open_set(*this);

    const uint8_t* tiles = level_tiles(*this);
    // Offsets of each neighbour, and of the two cells a diagonal passes, in
    // the tile grid and in the window.
    int tile_step[8], tile_side_x[8], tile_side_y[8], cell_step[8];
    for (int j = 0; j < 8; ++j) {
        tile_side_x[j] = dir_dx[j];
        tile_side_y[j] = dir_dy[j] * map_size;
        tile_step[j] = tile_side_x[j] + tile_side_y[j];
        cell_step[j] = dir_dy[j] * window_edge + dir_dx[j];
    }
    for (int pass = 0; pass < budget; ++pass) {
        const int x = node_x[current], y = node_y[current];
        const uint8_t* tile_here = tiles + y * map_size + x;
        uint8_t* cell_here = cell_state + (y - origin_y) * window_edge + (x - origin_x);
        for (int j = 0; j < 8; ++j) {
            if ((j & 1) && (tile_rules.blocks_corner[tile_here[tile_side_x[j]]] ||
                            tile_rules.blocks_corner[tile_here[tile_side_y[j]]]))
                continue;
            if (cell_here[cell_step[j]] == CELL_FREE && tile_rules.walkable[tile_here[tile_step[j]]]) add_node(j);
        }
        node_state[current] = NODE_CLOSED;
        *cell_here = CELL_EXPANDED;
        select_next();
        if (node_x[current] == to_x && node_y[current] == to_y) {
            result = RESULT_FOUND;
            goal_node = current;
            return SEARCH_FOUND;
        }
        // Nothing open is left to choose: the selection fell back to a node
        // expanded before, which adds nothing, so every later pass would
        // leave the grid exactly as it is now.
        if (node_state[current] >= NODE_CLOSED) return SEARCH_BUDGET_SPENT;
    }
    return SEARCH_BUDGET_SPENT;
}

void PathGrid::add_node(int direction) {
    if (direction < 0 || direction > 7 || last_node + 1 >= map_cell_count) return;
    const int n = ++last_node;
    const int x = node_x[current] + dir_dx[direction];
    const int y = node_y[current] + dir_dy[direction];
    node_x[n] = static_cast<int16_t>(x);
    node_y[n] = static_cast<int16_t>(y);
    node_parent[n] = current;
    node_state[n] = NODE_OPEN;
    // Length plus parent first, then the tile's cost: the order fixes the rounding.
    const float cost = (dir_len[direction] + node_cost[current]) +
                       static_cast<float>(tile_step_cost[level_tiles(*this)[y * map_size + x]]);
    node_cost[n] = cost;
    cell_state[(y - origin_y) * window_edge + (x - origin_x)] = CELL_TAKEN;
    if (open_newest == n - 1) {
        push_open(*this, open_key(cost, n));
        open_newest = n;
    }
}

// The cheapest open node, the newest among equal costs; with no open node
// at or below the starting bound, the newest node of all.
void PathGrid::select_next() {
    while (open_count > 0 && node_state[key_node(open_heap[0])] >= NODE_CLOSED) pop_open(*this);
    const float bound = static_cast<float>(2 * map_size * map_size);
    if (open_count > 0 && (open_heap[0] >> 32) <= open_set::ordered_bits(bound)) {
        best_node = key_node(open_heap[0]);
        best_cost = node_cost[best_node];
    } else {
        best_cost = bound;
        best_node = last_node;
    }
    // scan_start: the first open node; it stays where it is when none is open.
    int probe = open_probe > scan_start ? open_probe : scan_start;
    while (probe <= last_node && node_state[probe] >= NODE_CLOSED) ++probe;
    open_probe = probe;
    if (probe <= last_node) {
        scan_start = probe;
        scan_found = 1;
        scan_cursor = probe;
    } else {
        scan_found = 0;
        scan_cursor = last_node + 1;
    }
    current = best_node;
}

// Walks back from the node reached to the one whose parent is the start.
// A chain that leaves the nodes of this search is abandoned, leaving
// first_x / first_y as they were.
int PathGrid::first_step() {
    int p = current;
    for (int links = 0; links < 10000; ++links) {
        if (p < 0 || p > last_node || last_node >= map_cell_count) return links;
        const int parent = node_parent[p];
        if (parent == 0) {
            first_x = node_x[p];
            first_y = node_y[p];
            return links;
        }
        p = parent;
    }
    return 10000;
}

bool PathGrid::goal_beside_start() const {
    if (goal_node < 0 || goal_node > last_node || last_node >= map_cell_count) return false;
    return node_parent[goal_node] == 0;
}
