#include "path/step_requests.h"

#include "path/path_grid.h"
#include "path/search_function.h"
#include "world/world.h"

namespace {

SearchFunction chosen_search = nullptr;

// One whole search from the unit's cell to the given cell. With
// stop_beside, a cell next to the unit is reported instead of stepped onto.
int request_step(int unit, int cell_x, int cell_y, int window_edge, bool stop_beside) {
    if (units == nullptr || unit < 0 || unit >= unit_count) return STEP_NONE;
    Unit& u = units[unit];
    if (path_grid == nullptr) {
        u.order = ORDER_NONE;
        return STEP_NONE;
    }
    PathGrid& grid = *path_grid;
    grid.begin_search(u.map_x, u.map_y, cell_x, cell_y, u.map_level, window_edge);
    // The budget comes from the edge as the grid kept it, so a wild edge
    // cannot overflow it.
    run_search(grid, grid.window_edge * grid.window_edge);
    if (grid.result != RESULT_FOUND) {
        u.order = ORDER_NONE;
        return STEP_NONE;
    }
    if (stop_beside && grid.goal_beside_start()) return STEP_BESIDE;
    grid.first_step();
    u.step_x = static_cast<uint16_t>(grid.first_x);
    u.step_y = static_cast<uint16_t>(grid.first_y);
    return STEP_TAKEN;
}

}  // namespace

void set_search_function(SearchFunction f) { chosen_search = f; }

int run_search(PathGrid& grid, int budget) {
    return chosen_search ? chosen_search(grid, budget) : grid.search(budget);
}

int move_step(int unit, int cell_x, int cell_y, int window_edge) {
    return request_step(unit, cell_x, cell_y, window_edge, false);
}

int approach_step(int unit, int cell_x, int cell_y, int window_edge) {
    return request_step(unit, cell_x, cell_y, window_edge, true);
}
