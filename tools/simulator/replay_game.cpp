/*
 * Runs recorded games without a window. A replay is loaded and the world opened with it playing;
 * then run_unseen_pass is driven while replay_begin_frame supplies frames and replay_matches
 * checks the recorded hashes. play_replay_headless plays a recording to its end and reports on it.
 * continue_game_headless replays a recording in fast mode and then hands over to run_headless_game
 * for live frames, optionally recording the whole game anew. Both write the state file before
 * close_headless_world, since write_state_out snapshots the state still in the world.
 */
#include "replay_game.h"

#include <chrono>
#include <cinttypes>
#include <cstring>

#include "headless_game.h"
#include "platform/continue_game.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/replay/replay.h"
#include "sim/state_hash.h"
#include "summary/game_figures.h"
#include "state_diff.h"
#include "summary_files.h"
#include "world/world.h"

namespace {

bool still_matching() { return replay_matches(); }

// Reports the earlier of the two ways a replay can part. When the first misfit (input the
// recording lacks) comes at or before the first hash mismatch, or there is no mismatch, it names
// the misfit; otherwise it prints the hash pair. Example: misfit 120 and mismatch 300 give the
// misfit line; misfit -1 gives the hash line.
void report_mismatch(const char* program, const char* path) {
    const ReplayStatus& s = replay_status();
    if (s.first_misfit >= 0 && (s.first_mismatch < 0 || s.first_misfit <= s.first_mismatch)) {
        std::fprintf(stderr,
                     "%s: the replay %s stops matching at frame %" PRId64
                     ": the game asked for keys or new games the recording does not hold\n",
                     program, path, s.first_misfit);
        return;
    }
    std::fprintf(stderr,
                 "%s: the replay %s stops matching at frame %" PRId64 ": state hash 0x%016" PRIx64
                 " where the recording has 0x%016" PRIx64 "\n",
                 program, path, s.first_mismatch, s.found_hash, s.expected_hash);
}

// Passes count from 1, so trace_every 100 prints after passes 100, 200 and so on; 0 or less prints
// nothing.
void trace_line(FILE* out, int64_t trace_every, int64_t pass) {
    if (trace_every > 0 && pass % trace_every == 0)
        std::fprintf(out, "trace %" PRId64 " 0x%016" PRIx64 "\n", pass, game_state_hash());
}

// Opens the world with the loaded replay playing from its start.
void open_loaded_replay() {
    start_replay_playing();
    open_headless_world(0);  // the seed comes from the replay
    // Opening the world reset the view to empire 0: a guest's recording is
    // seen from empire 1, whose keys (Backspace, 0) it recorded.
    local_empire = replay_status().session.local_empire;
}

}  // namespace

bool open_replay_headless(const char* path, const char* program) {
    char error[256];
    if (!load_replay_file(path, error, sizeof error)) {
        std::fprintf(stderr, "%s: cannot play the replay %s: %s\n", program, path, error);
        return false;
    }
    open_loaded_replay();
    return true;
}

int write_game_summary(const char* path, const char* program) {
    char error[256];
    if (write_summary_file(path, game_figures(), error, sizeof error)) return 0;
    std::fprintf(stderr, "%s: cannot write the summary %s: %s\n", program, path, error);
    return 1;
}

int play_replay_headless(const char* path, const char* program, FILE* out, int64_t trace_every,
                         const char* summary_path) {
    if (!open_replay_headless(path, program)) return 1;
    // A different game version is only a note: playing goes on, and any real divergence shows as a
    // hash mismatch.
    if (std::strcmp(replay_status().game_version, KELDMARK_VERSION) != 0)
        std::fprintf(stderr, "%s: note: %s was recorded by keldmark %s, this is %s\n", program, path,
                     replay_status().game_version, KELDMARK_VERSION);
    int64_t game_frames = 0;
    int64_t passes = 0;
    const auto start = std::chrono::steady_clock::now();
    // Stops at the first frame that no longer matches, or when the recording has no frame left.
    // game_frames counts only the passes in which run_unseen_pass reports that the rules ran, so
    // it can be below passes.
    while (still_matching() && replay_begin_frame()) {
        game_frames += run_unseen_pass() ? 1 : 0;
        trace_line(out, trace_every, ++passes);
    }
    const auto stop = std::chrono::steady_clock::now();
    const bool matched = still_matching();
    // Taken after the loop, so the figures printed below are those at the point where playing
    // stopped.
    const ReplayStatus s = replay_status();

    std::fprintf(out, "replay %s\n", path);
    std::fprintf(out, "recorded by keldmark %s%s\n", s.game_version,
                 s.finished_file ? "" : " (the recording was not finished: its last second is lost)");
    std::fprintf(out, "frames played %" PRIu32 " of %" PRIu32 ", game frames run %" PRId64 ", new games %d\n",
                 s.frames_played, s.frames, game_frames, scripted_platform.sounds_started);
    std::fprintf(out, "state hashes checked %" PRIu32 " of %" PRIu32 ", %s\n", s.hashes_checked, s.hashes,
                 matched ? "all matching" : "NOT matching");
    std::fprintf(out, "final state hash 0x%016" PRIx64 "\n", game_state_hash());
    // Written before close_headless_world, while the state after the last pass is still there;
    // passes is the frame number the file carries.
    const int state_status = write_state_out(uint32_t(passes), program);
    close_headless_world();

    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::fprintf(stderr, "%s: %" PRIu32 " frames in %.3f s (%.0f frames/s)\n", program, s.frames_played, seconds,
                 seconds > 0 ? double(s.frames_played) / seconds : 0.0);
    if (!matched) report_mismatch(program, path);
    stop_replay_playing();
    const int summary_status = summary_path != nullptr ? write_game_summary(summary_path, program) : 0;
    // 0 only when the replay matched to its end and the summary and the state file, where asked
    // for, were written.
    return matched && summary_status == 0 && state_status == 0 ? 0 : 1;
}

int continue_game_headless(const char* path, HeadlessOptions options, const char* record_path,
                           const char* summary_path, const char* program, FILE* out) {
    char error[256];
    if (!load_replay_file(path, error, sizeof error)) {
        std::fprintf(stderr, "%s: cannot continue %s: %s\n", program, path, error);
        return 1;
    }
    // The loaded replay is stopped before returning, as on every later failure path.
    if (const char* why = why_not_continuable()) {
        std::fprintf(stderr, "%s: cannot continue %s: %s\n", program, path, why);
        stop_replay_playing();
        return 1;
    }
    // The new file holds the whole game: it records from the first frame on.
    // At the recorded game's levels.
    ReplaySession session;
    // Only the two computer levels are taken from the recording; the rest of the session stays at
    // its defaults.
    session.computer_level[EMPIRE_PLAYER] = replay_status().session.computer_level[EMPIRE_PLAYER];
    session.computer_level[EMPIRE_COMPUTER] = replay_status().session.computer_level[EMPIRE_COMPUTER];
    // Recording starts before the world is opened, so the new file also holds the replayed frames,
    // with the loaded recording's start time.
    if (record_path != nullptr &&
        !start_replay_recording(record_path, false, replay_status().start_time, program, session)) {
        stop_replay_playing();
        return 1;
    }
    open_loaded_replay();
    const auto start = std::chrono::steady_clock::now();
    int64_t passes = 0;
    set_replay_fast(true);
    while (still_matching() && replay_begin_frame()) {
        run_unseen_pass();
        trace_line(out, options.trace_every, ++passes);
    }
    const auto caught_up = std::chrono::steady_clock::now();
    // A mismatch means this build plays the recording another way, so there is no game to
    // continue. The new recording is finished without asking for its hash, and the world and the
    // replay are closed.
    if (!still_matching()) {
        report_mismatch(program, path);
        std::fprintf(stderr, "%s: cannot continue %s: this game does not play it the same way\n", program, path);
        if (record_path != nullptr) finish_replay_recording(nullptr);
        close_headless_world();
        stop_replay_playing();
        return 1;
    }
    play_on_live();
    std::fprintf(out, "continued %s after %" PRId64 " frames\n", path, passes);
    options.main_loop_passes = true;
    // frames_before carries the replayed count into run_headless_game, so its frame numbering
    // continues from the recording's frames.
    options.frames_before = passes;
    const HeadlessResult result = run_headless_game(options);
    std::fputs(headless_summary(options, result).c_str(), out);
    int status = 0;
    if (record_path != nullptr) {
        uint64_t final_hash = 0;
        if (finish_replay_recording(&final_hash))
            std::fprintf(out, "recorded %s, final state hash 0x%016" PRIx64 "\n", record_path, final_hash);
        else status = 1;
    }
    // The state file names the total: replayed passes plus live frames, e.g. 500 + 1000 gives
    // frame 1500.
    if (write_state_out(uint32_t(passes + result.frames_run), program) != 0) status = 1;
    close_headless_world();
    if (summary_path != nullptr && write_game_summary(summary_path, program) != 0) status = 1;
    const double catch_up_s = std::chrono::duration<double>(caught_up - start).count();
    std::fprintf(stderr, "%s: caught up with %" PRId64 " frames in %.3f s (%.0f frames/s)\n", program, passes,
                 catch_up_s, catch_up_s > 0 ? double(passes) / catch_up_s : 0.0);
    return status;
}
