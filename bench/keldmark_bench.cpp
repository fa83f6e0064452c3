// keldmark_bench: measures, in one run, the game's fast paths side by side
// with their straightforward references and prints one table:
//   - path search: the same random searches with the reference search and
//     with the game's;
//   - the rules alone: a seeded headless game with each search;
//   - whole frames of a seeded new game at the start view, drawn into an
//     offscreen context on Mesa's software renderer, the literal drawing
//     against the game's, and the frame split into its steps;
//   - the unavoidable part of a frame: clearing and transferring the overlay;
//   - the summary of a game (Tab): its table's size for an hour of play, the
//     sampling after each frame, and frames with the summary shown;
//   - the board map (N): frames with it shown and not, and its drawing alone;
//   - the game's peak resident memory after start-up, when the caller
//     measured it (scripts/bench.sh runs the real game under Xvfb), and
//     the floor under it: a bare window of the same kind that only
//     transfers one overlay a frame, measured in the same run;
//   - the game's processor time per second of play at 60 frames a second,
//     when the caller measured it, and the floor under it: the bare window
//     drawing the start view's terrain under its overlay, in the same run;
//   - the meeting server (meet_bench.cpp): relayed busy games one core
//     carries, and its memory per waiting game.
#include "meet_bench.h"

#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/game_frame.h"
#include "assets/graphics_init.h"
#include "headless_game.h"
#include "overlay/gl_overlay_transfer.h"
#include "overlay/hud.h"
#include "overlay/overlay.h"
#include "overlay/board_map.h"
#include "overlay/summary_screen.h"
#include "path/path_grid.h"
#include "path/search_function.h"
#include "platform/input_state.h"
#include "platform/local_input.h"
#include "platform/scripted/scripted_platform.h"
#include "reference/reference_search.h"
#include "render/frame.h"
#include "render/frame_steps.h"
#include "render/gl_scene.h"
#include "render/map_cells.h"
#include "platform/net/net_messages.h"
#include "platform/net/order_history.h"
#include "sim/frame_rules.h"
#include "sim/state_hash.h"
#include "platform/board_map_input.h"
#include "summary/game_figures.h"
#include "world/new_game.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The machine may be busy with other work: of several runs, the least
// disturbed one counts (the shortest time, the highest rate).
double best_time(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double best_rate(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

struct Counts {
    int searches = 2000;        // path searches in the workload
    int search_passes = 5;      // times the workload is run by each search
    int rule_frames = 5000;     // headless frames per run
    int drawn_frames = 60;      // whole frames per run
    int repeats = 5;            // runs of each, alternating; the best counts
    int catch_up_frames = 216000;  // a network game to catch up: an hour at 60 frames a second
};

// ---------------------------------------------------------------- table

struct Row {
    std::string what, unit, reference, ours, ratio;
};
std::vector<Row> table;

std::string number(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A rate (more is better): the ratio is ours / reference.
void add_rate(const std::string& what, const std::string& unit, double reference, double ours, int decimals) {
    table.push_back({what, unit, number(reference, decimals), number(ours, decimals),
                     reference > 0 ? number(ours / reference, 1) + "x" : "-"});
}
// A time (less is better): the ratio is reference / ours.
void add_time(const std::string& what, const std::string& unit, double reference, double ours, int decimals) {
    table.push_back({what, unit, number(reference, decimals), number(ours, decimals),
                     ours > 0 ? number(reference / ours, 1) + "x" : "-"});
}
void add_single(const std::string& what, const std::string& unit, const std::string& ours) {
    table.push_back({what, unit, "-", ours, "-"});
}

void print_table() {
    size_t w[5] = {6, 4, 9, 4, 5};
    for (const Row& r : table) {
        w[0] = std::max(w[0], r.what.size());
        w[1] = std::max(w[1], r.unit.size());
        w[2] = std::max(w[2], r.reference.size());
        w[3] = std::max(w[3], r.ours.size());
        w[4] = std::max(w[4], r.ratio.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                    const std::string& e) {
        std::printf("| %-*s | %-*s | %*s | %*s | %*s |\n", int(w[0]), a.c_str(), int(w[1]), b.c_str(), int(w[2]),
                    c.c_str(), int(w[3]), d.c_str(), int(w[4]), e.c_str());
    };
    line("figure", "unit", "reference", "ours", "ratio");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(w[0] + 2, '-').c_str(), std::string(w[1] + 2, '-').c_str(),
                (std::string(w[2] + 1, '-') + ":").c_str(), (std::string(w[3] + 1, '-') + ":").c_str(),
                (std::string(w[4] + 1, '-') + ":").c_str());
    for (const Row& r : table) line(r.what, r.unit, r.reference, r.ours, r.ratio);
}

[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, "keldmark_bench: %s\n", message);
    std::exit(1);
}

// ---------------------------------------------------------------- path search

struct Search {
    int from_x, from_y, to_x, to_y;
};

// Half the searches go to random cells across the map (a move order), half
// to a cell up to 3 away (approaching a target), as the unit update asks.
std::vector<Search> search_workload(int count) {
    std::mt19937 dice(20240607);
    auto cell = [&dice] { return 1 + static_cast<int>(dice() % (map_size - 2)); };
    std::vector<Search> w;
    for (int i = 0; i < count; ++i) {
        Search s{cell(), cell(), 0, 0};
        if (i % 2 == 0) {
            s.to_x = cell();
            s.to_y = cell();
        } else {
            s.to_x = std::clamp(s.from_x + static_cast<int>(dice() % 7) - 3, 1, map_size - 2);
            s.to_y = std::clamp(s.from_y + static_cast<int>(dice() % 7) - 3, 1, map_size - 2);
        }
        w.push_back(s);
    }
    return w;
}

// Runs the workload; returns the seconds taken and a digest of the outcomes.
double run_searches(const std::vector<Search>& work, bool reference, uint64_t* digest) {
    PathGrid& grid = *path_grid;
    uint64_t h = 1469598103934665603ull;
    const auto start = Clock::now();
    for (const Search& s : work) {
        grid.begin_search(s.from_x, s.from_y, s.to_x, s.to_y, 0, 64);
        const int budget = grid.window_edge * grid.window_edge;
        if (reference)
            reference_search(grid, budget);
        else
            grid.search(budget);
        if (grid.result == RESULT_FOUND) grid.first_step();
        for (int64_t v : {int64_t(grid.result), int64_t(grid.first_x), int64_t(grid.first_y), int64_t(grid.last_node)})
            h = (h ^ uint64_t(v)) * 1099511628211ull;
    }
    const double t = seconds_since(start);
    *digest = h;
    return t;
}

void bench_path_search(const Counts& c) {
    allocate_world();
    path_grid = new PathGrid;
    path_grid->create();
    init_tile_types();
    init_map_cells();
    const std::vector<Search> work = search_workload(c.searches);
    std::vector<double> ref_rate, our_rate;
    uint64_t ref_digest = 0, our_digest = 0;
    for (int r = 0; r < c.repeats; ++r) {
        ref_rate.push_back(c.searches / run_searches(work, true, &ref_digest));
        double t = 0.0;
        for (int p = 0; p < c.search_passes; ++p) t += run_searches(work, false, &our_digest);
        our_rate.push_back(double(c.searches) * c.search_passes / t);
    }
    if (ref_digest != our_digest) fail("the two searches found different paths");
    add_rate("path search, random goals and short approaches", "searches/s", best_rate(ref_rate), best_rate(our_rate), 0);
    path_grid->destroy();
    delete path_grid;
    path_grid = nullptr;
    release_world();
}

// ---------------------------------------------------------------- rules

constexpr int64_t GAME_SEED = 1700000000;

double run_rules(const Counts& c, bool reference, std::string* summary) {
    set_search_function(reference ? reference_search : nullptr);
    open_headless_world(GAME_SEED);
    HeadlessOptions options;
    options.seed = GAME_SEED;
    options.frames = c.rule_frames;
    options.random_player = true;
    options.player_seed = 7;
    const auto start = Clock::now();
    const HeadlessResult result = run_headless_game(options);
    const double t = seconds_since(start);
    *summary = headless_summary(options, result);
    close_headless_world();
    set_search_function(nullptr);
    return double(result.frames_run) / t;
}

void bench_rules(const Counts& c) {
    std::vector<double> ref, ours;
    std::string ref_summary, our_summary;
    for (int r = 0; r < c.repeats; ++r) {
        ref.push_back(run_rules(c, true, &ref_summary));
        ours.push_back(run_rules(c, false, &our_summary));
    }
    if (ref_summary != our_summary) fail("the rules played differently with the two searches");
    add_rate("rules alone, headless game with a random player", "frames/s", best_rate(ref), best_rate(ours), 0);
}

// ---------------------------------------------------------------- coming back

// A player coming back into a network game gets the orders of every frame
// it missed, from the other side's order history, 64 frames to a FRAMES
// message, and runs them without drawing. First a game of catch_up_frames
// is played with a random player on empire 0 and an idle person on empire
// 1, each frame's orders kept as the network game keeps them; then the
// same game runs again from the start fed from that history, as the one
// coming back runs it, and must end in the same state.
FrameOrders catch_up_chunk[NET_MAX_FRAMES_FRAMES];
uint32_t catch_up_frame = 0;

bool always_ready() { return true; }
void keep_orders(const EmpireOrders& made_now, FrameOrders& frame) {
    frame.empire[0] = made_now;
    frame.empire[1] = idle_orders(true);
    order_history_add(++catch_up_frame, frame);
}
void orders_from_history(const EmpireOrders&, FrameOrders& frame) {
    const uint32_t at = catch_up_frame % NET_MAX_FRAMES_FRAMES;
    if (at == 0) {
        const uint32_t left = order_history_frames() - catch_up_frame;
        const int count = int(left < uint32_t(NET_MAX_FRAMES_FRAMES) ? left : uint32_t(NET_MAX_FRAMES_FRAMES));
        if (!order_history_read(catch_up_frame + 1, count, catch_up_chunk)) fail("the order history lost frames");
    }
    frame = catch_up_chunk[at];
    ++catch_up_frame;
}
void nothing_after() {}
const OrderExchange keeping = {always_ready, keep_orders, nothing_after};
const OrderExchange feeding = {always_ready, orders_from_history, nothing_after};

uint64_t play_with(const Counts& c, const OrderExchange* exchange, double* seconds) {
    open_headless_world(GAME_SEED);
    computer_level[EMPIRE_PLAYER] = LEVEL_NONE;
    catch_up_frame = 0;
    set_order_exchange(exchange);
    HeadlessOptions options;
    options.seed = GAME_SEED;
    options.frames = c.catch_up_frames;
    options.random_player = true;
    options.player_seed = 11;
    const auto start = Clock::now();
    run_headless_game(options);
    *seconds = seconds_since(start);
    const uint64_t hash = game_state_hash();
    set_order_exchange(nullptr);
    close_headless_world();
    return hash;
}

void bench_catch_up(const Counts& c) {
    order_history_reset();
    double played = 0.0;
    const uint64_t want = play_with(c, &keeping, &played);
    if (order_history_frames() != uint32_t(c.catch_up_frames)) fail("the order history did not keep every frame");
    std::vector<double> runs;
    for (int r = 0; r < c.repeats && r < 3; ++r) {
        double t = 0.0;
        if (play_with(c, &feeding, &t) != want) fail("the game caught up from the order history played differently");
        runs.push_back(t);
    }
    char what[160];
    std::snprintf(what, sizeof what, "coming back: catching up %d frames (%.1f min) from the order history",
                  c.catch_up_frames, double(c.catch_up_frames) / 3600.0);
    add_single(what, "s", number(best_time(runs), 3));
    add_single("  the order history of those frames", "KiB", number(double(order_history_bytes()) / 1024.0, 0));
}

// ---------------------------------------------------------------- frames

class Offscreen {
public:
    Offscreen() : buffer_(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 4) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (context_ == nullptr ||
            !OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, SCREEN_WIDTH, SCREEN_HEIGHT))
            fail("no offscreen OpenGL context");
        // The window's start projection.
        glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(4.0f / 3.0f), static_cast<double>(0.1f), 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~Offscreen() { OSMesaDestroyContext(context_); }

private:
    OSMesaContext context_ = nullptr;
    std::vector<uint8_t> buffer_;
};

// A fresh seeded game at the new game's view, the pointer resting mid-window.
void start_game() {
    reset_input_state();
    scripted_platform.calendar_time = GAME_SEED;
    new_game();
    unit_scale = 1.5999999f;
    mouse_x = SCREEN_WIDTH / 2;
    mouse_y = SCREEN_HEIGHT / 2;
}

// Milliseconds per whole frame (run_frame, then glFinish as a buffer swap
// would wait for the drawing).
double whole_frames(const Counts& c, bool literal) {
    start_game();
    use_literal_drawing(literal);
    const auto start = Clock::now();
    for (int f = 0; f < c.drawn_frames; ++f) {
        run_frame();
        glFinish();
    }
    const double t = seconds_since(start);
    use_literal_drawing(false);
    return t * 1000.0 / c.drawn_frames;
}

enum Step { CLEAR, TERRAIN, UNITS, RULES, OVERLAY, STEPS };
const char* const step_names[STEPS] = {"clear colour, depth and overlay", "terrain", "units (figures and marks)",
                                       "rules", "cursor square, heads-up text, overlay transfer"};

// The steps of run_frame called one by one in its order, each finished
// (glFinish) before the next starts, so that each carries its own drawing.
void split_frames(const Counts& c, bool literal, double ms[STEPS]) {
    start_game();
    use_literal_drawing(literal);
    double total[STEPS] = {};
    for (int f = 0; f < c.drawn_frames; ++f) {
        pace_frame();
        follow_window_key();
        auto t = Clock::now();
        auto lap = [&t, &total](Step s) {
            glFinish();
            const auto now = Clock::now();
            total[s] += std::chrono::duration<double>(now - t).count();
            t = now;
        };
        clear_frame();
        apply_camera();
        lap(CLEAR);
        draw_terrain();
        lap(TERRAIN);
        draw_units();
        lap(UNITS);
        play_frame();
        lap(RULES);
        draw_cursor_square();
        draw_overlay();
        lap(OVERLAY);
    }
    use_literal_drawing(false);
    for (int s = 0; s < STEPS; ++s) ms[s] = total[s] * 1000.0 / c.drawn_frames;
}

// The work every frame does whatever it shows: clear colour, depth and
// overlay, and put the 640 x 480 overlay over the scene.
double clear_and_transfer(const Counts& c) {
    const auto start = Clock::now();
    for (int f = 0; f < c.drawn_frames; ++f) {
        clear_frame();
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        transfer_overlay();
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glFinish();
    }
    return seconds_since(start) * 1000.0 / c.drawn_frames;
}

// Clearing the overlay alone: 640 x 480 x 4 bytes set to zero.
double overlay_clear(const Counts& c) {
    const int rounds = c.drawn_frames * 20;
    const auto start = Clock::now();
    for (int f = 0; f < rounds; ++f) {
        clear_overlay();
        asm volatile("" ::: "memory");
    }
    return seconds_since(start) * 1000.0 / rounds;
}

// The processor's part of the overlay in a game's first 3000 frames, each
// alone on a cleared overlay: the title picture pixel by pixel
// (draw_image) against its listed runs (draw_title_picture), and the status
// lines. Returns the milliseconds per frame of each.
struct OverlayParts {
    double title_literal, title_runs, status_lines;
};
OverlayParts overlay_parts(const Counts& c) {
    const int rounds = c.drawn_frames * 20;
    auto per_frame = [rounds](auto&& draw) {
        double total = 0.0;
        for (int f = 0; f < rounds; ++f) {
            clear_overlay();
            const auto start = Clock::now();
            draw();
            asm volatile("" ::: "memory");
            total += seconds_since(start);
        }
        return total * 1000.0 / rounds;
    };
    OverlayParts parts;
    parts.title_literal = per_frame([] { draw_image(200, 200, TITLE_IMAGE_SLOT); });
    const std::vector<uint8_t> literal(overlay, overlay + size_t(SCREEN_WIDTH) * SCREEN_HEIGHT * 4);
    parts.title_runs = per_frame([] { draw_title_picture(); });
    if (!std::equal(literal.begin(), literal.end(), overlay)) fail("the title picture's runs drew other pixels");
    parts.status_lines = per_frame([] { draw_status_lines(0, 0); });
    return parts;
}

// ---------------------------------------------------------------- summary

constexpr int32_t HOUR_OF_FRAMES = 216000;

// An hour of figures sampled after each frame, as play_frame samples them,
// with treasuries that rise and fall so that every row differs. Returns the
// nanoseconds per frame the sampling took (with the few stores that set the
// treasuries, which a clock read around each call would outweigh).
double sample_an_hour() {
    const auto start = Clock::now();
    for (int32_t f = 1; f <= HOUR_OF_FRAMES; ++f) {
        frame_counter = f;
        units[0].gold = 1000.0f + float(f % 36000 < 18000 ? f % 18000 : 18000 - f % 18000) / 20.0f;
        units[1].gold = 1000.0f + float(f % 20000) / 20.0f;
        sample_game_figures();
    }
    return seconds_since(start) * 1e9 / HOUR_OF_FRAMES;
}

// Whole frames of a game won after an hour, with the summary shown.
double summary_frames(const Counts& c) {
    start_game();
    sample_an_hour();
    victory_empire_1 = 1;
    reset_summary_view();
    flip_summary();
    const auto start = Clock::now();
    for (int f = 0; f < c.drawn_frames; ++f) {
        run_frame();
        glFinish();
    }
    const double t = seconds_since(start);
    reset_summary_view();
    return t * 1000.0 / c.drawn_frames;
}

// Drawing the summary into the overlay alone, on the processor.
double summary_drawing(const Counts& c) {
    const int rounds = c.drawn_frames * 5;
    const auto start = Clock::now();
    for (int f = 0; f < rounds; ++f) {
        draw_summary_screen(game_figures());
        asm volatile("" ::: "memory");
    }
    return seconds_since(start) * 1000.0 / rounds;
}

void bench_summary(const Counts& c) {
    std::vector<double> frames, drawing, sampling;
    for (int r = 0; r < c.repeats; ++r) {
        frames.push_back(summary_frames(c));
        drawing.push_back(summary_drawing(c));
        start_game();
        sampling.push_back(sample_an_hour());
    }
    const GameFigures& f = game_figures();
    if (f.count != HOUR_OF_FRAMES / f.period) fail("the summary's table lost rows of the hour");
    add_single("summary table, fixed size for a game of any length", "bytes", std::to_string(sizeof(GameFigures)));
    add_single("  rows kept after an hour (216,000 frames), one every " + std::to_string(f.period) + " frames",
               "rows", std::to_string(f.count));
    add_single("  sampling the figures after a frame's rules, an hour's mean", "ns/frame",
               number(best_time(sampling), 1));
    add_single("whole frame with the summary shown (Tab), an hour's figures", "ms/frame",
               number(best_time(frames), 2));
    add_single("  of which drawing the summary into the overlay", "ms/frame", number(best_time(drawing), 3));
}

// ---------------------------------------------------------------- board map

// Whole frames of the start view with the board map shown or not.
double board_map_frames(const Counts& c, bool shown) {
    start_game();
    reset_board_map_view(shown);
    const auto start = Clock::now();
    for (int f = 0; f < c.drawn_frames; ++f) {
        run_frame();
        glFinish();
    }
    const double t = seconds_since(start);
    reset_board_map_view(false);
    return t * 1000.0 / c.drawn_frames;
}

// Drawing the board map into the overlay alone, on the processor, with the
// start view's 85 units.
double board_map_drawing(const Counts& c) {
    start_game();
    reset_board_map_view(true);
    const int rounds = c.drawn_frames * 50;
    const auto start = Clock::now();
    for (int f = 0; f < rounds; ++f) {
        draw_board_map();
        asm volatile("" ::: "memory");
    }
    const double t = seconds_since(start);
    reset_board_map_view(false);
    return t * 1000.0 / rounds;
}

void bench_board_map(const Counts& c) {
    std::vector<double> without, with, drawing;
    for (int r = 0; r < c.repeats; ++r) {
        without.push_back(board_map_frames(c, false));
        with.push_back(board_map_frames(c, true));
        drawing.push_back(board_map_drawing(c));
    }
    add_single("whole frame with the board map shown (N), new game at the start view", "ms/frame",
               number(best_time(with), 2));
    add_single("  the same frame without it", "ms/frame", number(best_time(without), 2));
    add_single("  of which drawing the board map into the overlay", "ms/frame", number(best_time(drawing), 4));
}

std::string renderer;

void bench_frames(const Counts& c) {
    Offscreen context;
    renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    reset_scripted_platform();
    reset_input_state();
    if (!init_graphics()) fail("start-up failed");

    // Shaders are compiled for the first frames that need them: not timed.
    whole_frames(Counts{1, 1, 1, 3, 1}, true);
    whole_frames(Counts{1, 1, 1, 3, 1}, false);
    std::vector<double> literal, ours, bare, clearing;
    std::vector<double> literal_steps[STEPS], our_steps[STEPS];
    std::vector<double> title_literal, title_runs, status_lines;
    for (int r = 0; r < c.repeats; ++r) {
        literal.push_back(whole_frames(c, true));
        ours.push_back(whole_frames(c, false));
        double ms[STEPS];
        split_frames(c, true, ms);
        for (int s = 0; s < STEPS; ++s) literal_steps[s].push_back(ms[s]);
        split_frames(c, false, ms);
        for (int s = 0; s < STEPS; ++s) our_steps[s].push_back(ms[s]);
        bare.push_back(clear_and_transfer(c));
        clearing.push_back(overlay_clear(c));
        const OverlayParts parts = overlay_parts(c);
        title_literal.push_back(parts.title_literal);
        title_runs.push_back(parts.title_runs);
        status_lines.push_back(parts.status_lines);
    }
    add_time("whole frame, new game at the start view", "ms/frame", best_time(literal), best_time(ours), 2);
    double literal_sum = 0.0, our_sum = 0.0;
    for (int s = 0; s < STEPS; ++s) {
        add_time(std::string("  step: ") + step_names[s], "ms/frame", best_time(literal_steps[s]),
                 best_time(our_steps[s]), 2);
        literal_sum += best_time(literal_steps[s]);
        our_sum += best_time(our_steps[s]);
    }
    add_time("  steps added up (each finished before the next)", "ms/frame", literal_sum, our_sum, 2);
    add_time("  in the overlay: title picture, pixel by pixel / its runs (first 3000 frames)", "ms/frame",
             best_time(title_literal), best_time(title_runs), 3);
    add_single("  in the overlay: status lines", "ms/frame", number(best_time(status_lines), 3));
    add_single("unavoidable: clear + overlay transfer alone", "ms/frame", number(best_time(bare), 2));
    add_single("  of which clearing the 1.2 MB overlay", "ms/frame", number(best_time(clearing), 3));
    bench_summary(c);
    bench_board_map(c);

    if (texture_names[0] != 0) glDeleteTextures(TEXTURE_NAME_COUNT, texture_names);
    release_world();
    path_grid->destroy();
    delete path_grid;
    path_grid = nullptr;
}

bool parse_count(const char* text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 100000000) return false;
    *value = static_cast<int>(v);
    return true;
}

// The game's peak memory, the floor's, and the game's above the floor
// (the target is at most 16 MiB).
void add_peak_rows(int game_kb, int floor_kb) {
    if (game_kb > 0) add_single("peak resident memory of keldmark after start-up (VmHWM, Xvfb)", "KiB",
                                std::to_string(game_kb));
    if (floor_kb > 0) add_single("  floor: bare SDL + GL window, one overlay a frame", "KiB", std::to_string(floor_kb));
    if (game_kb > 0 && floor_kb > 0)
        add_single("  keldmark above the floor (target at most 16 MiB)", "MiB",
                   number((game_kb - floor_kb) / 1024.0, 1));
}

// Processor times per second of play, one per run, as the caller measured
// them ("412,398,450"); empty entries (a run that could not be read) are
// skipped. False on anything else.
bool parse_runs(const char* text, std::vector<double>* runs) {
    runs->clear();
    for (const char* p = text; *p != '\0';) {
        if (*p == ',') {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || !(v > 0.0 && v < 1e7) || (*end != ',' && *end != '\0')) return false;
        runs->push_back(v);
        p = end;
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The median of the runs, and their range in brackets.
std::string median_and_range(const std::vector<double>& runs) {
    const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
    return number(median(runs), 0) + " (" + number(*low, 0) + "-" + number(*high, 0) + ")";
}

// The game's processor time per second of play, the floor's, and the ratio
// of their medians (the target is at most 1.5).
void add_cpu_rows(const std::vector<double>& game, const std::vector<double>& floor) {
    if (!game.empty())
        add_single("processor time per second of play at 60 fps, median (range), Xvfb", "ms/s",
                   median_and_range(game));
    if (!floor.empty())
        add_single("  floor: bare window, start view's terrain, one overlay a frame", "ms/s",
                   median_and_range(floor));
    if (!game.empty() && !floor.empty())
        add_single("  keldmark against the floor (target at most 1.5)", "x", number(median(game) / median(floor), 2));
}

// A row measured by the caller (scripts/bench.sh): "what|unit|value".
bool add_measured_row(const char* text) {
    const std::string row = text;
    const size_t first = row.find('|');
    const size_t second = first == std::string::npos ? first : row.find('|', first + 1);
    if (second == std::string::npos || row.find('|', second + 1) != std::string::npos) return false;
    add_single(row.substr(0, first), row.substr(first + 1, second - first - 1), row.substr(second + 1));
    return true;
}

const char usage[] =
    "usage: keldmark_bench [--smoke] [--data DIR] [--game-peak-kb N] [--floor-peak-kb N]\n"
    "                      [--game-cpu LIST] [--floor-cpu LIST] [--row 'WHAT|UNIT|VALUE']...\n"
    "                      [--frames N] [--repeats N]\n"
    "  --smoke           tiny counts: checks that every measurement runs\n"
    "  --meet-only       only the meeting server's rows\n"
    "  --rejoin-only     only the row of catching up after a drop\n"
    "  --data DIR        folder with the game's pictures (default: the build folder)\n"
    "  --game-peak-kb N  the game's peak resident memory, measured by the caller\n"
    "  --floor-peak-kb N the same for a bare window of the game's kind drawing one\n"
    "                    overlay a frame (keldmark_bare_window)\n"
    "  --game-cpu LIST   the game's processor time per second of play at 60 frames\n"
    "                    a second in milliseconds, one per run, comma-separated\n"
    "  --floor-cpu LIST  the same for the bare window drawing the start view's\n"
    "                    terrain under one overlay a frame (keldmark_bare_window\n"
    "                    --terrain)\n"
    "  --row 'W|U|V'     a row measured by the caller (network games, continuing),\n"
    "                    printed after the others\n"
    "  --frames N       whole frames per run (default 60)\n"
    "  --repeats N      runs of each measurement; the best is shown (default 5)\n";

}  // namespace

int main(int argc, char** argv) {
    // The literal drawing makes one GL draw per picture pixel, and Mesa
    // allocates and frees for each; with glibc's default trim threshold the
    // heap's top is handed back to the system and faulted in again over and
    // over, which can make the literal frames several times slower,
    // depending on how the heap happens to lie. The reference is measured
    // at its best: the heap's top is kept.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    Counts counts;
    bool smoke = false;
    bool meet_only = false;
    bool rejoin_only = false;
    std::string data_dir = KELDMARK_BENCH_DATA_DIR;
    int game_peak_kb = 0;
    int floor_peak_kb = 0;
    std::vector<double> game_cpu, floor_cpu;
    std::vector<const char*> measured_rows;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--smoke") {
            counts = Counts{40, 1, 200, 2, 1, 2000};
            smoke = true;
        } else if (arg == "--meet-only") {
            meet_only = true;
        } else if (arg == "--rejoin-only") {
            rejoin_only = true;
        } else if (arg == "--data" && value) {
            data_dir = value;
            ++i;
        } else if (arg == "--game-peak-kb" && value && parse_count(value, &game_peak_kb)) {
            ++i;
        } else if (arg == "--floor-peak-kb" && value && parse_count(value, &floor_peak_kb)) {
            ++i;
        } else if (arg == "--game-cpu" && value && parse_runs(value, &game_cpu)) {
            ++i;
        } else if (arg == "--floor-cpu" && value && parse_runs(value, &floor_cpu)) {
            ++i;
        } else if (arg == "--row" && value) {
            measured_rows.push_back(value);
            ++i;
        } else if (arg == "--frames" && value && parse_count(value, &counts.drawn_frames)) {
            ++i;
        } else if (arg == "--repeats" && value && parse_count(value, &counts.repeats)) {
            ++i;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (chdir(data_dir.c_str()) != 0) fail("cannot enter the data folder");

    if (rejoin_only) {
        bench_catch_up(counts);
        print_table();
        return 0;
    }
    if (!meet_only) {
        bench_catch_up(counts);
        bench_path_search(counts);
        bench_rules(counts);
        bench_frames(counts);
        add_peak_rows(game_peak_kb, floor_peak_kb);
        add_cpu_rows(game_cpu, floor_cpu);
    }
    const MeetFigures meet = measure_meeting_server(smoke);
    add_single("meeting server: relayed busy games one core carries (31 datagrams/s each way)", "games",
               number(meet.relayed_games_per_core, 0));
    add_single("  memory per waiting game (its tables, filled by real requests)", "bytes",
               number(meet.bytes_per_waiting_game, 0));
    for (const char* row : measured_rows) {
        if (add_measured_row(row)) continue;
        std::fprintf(stderr, "keldmark_bench: a --row is WHAT|UNIT|VALUE, not '%s'\n", row);
        return 2;
    }

    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    std::string model = "unknown";
    if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "model name", 10) != 0) continue;
            const char* colon = std::strchr(line, ':');
            if (colon) model = colon + 2;
            model.erase(model.find_last_not_of("\r\n") + 1);
            break;
        }
        std::fclose(f);
    }
    // Other work on the machine slows every timing down: its load is shown
    // beside them.
    std::string load = "unknown";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        double one = 0, five = 0, fifteen = 0;
        if (std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3)
            load = number(one, 2) + " " + number(five, 2) + " " + number(fifteen, 2);
        std::fclose(f);
    }
    std::printf("machine: %ld cores, %s; renderer: %s; load average at the end: %s\n\n", cpus, model.c_str(),
                renderer.c_str(), load.c_str());
    print_table();
    return 0;
}
