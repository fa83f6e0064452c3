/*
 * Rebuilds a network game from one side's recording and rejoins it. recording_comes_back only
 * inspects a file. come_back_headless refuses a recording made by another version, one whose game
 * ended, or one without a way back; otherwise it replays the recorded frames fast, keeping each
 * frame's orders in the order history, then switches to live play. A host takes its game back or
 * plays on alone (host_plays_on); a guest gets a meeting frame and hash from net_come_back, runs
 * the frames it missed, checks the hash and plays on. Every path past the replayed frames closes
 * the network, finishes any new recording, writes the state file and closes the world.
 */
#include "come_back_game.h"

#include <chrono>
#include <cinttypes>
#include <cstring>

#include "platform/command_line.h"
#include "platform/continue_game.h"
#include "platform/game_frame.h"
#include "platform/net/net_session.h"
#include "platform/net/order_history.h"
#include "platform/net/rejoin_rules.h"
#include "platform/replay/replay.h"
#include "sim/computer_levels.h"
#include "sim/state_hash.h"
#include "state_diff.h"
#include "world/world.h"

namespace {

// Services the network one step at a time until the next frame's orders are in. It returns false
// as soon as the session is out of step, which run_headless_game treats as a stop.
bool wait_for_orders() {
    while (!next_frame_ready()) {
        if (net_status().out_of_step) return false;
        net_service(1);
    }
    return true;
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The host's recording, caught up to frame `held`: it takes its game back
// and waits for its guest, or, when it cannot, plays on alone with the
// computer commanding empire 1, as after a guest that never came back.
int host_plays_on(const ReplaySession& recorded, uint32_t held, int64_t first_seed, HeadlessOptions options,
                  const char* program, FILE* out) {
    options.main_loop_passes = true;
    options.frames_before = int64_t(held);
    // options.frames counts the whole game, so the frames already replayed are taken off, clamped
    // at 0. For example, frames 3000 and held 1200 leave 1800 to run, and trace lines count on
    // from 1200.
    options.frames = options.frames > int64_t(held) ? options.frames - int64_t(held) : 0;
    if (net_host_come_back(recorded, held, first_seed, program)) {
        options.network_role = "host";
        options.input_delay = net_input_delay();
        options.wait_for_next_frame = wait_for_orders;
    } else {
        std::fprintf(stderr, "%s: playing on alone after frame %" PRIu32 "; the computer plays empire 1\n", program,
                     held);
        // Alone there is no order exchange: this side commands empire 0 with no computer level,
        // and the computer takes empire 1 at the level the recording holds.
        set_order_exchange(nullptr);
        local_empire = 0;
        computer_level[EMPIRE_PLAYER] = LEVEL_NONE;
        computer_level[EMPIRE_COMPUTER] = recorded.computer_level[EMPIRE_COMPUTER];
    }
    const HeadlessResult result = run_headless_game(options);
    std::fputs(headless_summary(options, result).c_str(), out);
    // The exit status is 1 only when the session went out of step; a host that played on alone
    // ends with 0.
    return net_status().out_of_step ? 1 : 0;
}

}  // namespace

bool recording_comes_back(const char* path) {
    char error[256];
    if (!load_replay_file(path, error, sizeof error)) return false;
    const ReplayStatus& s = replay_status();
    // Only network recordings, a guest's or a host's, that keep a way back qualify; a solo
    // recording gives false here.
    const bool back = (s.session.kind == REPLAY_NETWORK_GUEST || s.session.kind == REPLAY_NETWORK_HOST) &&
                      s.session.way_back.kind != REPLAY_WAY_BACK_NONE;
    // The file was loaded only to be inspected, so playing is stopped before the caller loads it
    // again.
    stop_replay_playing();
    return back;
}

int come_back_headless(const char* path, HeadlessOptions options, const char* record_path, const char* program,
                       FILE* out) {
    char error[256];
    if (!load_replay_file(path, error, sizeof error)) {
        std::fprintf(stderr, "%s: cannot continue %s: %s\n", program, path, error);
        return 1;
    }
    const ReplayStatus status = replay_status();
    const char* why = nullptr;
    // The checks run in this order, and the first that applies gives the message.
    if (std::strcmp(status.game_version, keldmark_version()) != 0) why = "it was recorded by another version of the game";
    else if (status.finished_file) why = "its game ended on this side: only a game cut short comes back";
    else if (status.session.way_back.kind == REPLAY_WAY_BACK_NONE)
        why = "it keeps no way back into its network game";
    if (why != nullptr) {
        std::fprintf(stderr, "%s: cannot continue %s: %s\n", program, path, why);
        stop_replay_playing();
        return 1;
    }
    // The new file holds the whole game, as the host's does.
    if (record_path != nullptr &&
        !start_replay_recording(record_path, false, status.start_time, program, status.session)) {
        stop_replay_playing();
        return 1;
    }
    start_replay_playing();
    // Opened after start_replay_playing, so open_headless_world adopts the recording's levels.
    open_headless_world(0);
    local_empire = status.session.local_empire;
    set_replay_fast(true);
    // The recorded frames, each one's orders kept as the network game keeps them.
    order_history_reset();
    const int64_t start = now_ns();
    int64_t passes = 0;
    uint32_t frames = 0;
    // passes counts every pass of the loop, while frames counts only the passes that ran a game
    // frame; each of those frames' orders is stored under its 1-based frame number. Trace lines
    // here are numbered by pass.
    while (replay_matches() && replay_begin_frame()) {
        if (run_unseen_pass()) order_history_add(++frames, last_frame_orders());
        ++passes;
        if (options.trace_every > 0 && passes % options.trace_every == 0)
            std::fprintf(out, "trace %" PRId64 " 0x%016" PRIx64 "\n", passes, game_state_hash());
    }
    const bool matched = replay_matches();
    const int64_t first_seed = replay_status().first_seed;
    play_on_live();
    // The status stays 1 unless a path that plays on live sets it.
    int status_code = 1;
    uint32_t join = 0;
    uint64_t join_hash = 0;
    if (!matched) {
        std::fprintf(stderr, "%s: cannot continue %s: this game does not play it the same way\n", program, path);
    } else if (status.session.kind == REPLAY_NETWORK_HOST) {
        // The host is held at the last replayed frame and rejoins from there.
        status_code = host_plays_on(status.session, frames, first_seed, options, program, out);
    } else if (net_come_back(status.session.way_back, frames, program, &join, &join_hash)) {
        // The frames missed, without a pause, then the hashes at the meeting frame.
        play_missed_frames_after(frames);
        HeadlessOptions missed = options;
        // The missed frames run with no wait for orders. For example, frames 1200 and join 1350
        // give 150 frames run straight through; none run when join equals frames.
        missed.frames = int64_t(join - frames);
        missed.until_victory = false;
        missed.main_loop_passes = true;
        missed.frames_before = passes;
        missed.network_role = "guest";
        if (missed.frames > 0) run_headless_game(missed);
        // The order exchange is cleared before net_resume_game sets up live play.
        set_order_exchange(nullptr);
        const double caught_s = double(now_ns() - start) / 1e9;
        std::fprintf(stderr, "%s: caught up with %" PRIu32 " frames (%" PRIu32 " of them missed) in %.3f s\n",
                     program, join, join - frames, caught_s);
        // Both sides must have the same state at the meeting frame; otherwise this side reports
        // both hashes and does not resume, and the status stays 1.
        if (game_state_hash() != join_hash) {
            std::fprintf(stderr, "%s: came back out of step: at frame %" PRIu32 " the state hash is 0x%016" PRIx64
                         " here, 0x%016" PRIx64 " there\n", program, join, game_state_hash(), join_hash);
        } else {
            net_resume_game(join);
            options.main_loop_passes = true;
            options.frames_before = int64_t(join);
            // Reckoned from the meeting frame as the host's is: with --frames 3000 and join 1350,
            // 1650 frames remain.
            options.frames = options.frames > int64_t(join) ? options.frames - int64_t(join) : 0;
            options.network_role = "guest";
            options.input_delay = net_input_delay();
            options.wait_for_next_frame = wait_for_orders;
            const HeadlessResult result = run_headless_game(options);
            std::fputs(headless_summary(options, result).c_str(), out);
            status_code = net_status().out_of_step ? 1 : 0;
        }
    }
    // Reached on every outcome once the replay has run, even after a mismatch.
    net_close();
    if (record_path != nullptr) {
        uint64_t final_hash = 0;
        if (finish_replay_recording(&final_hash))
            std::fprintf(stderr, "%s: recorded %s, final state hash 0x%016" PRIx64 "\n", program, record_path,
                         final_hash);
    }
    // A failed state file turns the exit status to 1, even after a game that played on in step.
    if (write_state_out(uint32_t(options.frames_before + options.frames), program) != 0) status_code = 1;
    close_headless_world();
    stop_replay_playing();
    return status_code;
}
