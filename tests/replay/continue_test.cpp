// Continuing a recorded game: a recording cut short anywhere (a kill, a
// crash) continues from its last whole block to exactly the state the
// uninterrupted game had there; the continued run's file holds the whole
// game; recordings that cannot be continued are refused with their reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/temp_folder.h"
#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/replay/replay_format.h"
#include "replay_fixture.h"
#include "sim/gold_and_victory.h"
#include "world/world.h"

namespace {

struct Game {
    std::vector<uint8_t> bytes;           // the whole recording, finished
    std::vector<uint64_t> hash_after;     // the state hash after each frame (index 0: frame 1)
    std::vector<bool> fighting_after;     // a fight going on after each frame
    std::vector<bool> button_held_after;  // a mouse button held in each frame's input
};

// A unit of either empire in reach of the enemy it attacks.
bool fight_going_on() {
    for (int k = 0; k < unit_count; ++k) {
        const Unit& u = units[k];
        if (u.active != 1 || u.dead != 0 || u.order != ORDER_ATTACK || u.empire > 1) continue;
        const Unit& t = units[u.target_unit];
        if (std::abs(u.map_x - t.map_x) + std::abs(u.map_y - t.map_y) < 3) return true;
    }
    return false;
}

Game* noted = nullptr;

void note_state(int64_t) {
    noted->hash_after.push_back(game_state_hash());
    noted->fighting_after.push_back(fight_going_on());
    noted->button_held_after.push_back(mouse_buttons[MOUSE_LEFT] || mouse_buttons[MOUSE_RIGHT]);
}

bool anything_held() {
    for (uint8_t k : key_down)
        if (k != 0) return true;
    return mouse_buttons[0] || mouse_buttons[1] || mouse_buttons[2];
}

// Records a game and notes the state after each of its frames.
Game record_game(const TempFolder& folder, HeadlessOptions options) {
    Game g;
    const std::string path = (folder.path() / "whole.kmreplay").string();
    EXPECT_TRUE(start_replay_recording(path.c_str(), false, options.seed, "continue test"));
    open_headless_world(options.seed);
    options.main_loop_passes = true;
    noted = &g;
    options.after_frame = note_state;
    run_headless_game(options);
    noted = nullptr;
    EXPECT_TRUE(finish_replay_recording(nullptr));
    close_headless_world();
    g.bytes = read_bytes(path);
    return g;
}

// The file a run killed after `bytes_written` bytes leaves: its header as
// written at the start (unfinished), then what reached the disk.
std::vector<uint8_t> killed_after(const std::vector<uint8_t>& whole, size_t bytes_written) {
    ReplayHeader header;
    EXPECT_EQ(decode_replay_header(whole.data(), whole.size(), header), nullptr);
    header.flags = 0;
    header.frames = header.blocks = 0;
    header.body_bytes = 0;
    header.body_crc = 0;
    std::vector<uint8_t> cut(REPLAY_HEADER_BYTES);
    encode_replay_header(header, cut.data());
    cut.insert(cut.end(), whole.begin() + REPLAY_HEADER_BYTES, whole.begin() + bytes_written);
    return cut;
}

// Where the block holding `frame` (from 1) starts and ends in the file.
struct BlockSpan {
    size_t start, end;
};
BlockSpan block_of(const std::vector<uint8_t>& whole, uint32_t frame) {
    size_t at = REPLAY_HEADER_BYTES;
    uint32_t frames = 0;
    for (;;) {
        ReplayBlockHead head;
        EXPECT_EQ(decode_replay_block_head(whole.data() + at, head), nullptr);
        const size_t end = at + REPLAY_BLOCK_HEAD_BYTES + head.payload_bytes;
        if (frames + head.frames >= frame) return {at, end};
        frames += head.frames;
        at = end;
    }
}

struct Continued {
    bool caught_up = false;
    uint32_t frames_caught_up = 0;
    uint64_t hash_when_caught_up = 0;
    uint64_t final_hash = 0;
    std::vector<uint8_t> new_file;
};

// Continues the recording in `bytes`, then plays `more` frames with a random
// player, recording the whole game.
Continued continue_game(const TempFolder& folder, const std::vector<uint8_t>& bytes, int64_t more) {
    Continued c;
    char error[256] = "";
    if (!load_replay_bytes(bytes.data(), bytes.size(), error, sizeof error)) {
        ADD_FAILURE() << error;
        return c;
    }
    EXPECT_EQ(why_not_continuable(), nullptr);
    const std::string path = (folder.path() / "continued.kmreplay").string();
    EXPECT_TRUE(start_replay_recording(path.c_str(), false, 1, "continue test"));
    start_replay_playing();
    open_headless_world(0);
    c.caught_up = catch_up_replay(nullptr);
    c.frames_caught_up = replay_status().frames_played;
    c.hash_when_caught_up = game_state_hash();
    play_on_live();
    HeadlessOptions options;
    options.frames = more;
    options.random_player = true;
    options.player_seed = 99;
    options.main_loop_passes = true;
    run_headless_game(options);
    EXPECT_TRUE(finish_replay_recording(&c.final_hash));
    close_headless_world();
    c.new_file = read_bytes(path);
    return c;
}

HeadlessOptions busy_game(int64_t seed, int64_t frames) {
    HeadlessOptions o;
    o.seed = seed;
    o.frames = frames;
    o.busy_mouse = true;
    o.player_seed = uint64_t(seed);
    return o;
}

TEST(ContinueGame, ARecordingCutAnywhereContinuesFromItsLastWholeBlock) {
    TempFolder folder;
    // The computer hunts down the idle player's leader in this game.
    HeadlessOptions options;
    options.seed = 46;
    options.frames = 20000;
    options.until_victory = true;
    const Game game = record_game(folder, options);
    // A fight going on at the end of a block, to cut there.
    uint32_t fight_block_end = 0;
    for (uint32_t f = REPLAY_BLOCK_FRAMES; f <= game.fighting_after.size() && fight_block_end == 0;
         f += REPLAY_BLOCK_FRAMES)
        if (game.fighting_after[f - 1]) fight_block_end = f;
    int fighting = 0;
    for (bool b : game.fighting_after) fighting += b;
    ASSERT_NE(fight_block_end, 0u) << "expected a fight going on at the end of a block; frames with a fight: "
                                   << fighting << " of " << game.fighting_after.size();

    struct Cut {
        const char* name;
        uint32_t frame;       // killed while this frame was being recorded
        bool inside_block;    // the block holding it was partly written
    };
    const Cut cuts[] = {
        {"inside the second block", 100, true},
        {"one frame into a block", 121, true},
        {"right at a block's end", 180, false},
        {"during a fight", fight_block_end, false},
        {"near the end", uint32_t(game.hash_after.size()) - 10, true},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const BlockSpan block = block_of(game.bytes, cut.frame);
        const size_t written = cut.inside_block ? (block.start + block.end) / 2 : block.end;
        const uint32_t whole_frames = cut.inside_block ? (cut.frame - 1) / REPLAY_BLOCK_FRAMES * REPLAY_BLOCK_FRAMES
                                                       : cut.frame;
        const Continued c = continue_game(folder, killed_after(game.bytes, written), 300);
        ASSERT_TRUE(c.caught_up);
        EXPECT_EQ(c.frames_caught_up, whole_frames);
        EXPECT_EQ(c.hash_when_caught_up, game.hash_after[whole_frames - 1])
            << "continued to another state than the uninterrupted game had after frame " << whole_frames;

        // The new file alone holds the whole game, old part and new.
        const Played played = play_back(c.new_file);
        ASSERT_TRUE(played.loaded) << played.error;
        EXPECT_EQ(played.status.frames, whole_frames + 300);
        EXPECT_EQ(played.status.hashes_checked, played.status.hashes);
        EXPECT_LT(played.status.first_mismatch, 0);
        EXPECT_LT(played.status.first_misfit, 0);
        EXPECT_EQ(played.final_hash, c.final_hash);
    }
}

// A new game (F1) in the frame before the cut: the continued game starts
// from that new game, with the seed the recording holds.
TEST(ContinueGame, ACutRightAfterANewGameContinuesTheNewGame) {
    TempFolder folder;
    HeadlessOptions options;
    options.seed = 31;
    options.frames = 400;
    options.f1_every = 120;  // F1 held in frames 120, 240, 360
    const Game game = record_game(folder, options);
    const BlockSpan block = block_of(game.bytes, 240);
    const Continued c = continue_game(folder, killed_after(game.bytes, block.end), 60);
    ASSERT_TRUE(c.caught_up);
    EXPECT_EQ(c.frames_caught_up, 240u);
    EXPECT_EQ(c.hash_when_caught_up, game.hash_after[239]);
    const Played played = play_back(c.new_file);
    EXPECT_EQ(played.status.hashes_checked, played.status.hashes);
    EXPECT_EQ(played.final_hash, c.final_hash);
}

TEST(ContinueGame, RecordingsThatCannotBeContinuedSayWhy) {
    TempFolder folder;
    const Game game = record_game(folder, busy_game(41, 200));
    auto edited_header = [&](void (*edit)(ReplayHeader&)) {
        std::vector<uint8_t> bytes = game.bytes;
        ReplayHeader header;
        EXPECT_EQ(decode_replay_header(bytes.data(), bytes.size(), header), nullptr);
        edit(header);
        encode_replay_header(header, bytes.data());
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;   // of why_not_continuable, or of loading
        bool loads;
    };
    std::vector<uint8_t> damaged = game.bytes;
    damaged[REPLAY_HEADER_BYTES + REPLAY_BLOCK_HEAD_BYTES + 2] ^= 0x40;
    std::vector<uint8_t> damaged_killed = killed_after(game.bytes, game.bytes.size());
    damaged_killed[REPLAY_HEADER_BYTES + REPLAY_BLOCK_HEAD_BYTES + 2] ^= 0x40;
    const Case cases[] = {
        {"another version of the game",
         edited_header([](ReplayHeader& h) { std::strcpy(h.game_version, "0.9"); }),
         "recorded by keldmark 0.9", true},
        {"the guest's side of a network game", edited_header([](ReplayHeader& h) {
             h.session = REPLAY_NETWORK_GUEST;
             h.local_empire = 1;
         }),
         "the guest's side", true},
        {"a watched game", edited_header([](ReplayHeader& h) { h.session = REPLAY_WATCHED; }), "it was watched, not played",
         true},
        {"a game of the computer against itself",
         edited_header([](ReplayHeader& h) { h.computer_level[EMPIRE_PLAYER] = LEVEL_NORMAL; }),
         "the computer played empire 0", true},
        {"damaged before its end", damaged, "checksum", false},
        {"killed, and damaged before its end", damaged_killed, "checksum", false},
        {"no replay at all", std::vector<uint8_t>(100, 'x'), "not a Keldmark replay", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char error[256] = "";
        const bool loaded = load_replay_bytes(c.bytes.data(), c.bytes.size(), error, sizeof error);
        EXPECT_EQ(loaded, c.loads) << error;
        const std::string why = loaded ? (why_not_continuable() ? why_not_continuable() : "") : error;
        EXPECT_NE(why.find(c.reason), std::string::npos) << "expected '" << c.reason << "', got '" << why << "'";
        stop_replay_playing();
    }
    // The host's side of a network game goes on alone, and a game at any
    // level goes on at it.
    const std::vector<uint8_t> host = edited_header([](ReplayHeader& h) { h.session = REPLAY_NETWORK_HOST; });
    char error[256] = "";
    ASSERT_TRUE(load_replay_bytes(host.data(), host.size(), error, sizeof error)) << error;
    EXPECT_EQ(why_not_continuable(), nullptr);
    stop_replay_playing();
    const std::vector<uint8_t> hard = edited_header([](ReplayHeader& h) { h.computer_level[1] = LEVEL_HARD; });
    ASSERT_TRUE(load_replay_bytes(hard.data(), hard.size(), error, sizeof error)) << error;
    EXPECT_EQ(why_not_continuable(), nullptr);
    EXPECT_EQ(replay_status().session.computer_level[1], LEVEL_HARD);
    stop_replay_playing();
}

// --continue without a file: the newest recording of this version whose game
// was not won; a won game and a file of another version are passed over.
TEST(ContinueGame, TheNewestUnfinishedGameIsChosen) {
    TempFolder folder;
    const std::string state = folder.path().string();
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string saved_text = saved ? saved : "";
    setenv("XDG_STATE_HOME", state.c_str(), 1);

    const Game game = record_game(folder, busy_game(51, 130));
    std::vector<uint8_t> won = game.bytes;
    {
        ReplayHeader header;
        ASSERT_EQ(decode_replay_header(won.data(), won.size(), header), nullptr);
        header.flags |= REPLAY_FLAG_GAME_OVER;
        encode_replay_header(header, won.data());
    }
    std::vector<uint8_t> foreign = game.bytes;
    {
        ReplayHeader header;
        ASSERT_EQ(decode_replay_header(foreign.data(), foreign.size(), header), nullptr);
        std::strcpy(header.game_version, "0.9");
        encode_replay_header(header, foreign.data());
    }
    const std::string folder_path = state + "/keldmark/replays/";
    char path[4096];
    char error[1024];
    EXPECT_FALSE(newest_game_to_continue(path, sizeof path, error, sizeof error));
    EXPECT_NE(std::string(error).find("no game recorded"), std::string::npos) << error;

    // Written oldest first; each a little later than the one before.
    const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
        {"2026-01-01_10-00-00.kmreplay", &game.bytes}, {"2026-01-01_11-00-00.kmreplay", &game.bytes},
        {"2026-01-01_12-00-00.kmreplay", &won}, {"2026-01-01_13-00-00.kmreplay", &foreign}};
    int64_t when = 1700000000;
    for (const auto& [name, bytes] : files) {
        const std::string file = folder.write(std::string("keldmark/replays/") + name, *bytes);
        const timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
        when += 60;
    }
    ASSERT_TRUE(newest_game_to_continue(path, sizeof path, error, sizeof error)) << error;
    EXPECT_EQ(std::string(path), folder_path + "2026-01-01_11-00-00.kmreplay");

    // With only the won game and the foreign one left, nothing is.
    std::remove((folder_path + "2026-01-01_10-00-00.kmreplay").c_str());
    std::remove((folder_path + "2026-01-01_11-00-00.kmreplay").c_str());
    EXPECT_FALSE(newest_game_to_continue(path, sizeof path, error, sizeof error));
    EXPECT_NE(std::string(error).find("no game of this version left unfinished"), std::string::npos) << error;

    // Unfinished games that are a guest's side: nothing to continue, and
    // the line says why, naming the newest.
    std::vector<uint8_t> guest = game.bytes;
    {
        ReplayHeader header;
        ASSERT_EQ(decode_replay_header(guest.data(), guest.size(), header), nullptr);
        header.session = REPLAY_NETWORK_GUEST;
        header.local_empire = 1;
        encode_replay_header(header, guest.data());
    }
    for (const char* name : {"2026-01-01_14-00-00.kmreplay", "2026-01-01_15-00-00.kmreplay"}) {
        const std::string file = folder.write(std::string("keldmark/replays/") + name, guest);
        const timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
        when += 60;
        EXPECT_FALSE(newest_game_to_continue(path, sizeof path, error, sizeof error));
    }
    EXPECT_EQ(std::string(error), "the 2 unfinished games in " + state +
                                      "/keldmark/replays are the guest's side of a network game (the newest: "
                                      "2026-01-01_15-00-00.kmreplay); only the host's side goes on alone");

    // A guest's side cut short that keeps its way back (the host's address,
    // or the meeting server and invite code) comes back into its game: it
    // is the one to continue. Closed properly, it is passed over as before.
    const auto guest_with_way = [&](bool finished, uint8_t kind) {
        std::vector<uint8_t> bytes = guest;
        ReplayHeader header;
        EXPECT_EQ(decode_replay_header(bytes.data(), bytes.size(), header), nullptr);
        header.flags = finished ? (header.flags | REPLAY_FLAG_FINISHED) : (header.flags & ~REPLAY_FLAG_FINISHED);
        header.way_back.kind = kind;
        header.way_back.port = 7455;
        header.way_back.secret = 99;
        std::snprintf(header.way_back.address, sizeof header.way_back.address, "127.0.0.1");
        if (kind == REPLAY_WAY_BACK_MEETING) std::snprintf(header.way_back.code, sizeof header.way_back.code, "K7M2QX");
        encode_replay_header(header, bytes.data());
        return bytes;
    };
    const struct {
        const char* name;
        bool finished;
        uint8_t kind;
        bool chosen;
    } ways[] = {
        {"2026-01-01_16-00-00.kmreplay", true, REPLAY_WAY_BACK_ADDRESS, false},
        {"2026-01-01_17-00-00.kmreplay", false, REPLAY_WAY_BACK_MEETING, true},
        {"2026-01-01_18-00-00.kmreplay", false, REPLAY_WAY_BACK_ADDRESS, true},
    };
    for (const auto& way : ways) {
        const std::string file =
            folder.write(std::string("keldmark/replays/") + way.name, guest_with_way(way.finished, way.kind));
        const timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
        when += 60;
        EXPECT_EQ(newest_game_to_continue(path, sizeof path, error, sizeof error), way.chosen) << way.name;
        if (way.chosen) {
            EXPECT_EQ(std::string(path), folder_path + way.name);
        }
    }

    if (saved) setenv("XDG_STATE_HOME", saved_text.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

// The recorder marks a finished recording whose game was won.
TEST(ContinueGame, AWonGameIsMarkedOver) {
    TempFolder folder;
    HeadlessOptions options;
    options.seed = 46;  // an idle player loses this game to the computer
    options.frames = 20000;
    options.until_victory = true;
    const std::string path = (folder.path() / "won.kmreplay").string();
    const Recorded recorded = record_headless_game(path, options);
    ASSERT_TRUE(recorded.ok);
    char error[256];
    ASSERT_TRUE(load_replay_file(path.c_str(), error, sizeof error)) << error;
    EXPECT_TRUE(replay_status().game_over);
    stop_replay_playing();

    options.until_victory = false;
    options.frames = 100;
    ASSERT_TRUE(record_headless_game(path, options).ok);
    ASSERT_TRUE(load_replay_file(path.c_str(), error, sizeof error)) << error;
    EXPECT_FALSE(replay_status().game_over);
    stop_replay_playing();
}

// Recordings changed at the same moment (copied, or unpacked from an
// archive): the newest unfinished game is still the one whose run began
// last, as its name tells, in whatever order the folder lists them.
TEST(ContinueGame, OfRecordingsChangedAtOneTimeTheNewestByNameIsChosen) {
    TempFolder folder;
    const std::string state = folder.path().string();
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string saved_text = saved ? saved : "";
    setenv("XDG_STATE_HOME", state.c_str(), 1);

    const Game game = record_game(folder, busy_game(53, 130));
    std::vector<uint8_t> won = game.bytes;
    {
        ReplayHeader header;
        ASSERT_EQ(decode_replay_header(won.data(), won.size(), header), nullptr);
        header.flags |= REPLAY_FLAG_GAME_OVER;
        encode_replay_header(header, won.data());
    }
    // Two runs in one second are named TIME and TIME-2, and so on.
    const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
        {"2026-01-01_09-59-59", &game.bytes}, {"2026-01-01_10-00-00", &game.bytes},
        {"2026-01-01_10-00-00-2", &game.bytes}, {"2026-01-01_10-00-00-9", &game.bytes},
        {"2026-01-01_10-00-00-10", &won},      {"2025-12-31_23-00-00", &game.bytes}};
    const std::string folder_path = state + "/keldmark/replays/";
    for (const auto& [name, bytes] : files) {
        const std::string file = folder.write(std::string("keldmark/replays/") + name + ".kmreplay", *bytes);
        const timespec times[2] = {{1700000000, 5}, {1700000000, 5}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    // Each chosen in turn as the newer ones go.
    const char* expected[] = {"2026-01-01_10-00-00-9", "2026-01-01_10-00-00-2", "2026-01-01_10-00-00",
                              "2026-01-01_09-59-59", "2025-12-31_23-00-00"};
    for (const char* name : expected) {
        char path[4096];
        char error[256];
        ASSERT_TRUE(newest_game_to_continue(path, sizeof path, error, sizeof error)) << error;
        EXPECT_EQ(std::string(path), folder_path + name + ".kmreplay");
        std::remove(path);
    }

    if (saved) setenv("XDG_STATE_HOME", saved_text.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

// A recording that ends with a mouse button held (the run was killed while
// the person held it): the game taken over starts with nothing held, and
// its first frame orders nothing.
TEST(ContinueGame, AButtonHeldAtTheEndOfTheRecordingIsNotHeldWhenTakenOver) {
    TempFolder folder;
    const Game game = record_game(folder, busy_game(54, 6000));
    uint32_t held_block_end = 0;
    for (uint32_t f = REPLAY_BLOCK_FRAMES; f <= game.button_held_after.size() && held_block_end == 0;
         f += REPLAY_BLOCK_FRAMES)
        if (game.button_held_after[f - 1]) held_block_end = f;
    ASSERT_NE(held_block_end, 0u) << "expected a button held at the end of a block of the busy game";

    const std::vector<uint8_t> cut = killed_after(game.bytes, block_of(game.bytes, held_block_end).end);
    char error[256] = "";
    ASSERT_TRUE(load_replay_bytes(cut.data(), cut.size(), error, sizeof error)) << error;
    const std::string path = (folder.path() / "taken_over.kmreplay").string();
    ASSERT_TRUE(start_replay_recording(path.c_str(), false, 1, "continue test"));
    start_replay_playing();
    open_headless_world(0);
    ASSERT_TRUE(catch_up_replay(nullptr));
    ASSERT_EQ(replay_status().frames_played, held_block_end);
    ASSERT_TRUE(mouse_buttons[MOUSE_LEFT] || mouse_buttons[MOUSE_RIGHT]) << "the recording's last frame holds it";
    // A fresh run: nobody holds anything on the keyboard.
    for (bool& k : scripted_platform.keys_held) k = false;
    play_on_live();
    EXPECT_FALSE(anything_held());
    HeadlessOptions options;
    options.frames = 2;
    options.main_loop_passes = true;
    run_headless_game(options);
    EXPECT_FALSE(anything_held());
    const EmpireOrders& orders = last_frame_orders().empire[0];
    EXPECT_EQ(orders.flags & (ORDERS_LEFT_HELD | ORDERS_RIGHT_HELD | ORDERS_NEW_GAME), 0);
    EXPECT_EQ(orders.speed, 0);
    EXPECT_TRUE(finish_replay_recording(nullptr));
    close_headless_world();
}

}  // namespace

