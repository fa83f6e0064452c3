// Which search the step requests run. The game always runs PathGrid::search.
// A benchmark can swap in another function with the same contract, such as
// reference_search (tests/reference/reference_search.h, library
// km_path_reference), to measure the whole game on it:
//   set_search_function(reference_search);  ...  set_search_function(nullptr);
#pragma once

struct PathGrid;

using SearchFunction = int (*)(PathGrid&, int);

// nullptr restores the game's own search.
void set_search_function(SearchFunction f);

// Runs the chosen search on the grid.
int run_search(PathGrid& grid, int budget);
