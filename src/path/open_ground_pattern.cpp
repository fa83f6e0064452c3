#include "path/open_ground_pattern.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "path/open_heap.h"
#include "path/path_grid.h"
#include "world/config.h"
#include "world/world.h"

namespace {

constexpr int32_t STANDARD_DX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t STANDARD_DY[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// A node of the pattern: its cost, the node it was reached from, when it is
// expanded itself, and its offset from the start.
struct PatternNode {
    float cost;
    uint16_t parent;
    uint16_t expanded;
    int8_t dx, dy;
};

// The rectangle of offsets expanded so far, by expansion.
struct Reach {
    int8_t low_x, high_x, low_y, high_y;
};

}  // namespace

struct OpenGroundPattern {
    int radius;  // offsets -radius .. radius from the start are recorded
    int side;    // 2 * radius + 1
    int count;   // side * side: every cell of the box gets a node and is expanded

    // What the recorded order depends on; built is false until it is recorded.
    bool built;
    bool usable;
    int32_t step_cost;
    float dir_len[8];
    float bound;

    // The nodes, in the order the search creates them; their offsets once
    // more in two tables of their own, for sorting them out by window.
    PatternNode* nodes;
    int8_t* node_dx;
    int8_t* node_dy;

    // The expansions in order: the node expanded, its offset, the number of
    // nodes created once it is done, and the rectangle expanded up to it.
    uint16_t* expansion_node;
    int8_t* expansion_dx;
    int8_t* expansion_dy;
    uint16_t* nodes_after;
    Reach* reach;

    uint16_t* expansion_at;  // by offset: when that cell is expanded
    uint16_t* grid_node;     // by pattern node: its node in a replay
    uint16_t* kept;          // by node of a replay: its pattern node

    // Scratch of the recording: the box with its ring, and the open nodes.
    uint8_t* box;
    uint64_t* heap;
};

namespace {

int offset_index(const OpenGroundPattern& p, int dx, int dy) {
    return (dy + p.radius) * p.side + (dx + p.radius);
}

bool between(int v, int a, int b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }

// The search itself, from offset (0, 0) in a box whose border ring lies just
// outside the recorded offsets, on uniform open ground with the given step
// cost. Gives up (leaving the pattern unusable) when a cost passes the
// selection bound, where the fall-back choice of the search would depend on
// the window, or when a cell's parent lies outside the rectangle of the
// start and the cell, where cutting to a window would not be exact.
void record(OpenGroundPattern& p, const PathGrid& g, int32_t step_cost) {
    p.built = true;
    p.usable = false;
    p.step_cost = step_cost;
    std::memcpy(p.dir_len, g.dir_len, sizeof p.dir_len);
    p.bound = static_cast<float>(2 * map_size * map_size);

    const int box_side = p.side + 2;
    std::memset(p.box, 0, static_cast<size_t>(box_side) * box_side);
    for (int j = 0; j < box_side; ++j) {
        p.box[j] = CELL_TAKEN;
        p.box[(box_side - 1) * box_side + j] = CELL_TAKEN;
        p.box[j * box_side] = CELL_TAKEN;
        p.box[j * box_side + box_side - 1] = CELL_TAKEN;
    }
    auto box_index = [&](int dx, int dy) { return (dy + p.radius + 1) * box_side + (dx + p.radius + 1); };

    const float tile_cost = static_cast<float>(step_cost);
    int32_t open = 0;
    int made = 1;
    int expanded = 0;
    p.node_dx[0] = p.node_dy[0] = 0;
    p.nodes[0] = PatternNode{1.0f, 0, 0, 0, 0};
    open_set::push(p.heap, open, open_set::key(1.0f, 0));
    Reach reach{0, 0, 0, 0};
    while (open > 0) {
        const int n = open_set::key_node(p.heap[0]);
        open_set::pop(p.heap, open);
        const int x = p.node_dx[n], y = p.node_dy[n];
        const float cost = p.nodes[n].cost;
        if (!(cost <= p.bound)) return;
        for (int j = 0; j < 8; ++j) {
            const int dx = x + STANDARD_DX[j], dy = y + STANDARD_DY[j];
            uint8_t& cell = p.box[box_index(dx, dy)];
            if (cell != CELL_FREE) continue;
            if (!between(x, 0, dx) || !between(y, 0, dy)) return;
            const float child_cost = (g.dir_len[j] + cost) + tile_cost;
            p.node_dx[made] = static_cast<int8_t>(dx);
            p.node_dy[made] = static_cast<int8_t>(dy);
            p.nodes[made] = PatternNode{child_cost, static_cast<uint16_t>(n), 0, static_cast<int8_t>(dx),
                                        static_cast<int8_t>(dy)};
            cell = CELL_TAKEN;
            open_set::push(p.heap, open, open_set::key(child_cost, made));
            ++made;
        }
        p.box[box_index(x, y)] = CELL_EXPANDED;
        if (x < reach.low_x) reach.low_x = static_cast<int8_t>(x);
        if (x > reach.high_x) reach.high_x = static_cast<int8_t>(x);
        if (y < reach.low_y) reach.low_y = static_cast<int8_t>(y);
        if (y > reach.high_y) reach.high_y = static_cast<int8_t>(y);
        p.nodes[n].expanded = static_cast<uint16_t>(expanded);
        p.expansion_node[expanded] = static_cast<uint16_t>(n);
        p.expansion_dx[expanded] = static_cast<int8_t>(x);
        p.expansion_dy[expanded] = static_cast<int8_t>(y);
        p.nodes_after[expanded] = static_cast<uint16_t>(made);
        p.reach[expanded] = reach;
        p.expansion_at[offset_index(p, x, y)] = static_cast<uint16_t>(expanded);
        ++expanded;
    }
    p.usable = made == p.count && expanded == p.count;
}

bool same_directions(const PathGrid& g) {
    return std::memcmp(g.dir_dx, STANDARD_DX, sizeof STANDARD_DX) == 0 &&
           std::memcmp(g.dir_dy, STANDARD_DY, sizeof STANDARD_DY) == 0;
}

// True when every tile of the map rectangle is the given byte.
bool all_tiles_are(const uint8_t* tiles, int low_x, int high_x, int low_y, int high_y, uint8_t tile) {
    const int width = high_x - low_x + 1;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(tile));
#endif
    for (int y = low_y; y <= high_y; ++y) {
        const uint8_t* row = tiles + static_cast<ptrdiff_t>(y) * map_size + low_x;
        int i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= width; i += 16) {
            const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(got, wanted)) != 0xFFFF) return false;
        }
#endif
        unsigned differ = 0;
        for (; i < width; ++i) differ |= row[i] ^ tile;
        if (differ) return false;
    }
    return true;
}

// True when the window cells of the rectangle (window coordinates) are as
// begin_search leaves them, as far as the search tells them apart: free
// inside, not free on the border ring.
bool cells_as_prepared(const uint8_t* cells, int edge, int low_x, int high_x, int low_y, int high_y) {
    for (int y = low_y; y <= high_y; ++y) {
        const uint8_t* row = cells + y * edge;
        const bool ring_row = y == 0 || y == edge - 1;
        int x = low_x;
        if (x == 0 && row[x++] == CELL_FREE) return false;
        const int inner_end = high_x == edge - 1 ? high_x : high_x + 1;
        if (ring_row) {
            for (; x < inner_end; ++x)
                if (row[x] == CELL_FREE) return false;
        } else {
#if defined(__SSE2__)
            const __m128i free_cells = _mm_setzero_si128();
            for (; x + 16 <= inner_end; x += 16) {
                const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(got, free_cells)) != 0xFFFF) return false;
            }
#endif
            unsigned taken = 0;
            for (; x < inner_end; ++x) taken |= row[x];
            if (taken) return false;
        }
        if (inner_end == high_x && row[high_x] == CELL_FREE) return false;
    }
    return true;
}

int max_int(int a, int b) { return a > b ? a : b; }
int min_int(int a, int b) { return a < b ? a : b; }

#if defined(__SSE2__)
// For each set of 8 bits, where its ones are, and how many.
struct BitPlaces {
    uint8_t place[256][8];
    uint8_t ones[256];
};

constexpr BitPlaces make_bit_places() {
    BitPlaces t{};
    for (int bits = 0; bits < 256; ++bits) {
        int k = 0;
        for (int i = 0; i < 8; ++i)
            if (bits & (1 << i)) t.place[bits][k++] = static_cast<uint8_t>(i);
        t.ones[bits] = static_cast<uint8_t>(k);
    }
    return t;
}

constexpr BitPlaces bit_places = make_bit_places();
#endif

// The pattern nodes among the first `count` whose offsets lie in the
// window's interior, in order, from kept[1] on (node 0, the start, is kept
// as it is). Returns how many nodes that makes, node 0 included. Nothing
// branches on a single node: where the processor has 16-byte vectors,
// 16 nodes are compared at once and each 8 of them written by the table of
// their places; elsewhere every node is written at the next place, which it
// keeps only when inside. kept must have room for 16 entries more. Kept out
// of line, as are the writing loops, so that each loop has the registers to
// itself.
[[gnu::noinline]] int keep_inside(const int8_t* pattern_dx, const int8_t* pattern_dy, int count, int in_x,
                                  int in_y, unsigned in_span, uint16_t* kept) {
    int made = 1;
    int m = 1;
#if defined(__SSE2__)
    // Offsets lie within +-(map_size - 3), so the bounds just outside the
    // interior fit in signed bytes.
    const __m128i above_x = _mm_set1_epi8(static_cast<char>(in_x - 1));
    const __m128i below_x = _mm_set1_epi8(static_cast<char>(in_x + static_cast<int>(in_span) + 1));
    const __m128i above_y = _mm_set1_epi8(static_cast<char>(in_y - 1));
    const __m128i below_y = _mm_set1_epi8(static_cast<char>(in_y + static_cast<int>(in_span) + 1));
    const __m128i zero = _mm_setzero_si128();
    for (; m + 16 <= count; m += 16) {
        const __m128i dx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern_dx + m));
        const __m128i dy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern_dy + m));
        const __m128i in_x_range = _mm_and_si128(_mm_cmpgt_epi8(dx, above_x), _mm_cmplt_epi8(dx, below_x));
        const __m128i in_y_range = _mm_and_si128(_mm_cmpgt_epi8(dy, above_y), _mm_cmplt_epi8(dy, below_y));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(in_x_range, in_y_range)));
        for (int half = 0; half < 2; ++half) {
            const unsigned bits = (mask >> (8 * half)) & 0xFFu;
            const __m128i places = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bit_places.place[bits])), zero);
            const __m128i nodes = _mm_add_epi16(places, _mm_set1_epi16(static_cast<short>(m + 8 * half)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + made), nodes);
            made += bit_places.ones[bits];
        }
    }
#endif
    for (; m < count; ++m) {
        kept[made] = static_cast<uint16_t>(m);
        const bool in = (static_cast<unsigned>(pattern_dx[m] - in_x) <= in_span) &
                        (static_cast<unsigned>(pattern_dy[m] - in_y) <= in_span);
        made += in ? 1 : 0;
    }
    return made;
}

// Where a replay writes: the grid's node tables and its cell states, seen
// from the start's cell.
struct NodeTables {
    int16_t* node_x;
    int16_t* node_y;
    int32_t* node_parent;
    uint8_t* node_state;
    float* node_cost;
    uint8_t* start_cell;
    int edge;
    int from_x, from_y;
};

// Nodes 1 .. made - 1 of the window's search from the kept pattern nodes:
// first where they lie, what they cost and whether the pattern expands
// them before `stop` (then they are closed); then, once every node has its
// number, their parents (inside too, and earlier) and their cell states.
[[gnu::noinline]] void write_nodes(const PatternNode* pattern, const uint16_t* kept, int made, int stop,
                                   uint16_t* grid_node, const NodeTables& out) {
    int16_t* const node_x = out.node_x;
    int16_t* const node_y = out.node_y;
    uint8_t* const node_state = out.node_state;
    float* const node_cost = out.node_cost;
    const int from_x = out.from_x, from_y = out.from_y;
    grid_node[0] = 0;
    for (int n = 1; n < made; ++n) {
        const int m = kept[n];
        const PatternNode node = pattern[m];
        node_x[n] = static_cast<int16_t>(from_x + node.dx);
        node_y[n] = static_cast<int16_t>(from_y + node.dy);
        node_cost[n] = node.cost;
        node_state[n] = static_cast<uint8_t>(node.expanded < stop ? NODE_CLOSED : NODE_OPEN);
        grid_node[m] = static_cast<uint16_t>(n);
    }
}

[[gnu::noinline]] void link_nodes(const PatternNode* pattern, const uint16_t* kept, int made, int stop,
                                  const uint16_t* grid_node, const NodeTables& out) {
    int32_t* const node_parent = out.node_parent;
    uint8_t* const start_cell = out.start_cell;
    const int e = out.edge;
    for (int n = 1; n < made; ++n) {
        const PatternNode node = pattern[kept[n]];
        node_parent[n] = grid_node[node.parent];
        start_cell[node.dy * e + node.dx] = static_cast<uint8_t>(node.expanded < stop ? CELL_EXPANDED : CELL_TAKEN);
    }
}

}  // namespace

OpenGroundPattern* make_open_ground_pattern() {
    OpenGroundPattern* p = new OpenGroundPattern{};
    // A window's interior spans at most map_size - 2 cells, so the offsets
    // between its start and any of its cells are below map_size - 2.
    p->radius = map_size - 3 > 0 ? map_size - 3 : 0;
    p->side = 2 * p->radius + 1;
    p->count = p->side * p->side;
    p->built = false;
    p->usable = false;
    if (p->count > 65535) return p;  // beyond the 16-bit numbering: never used
    const size_t count = static_cast<size_t>(p->count);
    p->node_dx = new int8_t[count]();
    p->node_dy = new int8_t[count]();
    p->nodes = new PatternNode[count]();
    p->expansion_node = new uint16_t[count]();
    p->expansion_dx = new int8_t[count]();
    p->expansion_dy = new int8_t[count]();
    p->nodes_after = new uint16_t[count]();
    p->reach = new Reach[count]();
    p->expansion_at = new uint16_t[count]();
    p->grid_node = new uint16_t[count]();
    p->kept = new uint16_t[count + 16]();  // room for the block writes past the end
    p->box = new uint8_t[static_cast<size_t>(p->side + 2) * (p->side + 2)]();
    p->heap = new uint64_t[count + 1]();
    return p;
}

void free_open_ground_pattern(OpenGroundPattern*& pattern) {
    if (pattern == nullptr) return;
    OpenGroundPattern& p = *pattern;
    delete[] p.node_dx;
    delete[] p.node_dy;
    delete[] p.nodes;
    delete[] p.expansion_node;
    delete[] p.expansion_dx;
    delete[] p.expansion_dy;
    delete[] p.nodes_after;
    delete[] p.reach;
    delete[] p.expansion_at;
    delete[] p.grid_node;
    delete[] p.kept;
    delete[] p.box;
    delete[] p.heap;
    delete pattern;
    pattern = nullptr;
}

bool replay_open_ground(PathGrid& g, int budget, int* outcome) {
    OpenGroundPattern* pattern = g.pattern;
    if (pattern == nullptr || pattern->node_dx == nullptr || budget <= 0) return false;
    OpenGroundPattern& p = *pattern;
    // Only a search that has not advanced: node 0 alone and still open.
    if (g.last_node != 0 || g.current != 0 || g.node_state[0] != NODE_OPEN) return false;
    if (!same_directions(g)) return false;

    const uint8_t* tiles = tile_grid + static_cast<ptrdiff_t>(g.level) * map_cell_count;
    const uint8_t tile = tiles[g.from_y * map_size + g.from_x];
    if (!is_walkable(tile) || blocks_corner(tile)) return false;
    const int32_t step_cost = tile_step_cost[tile];
    if (!p.built || p.step_cost != step_cost || std::memcmp(p.dir_len, g.dir_len, sizeof p.dir_len) != 0 ||
        p.bound != static_cast<float>(2 * map_size * map_size))
        record(p, g, step_cost);
    if (!p.usable) return false;

    const int goal_dx = g.to_x - g.from_x, goal_dy = g.to_y - g.from_y;
    if (goal_dx < -p.radius || goal_dx > p.radius || goal_dy < -p.radius || goal_dy > p.radius) return false;
    const int goal_rank = p.expansion_at[offset_index(p, goal_dx, goal_dy)];
    if (goal_rank == 0) return false;  // the start itself; search() handles that

    // Every tile the search reads before selecting the goal lies next to a
    // cell expanded before it; all of them must be the start's tile.
    const Reach& r = p.reach[goal_rank - 1];
    const int e = g.window_edge;
    const int low_x = max_int(g.from_x + r.low_x - 1, g.origin_x);
    const int high_x = min_int(g.from_x + r.high_x + 1, g.origin_x + e - 1);
    const int low_y = max_int(g.from_y + r.low_y - 1, g.origin_y);
    const int high_y = min_int(g.from_y + r.high_y + 1, g.origin_y + e - 1);
    if (!all_tiles_are(tiles, low_x, high_x, low_y, high_y, tile)) return false;
    // So must the cell states, which a marking step could have changed.
    if (!cells_as_prepared(g.cell_state, e, low_x - g.origin_x, high_x - g.origin_x, low_y - g.origin_y,
                           high_y - g.origin_y))
        return false;

    // The window's interior, as offsets from the start.
    const int in_x = g.origin_x + 1 - g.from_x, in_y = g.origin_y + 1 - g.from_y;
    const unsigned in_span = static_cast<unsigned>(e - 3);
    auto inside = [&](int dx, int dy) {
        return (static_cast<unsigned>(dx - in_x) <= in_span) & (static_cast<unsigned>(dy - in_y) <= in_span);
    };

    // The window's search expands the pattern's expansions that lie inside,
    // in order. It stops when it selects the goal, or earlier when the budget
    // is spent; `stop` is the expansion selected last.
    int stop = goal_rank;
    if (budget < (e - 2) * (e - 2) - 1) {  // else the budget covers every cell
        int passes = 0;
        for (int k = 0; k < goal_rank; ++k) {
            if (!inside(p.expansion_dx[k], p.expansion_dy[k])) continue;
            if (passes == budget) {
                stop = k;
                break;
            }
            ++passes;
        }
    }
    const bool found = stop == goal_rank;

    // Its nodes are the pattern's nodes inside, among those made before
    // `stop`: a node inside is never made by an expansion outside. Those
    // expanded before `stop` are closed.
    const int pattern_nodes = p.nodes_after[stop - 1];
    uint8_t* const start_cell = g.cell_state + (g.from_y - g.origin_y) * e + (g.from_x - g.origin_x);
    uint16_t* const kept = p.kept;
    const int made = keep_inside(p.node_dx, p.node_dy, pattern_nodes, in_x, in_y, in_span, kept);
    const NodeTables out{g.node_x,    g.node_y,   g.node_parent, g.node_state, g.node_cost,
                         start_cell, e,          g.from_x,      g.from_y};
    write_nodes(p.nodes, kept, made, stop, p.grid_node, out);
    link_nodes(p.nodes, kept, made, stop, p.grid_node, out);
    g.node_state[0] = NODE_CLOSED;
    start_cell[0] = CELL_EXPANDED;
    g.last_node = made - 1;
    g.current = p.grid_node[p.expansion_node[stop]];
    g.best_node = g.current;
    g.best_cost = g.node_cost[g.current];
    // The current node is open, so the lowest open node exists.
    const void* first_open = std::memchr(g.node_state, NODE_OPEN, static_cast<size_t>(made));
    g.scan_start = static_cast<int32_t>(static_cast<const uint8_t*>(first_open) - g.node_state);
    g.scan_found = 1;
    g.scan_cursor = g.scan_start;
    if (found) {
        g.result = RESULT_FOUND;
        g.goal_node = g.current;
    }
    *outcome = found ? SEARCH_FOUND : SEARCH_BUDGET_SPENT;
    return true;
}
