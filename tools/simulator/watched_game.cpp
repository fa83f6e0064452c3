/*
 * Joins a network game as a watcher, either at an address or through a meeting code. It then runs
 * the game headless with the host's seed, computer level and input delay, and wait_for_frame
 * serves the network between frames. The test hooks from WatchRun are copied into file-level
 * counters, because wait_for_frame is handed over as a plain function pointer and reads them from
 * there. After the run it closes the watch, prints the summary, finishes any recording and writes
 * the state file before closing the world.
 */
#include "watched_game.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "platform/game_frame.h"
#include "platform/net/frame_sender.h"
#include "platform/net/net_watch.h"
#include "platform/replay/replay.h"
#include "platform/scripted/scripted_platform.h"
#include "state_diff.h"
#include "world/world.h"

namespace {

constexpr const char* PROGRAM = "keldmark-sim";

// 0 turns each hook off; otherwise each holds a frame count compared with net_watch_next_frame.
uint32_t stall_after = 0;
uint32_t orders_after = 0;
uint32_t desync_after = 0;

// Serves the network until the next frame is in; false once the host is
// gone and every frame it sent ran.
bool wait_for_frame() {
    // A watcher that stops running frames (tests): it only serves the
    // network, until the host lets it go.
    if (stall_after != 0 && net_watch_next_frame() > stall_after) {
        while (!net_watch_over_or_gone()) net_watch_service(10);
        return false;
    }
    // Fires while the frame after orders_after is awaited, that is, once orders_after frames have
    // run.
    if (orders_after != 0 && net_watch_next_frame() == orders_after + 1) net_watch_test_send_orders();
    if (desync_after != 0 && net_watch_next_frame() == desync_after + 1) {
        // Cleared so the change is made only once; the extra gold makes this watcher's state hash
        // part from the host's.
        desync_after = 0;
        units[EMPIRE_PLAYER].gold += 1.0f;
    }
    while (!next_frame_ready()) {
        if (net_watch_over()) return false;
        net_watch_service(1);
    }
    return true;
}

}  // namespace

int watch_network_game(WatchRun run) {
    HeadlessOptions& options = run.game;
    stall_after = run.stall_after;
    orders_after = run.orders_after;
    desync_after = run.desync_after;
    WatchWelcome welcome{};
    const NetworkChoice& choice = run.network;
    const bool watching = choice.watch_code ? net_watch_code(choice.meet_server, choice.meet_port, choice.code,
                                                             PROGRAM, &welcome)
                                            : net_watch(choice.address, choice.port, PROGRAM, &welcome);
    if (!watching) return 1;
    options.seed = welcome.seed;
    open_headless_world(options.seed);
    // Set before recording starts, so session_at_current_levels sees the host's level.
    computer_level[EMPIRE_COMPUTER] = welcome.computer_level;
    if (run.record_path != nullptr) {
        const ReplaySession session = session_at_current_levels(REPLAY_WATCHED, 0, uint8_t(welcome.input_delay));
        if (!start_replay_recording(run.record_path, false, options.seed, PROGRAM, session)) {
            net_watch_close();
            close_headless_world();
            return 1;
        }
    }
    net_watch_begin_game();
    scripted_platform.calendar_time = options.seed;
    // The players' summary: the same seed, the same network game.
    options.network_role = "watcher";
    options.input_delay = welcome.input_delay;
    options.main_loop_passes = true;
    // The run is limited by wait_for_frame returning false, not by a frame count.
    options.frames = INT32_MAX;
    options.wait_for_next_frame = wait_for_frame;

    const auto start = std::chrono::steady_clock::now();
    const HeadlessResult result = run_headless_game(options);
    const auto stop = std::chrono::steady_clock::now();
    const bool let_go = net_watch_let_go();
    std::fprintf(stderr, "%s: %s\n", PROGRAM, net_watch_end_text());
    net_watch_close();
    std::fputs(headless_summary(options, result).c_str(), stdout);
    if (run.record_path != nullptr) {
        uint64_t final_hash = 0;
        finish_replay_recording(&final_hash);
        std::fprintf(stderr, "%s: recorded %s, final state hash 0x%016" PRIx64 "\n", PROGRAM, run.record_path,
                     final_hash);
    }
    const int state_status = write_state_out(uint32_t(result.frames_run), PROGRAM);
    close_headless_world();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::fprintf(stderr, "%s: %" PRId64 " frames in %.3f s (%.0f frames/s) as a watcher\n", PROGRAM,
                 result.frames_run, seconds, seconds > 0 ? double(result.frames_run) / seconds : 0.0);
    // Being let go by the host gives status 1, whatever came of writing the state file.
    return let_go ? 1 : state_status;
}
