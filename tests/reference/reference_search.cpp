/*
 * Searches for a path over a PathGrid by best-first expansion. Each pass of reference_search adds
 * the current node's walkable, unclaimed neighbours through add_node, then closes it and lets
 * select_next choose the next node by a linear scan. All state lives in the grid's node arrays,
 * its per-cell window states and its cursors, so begin_search must have filled the grid first.
 */
#include "reference/reference_search.h"

#include "path/path_grid.h"
#include "world/config.h"
#include "world/world.h"

namespace {

uint8_t tile_at(const PathGrid& g, int x, int y) {
    // The tile layer for g.level, indexed by absolute map coordinates.
    return tile_grid[g.level * map_cell_count + y * map_size + x];
}

int window_index(const PathGrid& g, int x, int y) {
    // Window-relative cell index; the caller must keep x and y inside the window.
    return (y - g.origin_y) * g.window_edge + (x - g.origin_x);
}

void add_node(PathGrid& g, int j) {
    const int n = ++g.last_node;
    const int x = g.node_x[g.current] + g.dir_dx[j];
    const int y = g.node_y[g.current] + g.dir_dy[j];
    g.node_x[n] = static_cast<int16_t>(x);
    g.node_y[n] = static_cast<int16_t>(y);
    g.node_parent[n] = g.current;
    g.node_state[n] = NODE_OPEN;
    // Cost is the parent's cost plus the step length plus the target tile's step cost.
    g.node_cost[n] = (g.dir_len[j] + g.node_cost[g.current]) +
                     static_cast<float>(tile_step_cost[tile_at(g, x, y)]);
    // Marking the cell CELL_TAKEN keeps a later expansion from adding the same cell again.
    g.cell_state[window_index(g, x, y)] = CELL_TAKEN;
}

// Lowest cost, ties to the newest node; nothing at or below the bound
// falls back to the newest node. Then skip the leading closed nodes.
void select_next(PathGrid& g) {
    g.best_cost = static_cast<float>(2 * map_size * map_size);
    g.best_node = g.last_node;
    for (g.scan_cursor = g.scan_start; g.scan_cursor <= g.last_node; ++g.scan_cursor) {
        if (g.node_state[g.scan_cursor] < NODE_CLOSED && g.best_cost >= g.node_cost[g.scan_cursor]) {
            g.best_cost = g.node_cost[g.scan_cursor];
            g.best_node = g.scan_cursor;
        }
    }
    // scan_start moves to the first node still open, so later scans skip closed nodes; scan_found
    // stays 0 when no node is open.
    g.scan_found = 0;
    for (g.scan_cursor = g.scan_start; g.scan_cursor <= g.last_node; ++g.scan_cursor) {
        if (g.node_state[g.scan_cursor] < NODE_CLOSED) {
            g.scan_start = g.scan_cursor;
            g.scan_found = 1;
            break;
        }
    }
    g.current = g.best_node;
}

}  // namespace

int reference_search(PathGrid& g, int budget) {
    if (!g.ready) return SEARCH_NOT_READY;
    if (g.from_x == g.to_x && g.from_y == g.to_y) {
        g.result = RESULT_START_IS_GOAL;
        return SEARCH_START_IS_GOAL;
    }
    // The budget is clipped to the node room left in the window minus 9; an edge of 10, for
    // example, gives a limit of 91.
    const int limit = g.window_edge * g.window_edge - 9;
    if (budget >= limit - g.last_node) budget = limit - g.last_node;

    for (int pass = 0; pass < budget; ++pass) {
        const int x = g.node_x[g.current], y = g.node_y[g.current];
        for (int j = 0; j < 8; ++j) {
            const int dx = g.dir_dx[j], dy = g.dir_dy[j];
            // For odd directions both dx and dy are used, so they are checked as diagonals: if
            // either side tile blocks the corner, the move is skipped.
            if ((j & 1) && (blocks_corner(tile_at(g, x + dx, y)) || blocks_corner(tile_at(g, x, y + dy))))
                continue;
            const int nx = x + dx, ny = y + dy;
            if (g.cell_state[window_index(g, nx, ny)] == CELL_FREE && is_walkable(tile_at(g, nx, ny)))
                add_node(g, j);
        }
        g.node_state[g.current] = NODE_CLOSED;
        g.cell_state[window_index(g, x, y)] = CELL_EXPANDED;
        select_next(g);
        // The goal is tested on the newly selected node, not when it is added, so a found path
        // ends at a lowest-cost node.
        if (g.node_x[g.current] == g.to_x && g.node_y[g.current] == g.to_y) {
            g.result = RESULT_FOUND;
            g.goal_node = g.current;
            return SEARCH_FOUND;
        }
    }
    return SEARCH_BUDGET_SPENT;
}
