// The order in which a search expands open ground, recorded once.
//
// On open ground (every tile around the route walkable, letting diagonal
// steps cut corners, and costing the same) a search expands the cells around
// its start in one fixed order, whatever the start: the same offsets, the
// same parents, the same costs, until the goal is selected. The pattern
// records that order once, from a search in a box larger than any window,
// and a search on open ground replays it, keeping the cells inside its
// window, instead of choosing node after node.
//
// Cutting the pattern to a window is exact because, in the pattern, every
// cell's parent lies in the rectangle spanned by the start and the cell
// (checked while building): a cell inside any window around the start is
// then reached from inside the window, as in the window's own search, and
// the nodes outside only drop out of the numbering, which keeps its order.
#pragma once
#include <cstdint>

struct PathGrid;
struct OpenGroundPattern;

// Room for the pattern of the current map size; the pattern itself is built
// by the first search that can use it, and again when the step costs change.
OpenGroundPattern* make_open_ground_pattern();
void free_open_ground_pattern(OpenGroundPattern*& pattern);

// Runs a search that begin_search prepared and nothing has advanced yet,
// with the budget already capped by search(), from the pattern. Returns
// false without touching the grid when the pattern does not apply (the
// ground around the route is not uniform open ground, the direction table
// was changed, or the pattern would pass the selection bound); the caller
// then searches node by node. On true, *outcome holds what search returns.
bool replay_open_ground(PathGrid& grid, int budget, int* outcome);
