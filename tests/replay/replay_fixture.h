// Recording headless games into replay files and playing them back, for the
// replay tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headless_game.h"
#include "platform/continue_game.h"
#include "platform/replay/replay.h"
#include "sim/state_hash.h"

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Recorded {
    bool ok = false;
    uint64_t final_hash = 0;
    uint64_t frames = 0;
};

// Plays a headless game as the window's main loop does, recording it into
// path (nothing is recorded when path is empty).
inline Recorded record_headless_game(const std::string& path, HeadlessOptions options) {
    Recorded r;
    ReplaySession session;
    session.computer_level[0] = options.computer_level[0];
    session.computer_level[1] = options.computer_level[1];
    if (!path.empty() && !start_replay_recording(path.c_str(), false, options.seed, "replay test", session)) return r;
    options.main_loop_passes = true;
    open_headless_world(options.seed);
    set_headless_levels(options);
    r.frames = uint64_t(run_headless_game(options).frames_run);
    if (path.empty()) {
        r.final_hash = game_state_hash();
        r.ok = true;
    } else {
        r.ok = finish_replay_recording(&r.final_hash);
    }
    close_headless_world();
    return r;
}

struct Played {
    bool loaded = false;
    std::string error;
    ReplayStatus status{};
    uint64_t final_hash = 0;
};

// Plays the replay in bytes headless to its end. before_frame (if set) is
// called with the frame number (from 1) before each frame runs.
template <typename Hook>
Played play_back(const std::vector<uint8_t>& bytes, Hook before_frame) {
    Played p;
    char error[256] = "";
    p.loaded = load_replay_bytes(bytes.data(), bytes.size(), error, sizeof error);
    p.error = error;
    if (!p.loaded) return p;
    start_replay_playing();
    open_headless_world(0);
    while (replay_begin_frame()) {
        before_frame(replay_status().frames_played);
        run_unseen_pass();
    }
    p.status = replay_status();
    p.final_hash = game_state_hash();
    close_headless_world();
    stop_replay_playing();
    return p;
}

inline Played play_back(const std::vector<uint8_t>& bytes) {
    return play_back(bytes, [](uint32_t) {});
}
