// The straightforward form of the path search, kept as the yardstick for
// the game's fast search: the open set is the node array itself and every
// selection scans it from the first node that may still be open. Both must
// leave the grid in the same state (outcome, nodes, cell states, goal node).
//
// Use: after path_grid->begin_search(...), call reference_search(*path_grid,
// budget) in place of path_grid->search(budget). To run the whole game on
// it (benchmarks), set_search_function(reference_search) from
// path/search_function.h; set_search_function(nullptr) restores the game's
// own search.
//
// CMake: link the static library km_path_reference (defined in
// tests/reference/CMakeLists.txt; it needs only km_core). A build that does
// not add tests/ can add this folder itself:
//   if(NOT TARGET km_path_reference)
//     add_subdirectory(${PROJECT_SOURCE_DIR}/tests/reference path_reference)
//   endif()
#pragma once

struct PathGrid;

// Same contract and return codes as PathGrid::search.
int reference_search(PathGrid& grid, int budget);
