#include "replay_game.h"

#include <chrono>
#include <cinttypes>
#include <cstring>

#include "headless_game.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/replay/replay.h"
#include "sim/state_hash.h"
#include "summary/game_figures.h"
#include "summary_files.h"

namespace {

bool still_matching() { return replay_matches(); }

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

}  // namespace

int write_game_summary(const char* path, const char* program) {
    char error[256];
    if (write_summary_file(path, game_figures(), error, sizeof error)) return 0;
    std::fprintf(stderr, "%s: cannot write the summary %s: %s\n", program, path, error);
    return 1;
}

int play_replay_headless(const char* path, const char* program, FILE* out, const char* summary_path) {
    char error[256];
    if (!load_replay_file(path, error, sizeof error)) {
        std::fprintf(stderr, "%s: cannot play the replay %s: %s\n", program, path, error);
        return 1;
    }
    if (std::strcmp(replay_status().game_version, KELDMARK_VERSION) != 0)
        std::fprintf(stderr, "%s: note: %s was recorded by keldmark %s, this is %s\n", program, path,
                     replay_status().game_version, KELDMARK_VERSION);
    start_replay_playing();
    open_headless_world(0);  // the seed comes from the replay
    int64_t game_frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (still_matching() && replay_begin_frame()) game_frames += run_main_loop_pass() ? 1 : 0;
    const auto stop = std::chrono::steady_clock::now();
    const bool matched = still_matching();
    const ReplayStatus s = replay_status();

    std::fprintf(out, "replay %s\n", path);
    std::fprintf(out, "recorded by keldmark %s%s\n", s.game_version,
                 s.finished_file ? "" : " (the recording was not finished: its last second is lost)");
    std::fprintf(out, "frames played %" PRIu32 " of %" PRIu32 ", game frames run %" PRId64 ", new games %d\n",
                 s.frames_played, s.frames, game_frames, scripted_platform.sounds_started);
    std::fprintf(out, "state hashes checked %" PRIu32 " of %" PRIu32 ", %s\n", s.hashes_checked, s.hashes,
                 matched ? "all matching" : "NOT matching");
    std::fprintf(out, "final state hash 0x%016" PRIx64 "\n", game_state_hash());
    close_headless_world();

    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::fprintf(stderr, "%s: %" PRIu32 " frames in %.3f s (%.0f frames/s)\n", program, s.frames_played, seconds,
                 seconds > 0 ? double(s.frames_played) / seconds : 0.0);
    if (!matched) report_mismatch(program, path);
    stop_replay_playing();
    const int summary_status = summary_path != nullptr ? write_game_summary(summary_path, program) : 0;
    return matched && summary_status == 0 ? 0 : 1;
}
