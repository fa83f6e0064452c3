/*
 * Plays one headless network game as host or guest. It connects directly, through a LAN search, or
 * through a meeting server and a join code, then opens the world with the agreed seed, waits for
 * the other side and may start a replay recording. The frame loop then runs in run_headless_game,
 * with wait_for_orders deciding when each frame may go ahead. Afterwards it gives an out-of-step
 * pair time to name where their states differ, closes the network, prints the summary and writes
 * timings and traffic to standard error. wait_for_orders fills the two wait counters during play,
 * and only the final report reads them.
 */
#include "network_game.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "platform/game_frame.h"
#include "platform/net/lan_find.h"
#include "platform/net/net_session.h"
#include "platform/replay/replay.h"
#include "platform/scripted/scripted_platform.h"
#include "state_diff.h"

namespace {

constexpr const char* PROGRAM = "keldmark-sim";
// The host gives up when nobody joins within this.
constexpr int64_t HOST_WAIT_LIMIT_MS = 60000;
// Out of step, the other side's state should come within this.
constexpr int64_t DESYNC_NAMING_LIMIT_MS = 10000;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// These totals build up over the whole run and nothing here resets them.
int64_t waited_ns = 0;
int64_t frames_waited = 0;

// Serves the network until the next frame's orders are in; false once the
// game went out of step. A frame whose orders were not in at once waited.
bool wait_for_orders() {
    const int64_t start = now_ns();
    // A frame that waits is counted once before the loop, however many service passes it then
    // needs.
    if (!next_frame_ready()) ++frames_waited;
    while (!next_frame_ready()) {
        // Once out of step, the orders never come, so this ends the wait instead of spinning.
        // Returning false also leaves the time out of waited_ns.
        if (net_status().out_of_step) return false;
        net_service(1);
    }
    waited_ns += now_ns() - start;
    return true;
}

bool host_waits_for_a_guest(int64_t seed) {
    // 60000 ms times 1000000 gives 6e10 ns, which is 60 s on the steady clock.
    const int64_t deadline = now_ns() + HOST_WAIT_LIMIT_MS * 1000000;
    while (now_ns() < deadline) {
        // Each call is given 20 as its wait, so the deadline is checked between short waits. The
        // waiting result just goes round again.
        switch (net_host_wait(seed, 20)) {
            case NetWait::started: return true;
            case NetWait::failed: return false;
            case NetWait::waiting: break;
        }
    }
    std::fprintf(stderr, "%s: nobody joined within %" PRId64 " seconds\n", PROGRAM, HOST_WAIT_LIMIT_MS / 1000);
    return false;
}

}  // namespace

int play_network_game(NetworkRun run) {
    HeadlessOptions& options = run.game;
    const bool host = run.network.host;
    // An empty server string means the two sides meet without a server.
    const bool meeting = run.network.meet_server[0] != '\0';
    if (run.ignore_punches) net_test_ignore_punches();
    if (host) {
        net_host_name(run.name.text);
        // Met through a server, the default port may be taken by another game.
        const bool opened = meeting && !run.network.port_given ? net_host_open_or_any(run.network.port, PROGRAM)
                                                                : net_host_open(run.network.port, PROGRAM);
        if (!opened) return 1;
        if (meeting && !net_host_meet(run.network.meet_server, run.network.meet_port)) return 1;
    } else if (run.network.join_code) {
        // The guest gets the seed from the host through options.seed, which is why joining must
        // come before open_headless_world.
        if (!net_join_code(run.network.meet_server, run.network.meet_port, run.network.code, PROGRAM, &options.seed))
            return 1;
    } else {
        // With no address given, the LAN search fills in both the address and the port.
        if (run.network.address[0] == '\0' &&
            !find_the_lan_game(run.network.port, PROGRAM, run.network.address, sizeof run.network.address,
                               &run.network.port))
            return 1;
        if (!net_join(run.network.address, run.network.port, PROGRAM, &options.seed)) return 1;
    }
    open_headless_world(options.seed);
    // The host plays at its level and sends it; the guest took it from the welcome.
    computer_level[EMPIRE_COMPUTER] = host ? options.computer_level[EMPIRE_COMPUTER] : net_computer_level();
    if (host) {
        std::fprintf(stderr, "%s: waiting for another player on port %u\n", PROGRAM, unsigned(net_host_port()));
        if (!host_waits_for_a_guest(options.seed)) {
            net_close();
            close_headless_world();
            return 1;
        }
    } else {
        net_guest_ready();
    }
    // The session records the role as 0 for the host and 1 for the guest, along with the input
    // delay agreed at the start.
    if (run.record_path != nullptr) {
        const ReplaySession session = session_at_current_levels(host ? REPLAY_NETWORK_HOST : REPLAY_NETWORK_GUEST,
                                                                uint8_t(host ? 0 : 1), uint8_t(net_input_delay()));
        if (!start_replay_recording(run.record_path, false, options.seed, PROGRAM, session)) {
            net_close();
            close_headless_world();
            return 1;
        }
    }
    net_test_desync_at(run.desync_at, run.desync_field[0] != '\0' ? run.desync_field : nullptr);
    net_begin_game();
    // Each side's F1 is seeded from the game's clock on its side.
    scripted_platform.calendar_time = options.seed;
    options.network_role = host ? "host" : "guest";
    options.input_delay = net_input_delay();
    options.main_loop_passes = true;
    // From here on, each frame of the headless loop waits for both sides' orders through this
    // hook.
    options.wait_for_next_frame = wait_for_orders;

    const int64_t start = now_ns();
    const HeadlessResult result = run_headless_game(options);
    const int64_t stop = now_ns();
    // Out of step: the two sides trade their states at the frame that
    // parted, and each names where they differ, before leaving.
    const int64_t named_by = now_ns() + DESYNC_NAMING_LIMIT_MS * 1000000;
    while (net_status().out_of_step && !net_status().desync_named && now_ns() < named_by) net_service(10);
    // The status is copied before net_close, so its counters are still there for the report below.
    const NetStatus status = net_status();
    net_close();
    std::fputs(headless_summary(options, result).c_str(), stdout);
    if (run.record_path != nullptr) {
        uint64_t final_hash = 0;
        finish_replay_recording(&final_hash);
        std::fprintf(stderr, "%s: recorded %s, final state hash 0x%016" PRIx64 "\n", PROGRAM, run.record_path,
                     final_hash);
    }
    // This becomes the exit status unless the game went out of step.
    const int state_status = write_state_out(uint32_t(result.frames_run), PROGRAM);
    close_headless_world();

    // The elapsed time covers only run_headless_game, not connecting, waiting for a guest or
    // naming a desync.
    const double seconds = double(stop - start) / 1e9;
    std::fprintf(stderr,
                 "%s: %" PRId64 " frames in %.3f s (%.0f frames/s) as the %s, %.3f s waiting for the other side\n",
                 PROGRAM, result.frames_run, seconds, seconds > 0 ? double(result.frames_run) / seconds : 0.0,
                 options.network_role, double(waited_ns) / 1e9);
    // What crossed the network: ENet's datagrams and their UDP and IPv4 headers.
    constexpr uint64_t UDP_IP_HEADER_BYTES = 28;
    // For example, 5000 datagram bytes in 100 datagrams count as 5000 + 28 × 100 = 7800 bytes.
    const uint64_t sent = status.bytes_sent + UDP_IP_HEADER_BYTES * status.packets_sent;
    const uint64_t received = status.bytes_received + UDP_IP_HEADER_BYTES * status.packets_received;
    std::fprintf(stderr,
                 "%s: sent %" PRIu64 " bytes in %" PRIu64 " datagrams, received %" PRIu64 " bytes in %" PRIu64
                 " (%.0f and %.0f bytes a second, UDP and IP headers included)\n",
                 PROGRAM, sent, status.packets_sent, received, status.packets_received,
                 seconds > 0 ? double(sent) / seconds : 0.0, seconds > 0 ? double(received) / seconds : 0.0);
    std::fprintf(stderr, "%s: orders sent in %" PRIu64 " messages of %" PRIu64 " bytes in all\n", PROGRAM,
                 status.order_messages_sent, status.order_bytes_sent);
    std::fprintf(stderr,
                 "%s: %" PRId64 " of %" PRId64 " frames waited for the other side; input delay %d frames at the "
                 "end after %" PRIu32 " changes\n",
                 PROGRAM, frames_waited, result.frames_run, status.input_delay_now, status.delay_changes);
    // Going out of step makes the exit status 1, whatever write_state_out returned.
    if (status.out_of_step) {
        std::fprintf(stderr, "%s: the game went out of step with the other side at frame %" PRIu32 "\n", PROGRAM,
                     status.desync_frame);
        return 1;
    }
    return state_status;
}
