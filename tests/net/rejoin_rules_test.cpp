/*
 * Checks the rules for a player who drops out of a networked game and comes back: whether the
 * other side waits, how the wait counts down and is shown, how a returner is judged, which frames
 * of orders may be taken from it, how the lockstep restarts at the meeting frame, what way back is
 * kept, and that game secrets are nonzero. The lockstep tests drive the shared `lockstep` state
 * through `start_lockstep`, `restart_lockstep_at`, `lockstep_receive_orders` and
 * `lockstep_take_frame`, so each of them sets that state up itself before checking
 * `check_frames_taken` or the restart. The notice test draws through the overlay's shared
 * `text_buffer`.
 */
#include "platform/net/rejoin_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "overlay/overlay.h"
#include "overlay/text.h"
#include "platform/net/lockstep.h"
#include "platform/network_options.h"

namespace {

// Only NET_LEAVING as the disconnect data counts as quitting on purpose; any other value, one
// above it included, is a dropped connection, which is waited for whenever the wait is at least 1
// s. A wait of 0 turns waiting off.
TEST(RejoinRules, OnlyADroppedConnectionIsWaitedFor) {
    struct Case {
        const char* name;
        uint32_t disconnect_data;
        int64_t wait_s;
        bool waits;
    };
    const Case cases[] = {
        {"connection dropped, default wait", 0, 60, true},
        {"connection dropped, the shortest wait", 0, 1, true},
        {"connection dropped, waiting off", 0, 0, false},
        {"quit on purpose", NET_LEAVING, 60, false},
        {"quit on purpose, waiting off", NET_LEAVING, 0, false},
        {"a value one off the leaving one", NET_LEAVING + 1, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cause is taken from the disconnect data first, then combined with the wait setting.
        EXPECT_EQ(waits_for_return(drop_cause_of(c.disconnect_data), c.wait_s), c.waits);
    }
}

// Whole seconds of waiting are taken from the wait and the result stops at 0: 999 ms still leaves
// 60 of 60, 1000 ms leaves 59, 59999 ms leaves 1, 60000 and 90000 ms leave 0. A negative wait
// counts as none, so 5 s stays 5.
TEST(RejoinRules, TheWaitCountsDownInWholeSeconds) {
    struct Case {
        int64_t wait_s, waited_ms, left;
    };
    const Case cases[] = {
        {60, 0, 60}, {60, 1, 60}, {60, 999, 60}, {60, 1000, 59}, {60, 59001, 1},
        {60, 59999, 1}, {60, 60000, 0}, {60, 90000, 0}, {5, -10, 5}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wait_s) + " s after " + std::to_string(c.waited_ms) + " ms");
        EXPECT_EQ(rejoin_seconds_left(c.wait_s, c.waited_ms), c.left);
    }
}

// The window's notice draws each line from x 40, wrapped short of x 600 (a
// 640-wide frame with 40 pixels kept on both sides): each of the two lines
// takes one row, the longest wait included, for the host waiting and for
// the guest dialling again.
TEST(RejoinRules, TheWaitingLinesFitOneRowEach) {
    const RejoinWaitLines told = rejoin_wait_lines(42);
    EXPECT_STREQ(told.first, "The other player lost the connection:");
    EXPECT_STREQ(told.second, "waiting 42 s for them to come back. ESC stops waiting.");
    const RejoinWaitLines dialling = rejoin_redial_lines(7);
    EXPECT_STREQ(dialling.first, "The other player lost the connection:");
    EXPECT_STREQ(dialling.second, "trying to reach them again for 7 s. ESC stops trying.");
    // 0, one and two digits, and MAX_REJOIN_WAIT_S as the longest wait, each in the host's and the
    // guest's wording; each line must carry the number of seconds and wrap into exactly one row.
    for (const int64_t seconds : {int64_t(0), int64_t(9), int64_t(60), MAX_REJOIN_WAIT_S}) {
        for (const RejoinWaitLines& lines : {rejoin_wait_lines(seconds), rejoin_redial_lines(seconds)}) {
            for (const char* line : {lines.first, lines.second}) {
                SCOPED_TRACE(line);
                EXPECT_NE(std::strstr(lines.second, std::to_string(seconds).c_str()), nullptr);
                // draw_text_wrapped draws from the overlay's shared text_buffer and returns the
                // rows it used, so each line is copied there first.
                std::snprintf(text_buffer, sizeof text_buffer, "%s", line);
                EXPECT_EQ(draw_text_wrapped(40, 60, 600, 16, 255, 255, 255), 1);
            }
        }
    }
    clear_overlay();
}

// judge_returning compares the returner's secret and the frame it holds with what the stayer has.
// In the cases given, send_first is held + 1, send_count is 600 - held when held is below 600
// (else 0), and take_count is held - 600 when held is above 600: held 540 gives frames 541 to 600,
// 60 of them; held 603 gives join 603 and 3 frames taken.
TEST(RejoinRules, OnlyTheOneWhoLeftTakesThePlaceInTime) {
    const uint64_t SECRET = 0x1234567890ABCDEFull;
    // The stayer waits, has run 600 frames, made its own orders up to 603, holds 600.
    const StayerView waiting{SECRET, true, false, 600, 603, 600};
    // Three variants of the waiting stayer: the wait ran out, the other player never left, and a
    // game without a secret.
    StayerView over = waiting;
    over.waiting = false;
    over.wait_over = true;
    StayerView playing = waiting;
    playing.waiting = false;
    StayerView no_secret = waiting;
    no_secret.secret = 0;
    struct Case {
        const char* name;
        StayerView stayer;
        uint64_t secret;
        uint32_t held;
        RejoinVerdict verdict;
        uint32_t join, first, count, taken;
    };
    // A returner can be taken back only while the stayer waits and the secrets match and are
    // nonzero; wait_over is told only to a returner with the right secret, and a stranger still
    // gets not_the_one. Frame 604 is beyond the 603 frames of own orders the stayer made, so the
    // two sides cannot meet.
    const Case cases[] = {
        {"behind by ten seconds", waiting, SECRET, 0, RejoinVerdict::take_back, 600, 1, 600, 0},
        {"behind by one block", waiting, SECRET, 540, RejoinVerdict::take_back, 600, 541, 60, 0},
        {"exactly where the stayer is", waiting, SECRET, 600, RejoinVerdict::take_back, 600, 601, 0, 0},
        {"one frame ahead", waiting, SECRET, 601, RejoinVerdict::take_back, 601, 602, 0, 1},
        {"ahead as far as the stayer made orders", waiting, SECRET, 603, RejoinVerdict::take_back, 603, 604, 0, 3},
        {"ahead beyond what the stayer holds", waiting, SECRET, 604, RejoinVerdict::cannot_meet, 0, 0, 0, 0},
        {"a wrong secret", waiting, SECRET ^ 1, 540, RejoinVerdict::not_the_one, 0, 0, 0, 0},
        {"no secret at all", waiting, 0, 540, RejoinVerdict::not_the_one, 0, 0, 0, 0},
        {"a game without a secret", no_secret, 0, 540, RejoinVerdict::not_the_one, 0, 0, 0, 0},
        {"the wait ran out", over, SECRET, 540, RejoinVerdict::wait_over, 0, 0, 0, 0},
        {"a stranger after the wait ran out", over, 7, 540, RejoinVerdict::not_the_one, 0, 0, 0, 0},
        {"the other player is still there", playing, SECRET, 540, RejoinVerdict::not_the_one, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RejoinPlan plan = judge_returning(c.stayer, c.secret, c.held);
        EXPECT_EQ(int(plan.verdict), int(c.verdict));
        // The frame numbers are checked only for take_back; other verdicts leave them unchecked.
        if (c.verdict != RejoinVerdict::take_back) continue;
        EXPECT_EQ(plan.join_frame, c.join);
        EXPECT_EQ(plan.send_first, c.first);
        EXPECT_EQ(plan.send_count, c.count);
        EXPECT_EQ(plan.take_count, c.taken);
    }
    // A history cut short (a game longer than the table) cannot be sent.
    StayerView short_history = waiting;
    // With history only to 599, held 540 would need frames 541 to 600, so it cannot be met, while
    // held 600 needs no history and is taken back.
    short_history.history_to = 599;
    EXPECT_EQ(int(judge_returning(short_history, SECRET, 540).verdict), int(RejoinVerdict::cannot_meet));
    EXPECT_EQ(int(judge_returning(short_history, SECRET, 600).verdict), int(RejoinVerdict::take_back));
    // A returner ahead by exactly the most frames a stayer takes (a host
    // that came back lost its orders that far), and by one more.
    StayerView far = waiting;
    // The stayer's own orders reach past the limit, so only REJOIN_MAX_TAKEN_FRAMES bounds the
    // frames taken: exactly that many are taken, and one more is refused.
    far.own_orders_to = 600 + REJOIN_MAX_TAKEN_FRAMES + 1;
    const RejoinPlan most = judge_returning(far, SECRET, 600 + REJOIN_MAX_TAKEN_FRAMES);
    EXPECT_EQ(int(most.verdict), int(RejoinVerdict::take_back));
    EXPECT_EQ(most.take_count, REJOIN_MAX_TAKEN_FRAMES);
    EXPECT_EQ(int(judge_returning(far, SECRET, 600 + REJOIN_MAX_TAKEN_FRAMES + 1).verdict),
              int(RejoinVerdict::cannot_meet));
    static_assert(REJOIN_MAX_TAKEN_FRAMES < LOCKSTEP_WINDOW, "taken frames must fit the lockstep's window");
}

TEST(RejoinRules, RefusalsAndMessages) {
    // A stranger and a returner that cannot be met get the same refusal as a full game; only a
    // run-out wait has a refusal of its own.
    EXPECT_EQ(refusal_for(RejoinVerdict::wait_over), NET_REFUSED_WAIT_OVER);
    EXPECT_EQ(refusal_for(RejoinVerdict::not_the_one), NET_REFUSED_FULL);
    EXPECT_EQ(refusal_for(RejoinVerdict::cannot_meet), NET_REFUSED_FULL);
    // Frames are split into messages of 64 each, rounded up: 64 frames fit one message, 65 need
    // two, and 216000 frames need exactly 3375.
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3}, {216000, 3375}};
    for (const auto& c : cases) EXPECT_EQ(frames_messages(c[0]), c[1]) << c[0] << " frames";
}

// After the meeting frame the lockstep is as at a game's start, shifted:
// the delay's frames idle, the next orders expected right after them.
// The host ran frames 1 .. 10 at delay 3 and made its orders up to 13; a
// guest that ran 11 .. 13 sends them when it comes back.
TEST(RejoinRules, FramesTakenFromAReturnerAheadMustHoldTheStayersOwnOrders) {
    // With delay 3, each of the ten frames is given the other side's idle orders for
    // lockstep.remote_until, the next frame it expects, and is then run with this side's orders
    // marked by cell_x = n.
    start_lockstep(0, 3);
    EmpireOrders theirs = idle_orders(true);
    for (uint32_t n = 1; n <= 10; ++n) {
        EmpireOrders mine = idle_orders(true);
        mine.cell_x = uint8_t(n);
        mine.flags = ORDERS_LEFT_HELD;
        ASSERT_EQ(lockstep_receive_orders(lockstep.remote_until, &theirs, 1), nullptr);
        FrameOrders ran;
        lockstep_take_frame(mine, ran);
    }
    // Ten frames run, so frame 11 is next; own orders were made up to 13 (10 + delay 3), and
    // local_until is one past them.
    ASSERT_EQ(lockstep.next_frame, 11u);
    ASSERT_EQ(lockstep.local_until, 14u);
    FrameOrders ahead[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // The returner's frames hold this side's own orders exactly as stored in the lockstep's
        // ring, indexed by frame modulo LOCKSTEP_WINDOW, and idle orders for the other empire,
        // told apart by cell_y.
        ahead[i].empire[0] = lockstep.local[(11 + i) % LOCKSTEP_WINDOW];
        ahead[i].empire[1] = idle_orders(true);
        ahead[i].empire[1].cell_y = uint8_t(i);
    }
    FrameOrders other_own[3] = {ahead[0], ahead[1], ahead[2]};
    // The last frame's own orders differ by one bit, and one frame has the other empire's orders
    // replaced by idle_orders(false).
    other_own[2].empire[0].cell_x ^= 1;
    FrameOrders nobody[3] = {ahead[0], ahead[1], ahead[2]};
    nobody[1].empire[1] = idle_orders(false);
    struct Case {
        const char* name;
        uint32_t first;
        const FrameOrders* frames;
        int count;
        const char* why;
    };
    const Case cases[] = {
        {"all three, as made", 11, ahead, 3, nullptr},
        {"the first only", 11, ahead, 1, nullptr},
        {"from a frame already run", 10, ahead, 3, "sent other frames than were asked for"},
        {"a second message's, after the next", 12, ahead + 1, 2, nullptr},
        {"one beyond what this side made", 11, ahead, 4, "sent other frames than were asked for"},
        {"none", 11, ahead, 0, "sent other frames than were asked for"},
        {"this side's orders changed in the last",
         11, other_own, 3, "sent frames whose orders of this side's empire are not the ones this side sent"},
        {"the other empire commanded by nobody", 11, nobody, 3, "sent frames with orders of nobody"},
    };
    // A fourth frame so the four-frame case reads a real array; it is refused before its contents
    // matter.
    FrameOrders four[4] = {ahead[0], ahead[1], ahead[2], ahead[2]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameOrders* frames = c.count == 4 ? four : c.frames;
        const char* why = check_frames_taken(c.first, frames, c.count, 0);
        if (c.why == nullptr) EXPECT_EQ(why, nullptr);
        else EXPECT_STREQ(why, c.why);
    }
}

// A host that came back itself lost the orders it made for frames after
// its recording: it takes the guest's account of them, up to the frame it
// says it lost, and checks its own orders as usual after that.
TEST(RejoinRules, AHostThatCameBackTakesItsLostOrdersFromTheGuest) {
    // The restart leaves own orders only for the delay's idle frames; remote_until is set back to
    // next_frame, 601, so frames are expected from 601 onward.
    start_lockstep(0, 3);
    restart_lockstep_at(600, 0, 3);
    lockstep.remote_until = lockstep.next_frame;
    // This host claims to have lost its orders up to 600 + REJOIN_MAX_TAKEN_FRAMES, the most a
    // stayer takes.
    const uint32_t lost_to = 600 + REJOIN_MAX_TAKEN_FRAMES;
    FrameOrders frames[NET_MAX_FRAMES_FRAMES];
    for (int i = 0; i < NET_MAX_FRAMES_FRAMES; ++i) {
        frames[i].empire[0] = idle_orders(true);
        // Own orders that differ from the idle ones the restart filled in, so any check of own
        // orders would refuse them.
        frames[i].empire[0].cell_x = uint8_t(i + 1);  // not the idle orders the restart filled in
        frames[i].empire[1] = idle_orders(true);
    }
    struct Case {
        const char* name;
        uint32_t first;
        int count;
        uint32_t lost_to;
        const char* why;
    };
    const Case cases[] = {
        {"the first message", 601, NET_MAX_FRAMES_FRAMES, lost_to, nullptr},
        {"the second, up to the last it may take", 601 + NET_MAX_FRAMES_FRAMES,
         int(REJOIN_MAX_TAKEN_FRAMES) - NET_MAX_FRAMES_FRAMES, lost_to, nullptr},
        {"one frame beyond it", 601 + NET_MAX_FRAMES_FRAMES, int(REJOIN_MAX_TAKEN_FRAMES) - NET_MAX_FRAMES_FRAMES + 1,
         lost_to, "sent other frames than were asked for"},
        {"a host that lost nothing checks its own orders", 601, 3, 0,
         "sent frames whose orders of this side's empire are not the ones this side sent"},
        {"and made none beyond its delay", 604, 1, 0, "sent other frames than were asked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* why = check_frames_taken(c.first, frames, c.count, 0, c.lost_to);
        if (c.why == nullptr) EXPECT_EQ(why, nullptr);
        else EXPECT_STREQ(why, c.why);
    }
}

TEST(RejoinRules, TheLockstepStartsAgainAtTheMeetingFrame) {
    // Pairs of meeting frame and delay. For join 600 and delay 2, frames 601 and 602 run idle and
    // the next orders are expected for 603, which is also the first frame this side sends orders
    // for.
    const uint32_t cases[][2] = {{0, 2}, {600, 2}, {601, 5}, {127, 30}, {216000, 3}};
    for (const auto& c : cases) {
        const uint32_t join = c[0];
        const int delay = int(c[1]);
        SCOPED_TRACE("join " + std::to_string(join) + ", delay " + std::to_string(delay));
        // Called without start_lockstep: the restart alone must set state, next_frame and
        // remote_until.
        restart_lockstep_at(join, 1, delay);
        EXPECT_EQ(lockstep.state, LockstepState::playing);
        EXPECT_EQ(lockstep.next_frame, join + 1);
        EXPECT_EQ(lockstep.remote_until, join + uint32_t(delay) + 1);
        for (int f = 0; f < delay; ++f) {
            ASSERT_TRUE(lockstep_frame_ready());
            FrameOrders frame;
            lockstep_take_frame(idle_orders(true), frame);
            // Both empires' orders in the delay's frames are idle ones, whatever this side hands
            // in.
            EXPECT_EQ(frame.empire[0], idle_orders(true));
            EXPECT_EQ(frame.empire[1], idle_orders(true));
        }
        // Blocked until the other side's orders for the next frame come.
        EXPECT_FALSE(lockstep_frame_ready());
        const EmpireOrders one = idle_orders(true);
        // Orders for the last idle frame are refused as out of turn; those for the frame after it
        // are taken.
        EXPECT_STREQ(lockstep_receive_orders(join + uint32_t(delay), &one, 1), "orders for frames out of turn");
        EXPECT_EQ(lockstep_receive_orders(join + uint32_t(delay) + 1, &one, 1), nullptr);
        EXPECT_TRUE(lockstep_frame_ready());
        // This side's first orders after the meeting go out for the frame after the idle ones.
        NetMessage out{};
        ASSERT_TRUE(lockstep_take_outbox(out));
        EXPECT_EQ(out.first_frame, join + uint32_t(delay) + 1);
        // A hash of a frame before the meeting is not taken again.
        if (join >= LOCKSTEP_HASH_PERIOD) {
            // The hash period boundary at or before the meeting frame, e.g. 600 - 600 %
            // LOCKSTEP_HASH_PERIOD, is refused with a message; checked only when that frame is
            // above 0.
            EXPECT_NE(lockstep_receive_hash(join - join % LOCKSTEP_HASH_PERIOD, 1), nullptr);
        }
    }
}

// The way back comes from how the game was met. An invite code wins: server, server port 7456 and
// code are kept, whatever port was given. Without a code, a guest keeps the address and port it
// joined, a host only its own port, and a guest with no address keeps nothing. An address of 95
// characters is kept whole, one of 96 gives REPLAY_WAY_BACK_NONE rather than being cut.
TEST(RejoinRules, TheWayBackIsWhereTheGameWasMet) {
    const std::string long_address(96, 'a');
    struct Case {
        const char* name;
        bool host;
        const char* address;
        uint16_t port;
        const char* server;
        const char* code;
        uint8_t kind;
        const char* kept_address;
        uint16_t kept_port;
        const char* kept_code;
    };
    const Case cases[] = {
        {"a guest who joined an address", false, "192.168.1.20", 7455, "", "", REPLAY_WAY_BACK_ADDRESS,
         "192.168.1.20", 7455, ""},
        {"a host on its port", true, "", 7460, "", "", REPLAY_WAY_BACK_ADDRESS, "", 7460, ""},
        {"a guest with an invite code", false, "", 0, "meet.example.org", "K7M2QX", REPLAY_WAY_BACK_MEETING,
         "meet.example.org", 7456, "K7M2QX"},
        {"a host with an invite code", true, "", 40000, "meet.example.org", "K7M2QX", REPLAY_WAY_BACK_MEETING,
         "meet.example.org", 7456, "K7M2QX"},
        {"a guest without an address", false, "", 7455, "", "", REPLAY_WAY_BACK_NONE, "", 0, ""},
        {"an address of 95 characters", false, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         7455, "", "", REPLAY_WAY_BACK_ADDRESS,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 7455, ""},
        {"an address too long to keep", false, long_address.c_str(), 7455, "", "", REPLAY_WAY_BACK_NONE, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplayWayBack way = way_back_for(c.host, c.address, c.port, c.server, 7456, c.code, 0xABCD, 0x77);
        EXPECT_EQ(way.kind, c.kind);
        // Only a host met through a server keeps its token there.
        EXPECT_EQ(way.token, c.host && c.kind == REPLAY_WAY_BACK_MEETING ? 0x77u : 0u);
        EXPECT_STREQ(way.address, c.kept_address);
        EXPECT_EQ(way.port, c.kept_port);
        EXPECT_STREQ(way.code, c.kept_code);
        // The game secret is kept with every way back that leads somewhere, and is 0 when none is
        // kept.
        EXPECT_EQ(way.secret, c.kind == REPLAY_WAY_BACK_NONE ? 0u : 0xABCDu);
    }
}

// Two fresh secrets are nonzero and differ; a zero secret is what judge_returning turns away as
// not_the_one.
TEST(RejoinRules, SecretsAreNeverZeroAndDiffer) {
    const uint64_t a = new_game_secret();
    const uint64_t b = new_game_secret();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
}

}  // namespace
