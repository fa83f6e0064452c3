#include "path/path_grid.h"

#include "world/config.h"
#include "world/world.h"

namespace {

uint8_t tile_at(const PathGrid& g, int x, int y) {
    return tile_grid[g.level * map_cell_count + y * map_size + x];
}

int window_index(const PathGrid& g, int x, int y) {
    return (y - g.origin_y) * g.window_edge + (x - g.origin_x);
}

}  // namespace

int PathGrid::search(int budget) {
    if (!ready) return SEARCH_NOT_READY;
    if (from_x == to_x && from_y == to_y) {
        result = RESULT_START_IS_GOAL;
        return SEARCH_START_IS_GOAL;
    }
    // Written as a difference so that a huge budget cannot overflow.
    const int limit = window_edge * window_edge - 9;
    if (budget >= limit - last_node) budget = limit - last_node;

    for (int pass = 0; pass < budget; ++pass) {
        const int x = node_x[current], y = node_y[current];
        for (int j = 0; j < 8; ++j) {
            const int dx = dir_dx[j], dy = dir_dy[j];
            if (j & 1) {
                if (blocks_corner(tile_at(*this, x + dx, y)) || blocks_corner(tile_at(*this, x, y + dy)))
                    continue;
            }
            const int nx = x + dx, ny = y + dy;
            if (cell_state[window_index(*this, nx, ny)] == CELL_FREE && is_walkable(tile_at(*this, nx, ny)))
                add_node(j);
        }
        node_state[current] = NODE_CLOSED;
        cell_state[window_index(*this, x, y)] = CELL_EXPANDED;
        select_next();
        if (node_x[current] == to_x && node_y[current] == to_y) {
            result = RESULT_FOUND;
            goal_node = current;
            return SEARCH_FOUND;
        }
    }
    return SEARCH_BUDGET_SPENT;
}

void PathGrid::add_node(int direction) {
    const int n = ++last_node;
    const int x = node_x[current] + dir_dx[direction];
    const int y = node_y[current] + dir_dy[direction];
    node_x[n] = static_cast<int16_t>(x);
    node_y[n] = static_cast<int16_t>(y);
    node_parent[n] = current;
    node_state[n] = NODE_OPEN;
    // Length plus parent first, then the tile's cost: the order fixes the rounding.
    node_cost[n] = (dir_len[direction] + node_cost[current]) +
                   static_cast<float>(tile_step_cost[tile_at(*this, x, y)]);
    cell_state[window_index(*this, x, y)] = CELL_TAKEN;
}

// The cheapest open node; among equal costs the newest. With no open node
// at or below the starting bound it falls back to the newest node.
void PathGrid::select_next() {
    best_cost = static_cast<float>(2 * map_size * map_size);
    best_node = last_node;
    for (scan_cursor = scan_start; scan_cursor <= last_node; ++scan_cursor) {
        if (node_state[scan_cursor] < NODE_CLOSED && best_cost >= node_cost[scan_cursor]) {
            best_cost = node_cost[scan_cursor];
            best_node = scan_cursor;
        }
    }
    scan_found = 0;
    for (scan_cursor = scan_start; scan_cursor <= last_node; ++scan_cursor) {
        if (node_state[scan_cursor] < NODE_CLOSED) {
            scan_start = scan_cursor;
            scan_found = 1;
            break;
        }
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
