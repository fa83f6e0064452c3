// The one search object every unit movement works in: the nodes of the
// search under way, the state of every cell of a square window of the map,
// the eight neighbour directions, and the search's outcome.
#pragma once
#include <cstdint>

// Cell states inside the search window.
enum : uint8_t { CELL_FREE = 0, CELL_TAKEN = 1, CELL_EXPANDED = 9 };
// Node states.
enum : uint8_t { NODE_OPEN = 0, NODE_CLOSED = 9 };

// What search() returns.
enum : int {
    SEARCH_BUDGET_SPENT = 0,
    SEARCH_FOUND = 1,
    SEARCH_START_IS_GOAL = 4,
    SEARCH_NOT_READY = 5,
};

// Values of `search_method`: nothing ran, node by node, or replayed from the
// recorded expansion order of open ground.
enum : int { SEARCH_BY_NOTHING = 0, SEARCH_BY_NODES = 1, SEARCH_BY_PATTERN = 2 };

// Values of `result`.
enum : int8_t { RESULT_NONE = 0, RESULT_FOUND = 1, RESULT_START_IS_GOAL = 3 };

struct PathGrid {
    int16_t* node_x;
    int16_t* node_y;
    int32_t* node_parent;
    uint8_t* node_state;
    float* node_cost;
    int32_t from_x, from_y;      // start after clamping
    int32_t to_x, to_y;          // goal after clamping
    int32_t origin_x, origin_y;  // map cell of the window's first column and row
    int32_t window_edge;
    int32_t* dir_dx;
    int32_t* dir_dy;
    float* dir_len;
    uint8_t* cell_state;         // by window index
    int32_t level;
    int32_t current;             // node being expanded
    int32_t last_node;           // newest node
    int32_t scan_start;          // every node below is closed
    float best_cost;
    int32_t best_node;
    int8_t result;
    int32_t goal_node;
    int8_t ready;
    int32_t first_x, first_y;    // first step of the path found
    int32_t scan_cursor;
    int32_t scan_found;

    // The open set: a binary heap holding every open node (and perhaps some
    // closed since), cheapest first and, among equal costs, newest first.
    // Each entry is one number: the cost's bits in an order-keeping form
    // above, the node counted down below. Its storage is made by create(),
    // so a search allocates nothing.
    uint64_t* open_heap;
    int32_t open_count;
    int32_t open_newest;  // newest node the open set has taken in
    int32_t open_probe;   // the nodes from scan_start up to here are closed

    // What begin_search may skip: the window edge whose border ring is drawn
    // and whose tables hold nothing but what nodes 0 .. last_node wrote
    // (0: not known, so the whole window is reset).
    int32_t clean_edge;
    // The expansion order of open ground, recorded once (open_ground_pattern.h).
    struct OpenGroundPattern* pattern;
    // How the last search ran (SEARCH_BY_*), for tests.
    int32_t search_method;

    void create();
    void destroy();
    void begin_search(int start_x, int start_y, int goal_x, int goal_y, int level, int window_edge);
    int search(int budget);
    // Internal steps of search(). select_next picks the cheapest open node,
    // the newest among equal costs, or the newest node of all when no open
    // node costs at most 2 * map_size^2.
    void add_node(int direction);
    void select_next();
    int first_step();
    bool goal_beside_start() const;
};

extern PathGrid* path_grid;

// Tile classification for the search, by raw tile byte.
bool is_walkable(uint8_t tile);
bool blocks_corner(uint8_t tile);
extern int32_t tile_step_cost[256];
