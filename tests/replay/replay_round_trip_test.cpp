// Games recorded at the seam and played back: the same game to the last
// frame, every state hash matching; a game that parts ways is caught at the
// next hash; a run that is killed keeps its whole blocks; a recording that
// cannot be written says so once and the game goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/temp_folder.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/seam_tap.h"
#include "replay_fixture.h"
#include "world/world.h"

namespace {

struct GameCase {
    const char* name;
    int64_t seed;
    int64_t frames;
    bool random_player;
    bool busy_mouse;
    int64_t f1_every;
    uint8_t level_0 = LEVEL_NONE;
    uint8_t level_1 = LEVEL_NORMAL;
    bool defender = false;
};

const GameCase game_cases[] = {
    {"idle", 11, 700, false, false, 0},
    {"random_player", 12, 4000, true, false, 0},
    {"busy_mouse", 13, 4000, false, true, 0},
    {"f1_now_and_then", 14, 2500, false, false, 400},
    {"random_player_against_easy", 15, 4000, true, false, 0, LEVEL_NONE, LEVEL_EASY},
    {"defender_against_hard", 16, 4000, false, false, 0, LEVEL_NONE, LEVEL_HARD, true},
    {"hard_mirrored_against_easy", 17, 6000, false, false, 0, LEVEL_HARD, LEVEL_EASY},
};

HeadlessOptions options_for(const GameCase& c) {
    HeadlessOptions o;
    o.seed = c.seed;
    o.frames = c.frames;
    o.random_player = c.random_player;
    o.busy_mouse = c.busy_mouse;
    o.player_seed = uint64_t(c.seed);
    o.f1_every = c.f1_every;
    o.computer_level[0] = c.level_0;
    o.computer_level[1] = c.level_1;
    o.defender = c.defender;
    return o;
}

TEST(ReplayRoundTrip, EveryRecordedGamePlaysBackToTheSameEnd) {
    TempFolder folder;
    for (const GameCase& c : game_cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder.path() / (std::string(c.name) + ".kmreplay")).string();
        const Recorded unrecorded = record_headless_game("", options_for(c));
        const Recorded recorded = record_headless_game(path, options_for(c));
        ASSERT_TRUE(recorded.ok);
        // Recording leaves the game as it is.
        EXPECT_EQ(recorded.final_hash, unrecorded.final_hash);

        const Played played = play_back(read_bytes(path));
        ASSERT_TRUE(played.loaded) << played.error;
        EXPECT_TRUE(played.status.finished_file);
        EXPECT_EQ(played.status.frames, uint32_t(c.frames));
        EXPECT_EQ(played.status.frames_played, uint32_t(c.frames));
        const uint32_t blocks = uint32_t((c.frames + REPLAY_BLOCK_FRAMES - 1) / REPLAY_BLOCK_FRAMES);
        EXPECT_EQ(played.status.hashes, blocks);
        EXPECT_EQ(played.status.hashes_checked, blocks);
        EXPECT_EQ(played.status.first_mismatch, -1) << "found 0x" << std::hex << played.status.found_hash
                                                     << " where 0x" << played.status.expected_hash << " was recorded";
        EXPECT_EQ(played.status.first_misfit, -1);
        EXPECT_EQ(played.final_hash, recorded.final_hash);
        EXPECT_EQ(played.status.final_hash, recorded.final_hash);
        // The levels went into the header and came back from it.
        EXPECT_EQ(played.status.session.computer_level[0], c.level_0);
        EXPECT_EQ(played.status.session.computer_level[1], c.level_1);
    }
}

// A recording at one level played at another parts ways at the first hash:
// the levels are part of what is hashed, from the first frame.
TEST(ReplayRoundTrip, AnotherLevelIsCaughtAtTheFirstHash) {
    TempFolder folder;
    const std::string path = (folder.path() / "easy.kmreplay").string();
    HeadlessOptions o;
    o.seed = 22;
    o.frames = 300;
    o.computer_level[1] = LEVEL_EASY;
    ASSERT_TRUE(record_headless_game(path, o).ok);
    const std::vector<uint8_t> bytes = read_bytes(path);
    ASSERT_EQ(bytes[63], LEVEL_EASY);
    const Played same = play_back(bytes);
    ASSERT_TRUE(same.loaded) << same.error;
    EXPECT_EQ(same.status.first_mismatch, -1);
    for (uint8_t other : {uint8_t(LEVEL_NORMAL), uint8_t(LEVEL_HARD)}) {
        SCOPED_TRACE(int(other));
        std::vector<uint8_t> changed = bytes;
        changed[63] = other;
        const uint32_t crc = replay_crc32(changed.data(), 188);
        for (int i = 0; i < 4; ++i) changed[188 + i] = uint8_t(crc >> (8 * i));
        const Played played = play_back(changed);
        ASSERT_TRUE(played.loaded) << played.error;
        EXPECT_EQ(played.status.first_mismatch, 60);
    }
}

// A ten-minute game at 60 frames a second with the mouse moving in every
// frame stays far below 256 KiB.
TEST(ReplayRoundTrip, TenMinutesOfBusyMouseStaySmall) {
    TempFolder folder;
    const std::string path = (folder.path() / "ten.kmreplay").string();
    HeadlessOptions o;
    o.seed = 5;
    o.frames = 36000;
    o.busy_mouse = true;
    ASSERT_TRUE(record_headless_game(path, o).ok);
    const size_t size = read_bytes(path).size();
    EXPECT_LT(size, 160u * 1024) << "ten minutes of busy mouse take " << size << " bytes";
}

// Whatever makes the game part ways is caught at the next recorded hash, and
// named by that frame.
TEST(ReplayRoundTrip, AGameThatPartsWaysIsCaughtAtTheNextHash) {
    TempFolder folder;
    const std::string path = (folder.path() / "game.kmreplay").string();
    HeadlessOptions o;
    o.seed = 21;
    o.frames = 600;
    o.random_player = true;
    ASSERT_TRUE(record_headless_game(path, o).ok);
    const std::vector<uint8_t> bytes = read_bytes(path);
    struct Change {
        uint32_t frame;
        int64_t caught_at;
    };
    for (const Change change : {Change{1, 60}, Change{100, 120}, Change{120, 120}, Change{121, 180}, Change{599, 600}}) {
        SCOPED_TRACE(change.frame);
        const Played played = play_back(bytes, [&](uint32_t frame) {
            if (frame == change.frame) units[40].hp -= 1.0f;
        });
        ASSERT_TRUE(played.loaded);
        EXPECT_EQ(played.status.first_mismatch, change.caught_at);
    }
}

// The recorder writes a whole block every 60 frames and flushes it: a run
// killed after 150 frames leaves 120 frames that play back.
TEST(ReplayRoundTrip, AKilledRunKeepsItsWholeBlocks) {
    TempFolder folder;
    const std::string path = (folder.path() / "killed.kmreplay").string();
    HeadlessOptions o;
    o.seed = 31;
    o.frames = 150;
    o.random_player = true;
    o.main_loop_passes = true;
    ASSERT_TRUE(start_replay_recording(path.c_str(), false, o.seed, "replay test"));
    open_headless_world(o.seed);
    run_headless_game(o);
    const std::vector<uint8_t> cut = read_bytes(path);  // as a killed run leaves it
    finish_replay_recording(nullptr);
    close_headless_world();

    const Played played = play_back(cut);
    ASSERT_TRUE(played.loaded) << played.error;
    EXPECT_FALSE(played.status.finished_file);
    EXPECT_EQ(played.status.frames, 120u);
    EXPECT_EQ(played.status.hashes_checked, 2u);
    EXPECT_TRUE(played.status.first_mismatch < 0 && played.status.first_misfit < 0);
}

struct WriteFailure {
    const char* name;
    std::string path;
    rlim_t file_size_limit;  // RLIM_INFINITY: none
};

// One line on stderr, whenever the writing fails, and the game plays on.
TEST(ReplayRoundTrip, AFailureToWriteIsToldOnceAndTheGameGoesOn) {
    TempFolder folder;
    const WriteFailure cases[] = {
        {"no such folder", (folder.path() / "none" / "x.kmreplay").string(), RLIM_INFINITY},
        {"full disk", "/dev/full", RLIM_INFINITY},
        {"file size limit mid-way", (folder.path() / "limited.kmreplay").string(), 3000},
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.name);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = c.file_size_limit;
        setrlimit(RLIMIT_FSIZE, &limited);

        HeadlessOptions o;
        o.seed = 41;
        o.frames = 2000;
        o.random_player = true;
        o.main_loop_passes = true;
        testing::internal::CaptureStderr();
        start_replay_recording(c.path.c_str(), false, o.seed, "keldmark");
        open_headless_world(o.seed);
        const HeadlessResult result = run_headless_game(o);
        const bool finished = finish_replay_recording(nullptr);
        close_headless_world();
        const std::string err = testing::internal::GetCapturedStderr();

        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, old_handler);
        EXPECT_EQ(result.frames_run, 2000);
        EXPECT_FALSE(finished);
        EXPECT_FALSE(replay_recording());
        size_t lines = 0;
        for (char ch : err) lines += ch == '\n';
        EXPECT_EQ(lines, 1u) << err;
        EXPECT_NE(err.find("keldmark: cannot record the replay " + c.path), std::string::npos) << err;
        EXPECT_NE(err.find("the game goes on without recording"), std::string::npos) << err;
    }
    // The file cut by the size limit still plays back what it holds.
    const Played played = play_back(read_bytes(cases[2].path));
    ASSERT_TRUE(played.loaded) << played.error;
    EXPECT_GT(played.status.frames, 0u);
    EXPECT_TRUE(played.status.first_mismatch < 0 && played.status.first_misfit < 0);
}

// One frame at each limit of the recorder, recorded at the seam and played
// back: the most new games in one frame, then a new game in the next frame
// (stored as the change from the last seed of the frame before), the most
// key changes in one frame, and a key that flips at the last key test
// counted in a frame.
TEST(ReplayRoundTrip, TheLimitsOfOneFrameAreRecordedAndPlayedBack) {
    TempFolder folder;
    const std::string path = (folder.path() / "limits.kmreplay").string();
    auto seed_of = [](int i) { return int64_t(1700000000) + int64_t(i) * 7919 - (int64_t(i % 3) << 36); };
    constexpr int KEY = 65;
    // What each frame asks of the seam, and the answers live (recording)
    // or recorded (playing).
    auto run_frames = [&](bool recording, std::vector<int64_t>* seeds, std::vector<bool>* answers) {
        replay_begin_frame();
        for (int i = 0; i < REPLAY_MAX_SEEDS; ++i) seeds->push_back(tap_calendar_seconds(seed_of(i)));
        replay_begin_frame();
        seeds->push_back(tap_calendar_seconds(seed_of(REPLAY_MAX_SEEDS)));
        replay_begin_frame();
        for (int k = 0; k < REPLAY_MAX_ANSWERS; ++k) answers->push_back(tap_key_held(k, recording));
        replay_begin_frame();
        for (int call = 0; call <= REPLAY_MAX_CALL; ++call)
            answers->push_back(tap_key_held(KEY, recording && call == REPLAY_MAX_CALL));
    };

    open_headless_world(3);
    std::vector<int64_t> live_seeds;
    std::vector<bool> live_answers;
    ASSERT_TRUE(start_replay_recording(path.c_str(), false, 3, "replay test"));
    run_frames(true, &live_seeds, &live_answers);
    ASSERT_TRUE(finish_replay_recording(nullptr)) << "the recording stopped at one of the limits";

    const std::vector<uint8_t> bytes = read_bytes(path);
    char error[256] = "";
    ASSERT_TRUE(load_replay_bytes(bytes.data(), bytes.size(), error, sizeof error)) << error;
    start_replay_playing();
    std::vector<int64_t> seeds;
    std::vector<bool> answers;
    run_frames(false, &seeds, &answers);
    EXPECT_FALSE(replay_begin_frame()) << "the replay holds four frames";
    EXPECT_EQ(replay_status().first_misfit, -1);
    EXPECT_EQ(replay_status().first_mismatch, -1);
    stop_replay_playing();
    close_headless_world();

    EXPECT_EQ(seeds, live_seeds);
    EXPECT_EQ(answers, live_answers);
    ASSERT_EQ(answers.size(), size_t(REPLAY_MAX_ANSWERS + REPLAY_MAX_CALL + 1));
    EXPECT_TRUE(answers.back()) << "the flip at the last call counted";
    EXPECT_FALSE(answers[answers.size() - 2]);
}

}  // namespace
