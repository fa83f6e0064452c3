// The lockstep without a network: when orders act, when a frame may run,
// which of the other side's orders and hashes are taken, what happens when
// the other side leaves, and what the outbox hands to the network. Every
// frame's orders carry a mark of the frame they were made for, so that an
// order that lands in the wrong frame is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/game_frame.h"
#include "platform/net/lockstep.h"
#include "sim/rules_fixture.h"
#include "world/new_game.h"

namespace {

// This side's orders made in frame n, and the other side's for frame n.
EmpireOrders marked(uint8_t button, uint32_t n) {
    EmpireOrders o = idle_orders(true);
    o.flags = button;
    o.cell_x = uint8_t(n % 64);
    o.cell_y = uint8_t(n / 64 % 64);
    return o;
}
EmpireOrders local_mark(uint32_t made_in) { return marked(ORDERS_LEFT_HELD, made_in); }
EmpireOrders remote_mark(uint32_t frame) { return marked(ORDERS_RIGHT_HELD, frame); }

const char* receive_remote(uint32_t first, uint32_t last) {
    std::vector<EmpireOrders> orders;
    for (uint32_t f = first; f <= last; ++f) orders.push_back(remote_mark(f));
    return lockstep_receive_orders(first, orders.data(), int(orders.size()));
}

// The other side's orders for frames first .. last, in messages of at most
// 64 frames, each of which must be taken.
void give_remote(uint32_t first, uint32_t last) {
    for (uint32_t from = first; from <= last; from += NET_MAX_ORDER_FRAMES) {
        const uint32_t to = std::min(last, from + NET_MAX_ORDER_FRAMES - 1);
        ASSERT_EQ(receive_remote(from, to), nullptr) << "frames " << from << " to " << to;
    }
}

FrameOrders take_frame() {
    FrameOrders frame{};
    lockstep_take_frame(local_mark(lockstep.next_frame), frame);
    return frame;
}

// Runs frames, the other side's orders arriving just in time, until `next`
// is the frame that runs next.
void run_until(uint32_t next) {
    while (lockstep.next_frame < next) {
        if (!lockstep_frame_ready()) give_remote(lockstep.remote_until, lockstep.remote_until);
        ASSERT_TRUE(lockstep_frame_ready());
        take_frame();
    }
}

TEST(Lockstep, OrdersMadeInAFrameActDelayFramesLaterAndTheFirstFramesAreIdle) {
    for (int local : {0, 1}) {
        for (int delay : {LOCKSTEP_MIN_DELAY, 5, LOCKSTEP_MAX_DELAY}) {
            SCOPED_TRACE("empire " + std::to_string(local) + ", delay " + std::to_string(delay));
            start_lockstep(local, delay);
            const uint32_t d = uint32_t(delay);
            for (uint32_t n = 1; n <= 300; ++n) {
                // The other side's orders come a message at a time, before they run out.
                if (lockstep.remote_until <= n) give_remote(n, n + NET_MAX_ORDER_FRAMES - 1);
                ASSERT_TRUE(lockstep_frame_ready()) << "frame " << n;
                const FrameOrders frame = take_frame();
                const EmpireOrders own = n <= d ? idle_orders(true) : local_mark(n - d);
                const EmpireOrders other = n <= d ? idle_orders(true) : remote_mark(n);
                ASSERT_EQ(frame.empire[local], own) << "frame " << n;
                ASSERT_EQ(frame.empire[1 - local], other) << "frame " << n;
            }
        }
    }
}

TEST(Lockstep, TheDelayIsKeptWithinItsLimits) {
    const int asked[] = {-5, 0, 1, 2, 3, LOCKSTEP_MAX_DELAY, LOCKSTEP_MAX_DELAY + 1, 255};
    const int kept[] = {2, 2, 2, 2, 3, LOCKSTEP_MAX_DELAY, LOCKSTEP_MAX_DELAY, LOCKSTEP_MAX_DELAY};
    for (size_t i = 0; i < std::size(asked); ++i) {
        start_lockstep(0, asked[i]);
        EXPECT_EQ(lockstep.delay, kept[i]) << "asked for " << asked[i];
    }
}

TEST(Lockstep, AFrameWaitsForTheOtherSidesOrders) {
    start_lockstep(0, 3);
    for (uint32_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(lockstep_frame_ready()) << "the idle frame " << n;
        take_frame();
    }
    EXPECT_FALSE(lockstep_frame_ready());
    give_remote(4, 5);
    EXPECT_TRUE(lockstep_frame_ready());
    take_frame();
    EXPECT_TRUE(lockstep_frame_ready());
    take_frame();
    EXPECT_FALSE(lockstep_frame_ready());
}

TEST(Lockstep, OrdersOutOfTurnAreRefused) {
    struct Case {
        const char* name;
        uint32_t first;  // the expected first frame is 13
    };
    const Case cases[] = {
        {"frames already in", 12}, {"a gap", 14}, {"frame 0", 0}, {"far ahead", 1000000}, {"the last frame", UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_lockstep(0, 2);
        give_remote(3, 12);
        std::vector<EmpireOrders> one = {remote_mark(c.first)};
        EXPECT_STREQ(lockstep_receive_orders(c.first, one.data(), 1), "orders for frames out of turn");
        EXPECT_EQ(lockstep.remote_until, 13u);
        // The right frames are still taken.
        EXPECT_EQ(receive_remote(13, 13), nullptr);
    }
}

// The other side's orders may reach up to next frame + window - 2; the
// frames in between come back exactly as sent, none overwritten.
TEST(Lockstep, OrdersBeyondTheWindowAreRefusedAtItsEdge) {
    for (uint32_t next : {1u, 2u, 200u}) {
        SCOPED_TRACE("next frame " + std::to_string(next));
        start_lockstep(1, 2);
        run_until(next);
        const uint32_t edge = next + LOCKSTEP_WINDOW - 2;
        give_remote(lockstep.remote_until, edge);
        EXPECT_STREQ(receive_remote(edge + 1, edge + 1), "orders for frames beyond the window");
        EXPECT_EQ(lockstep.remote_until, edge + 1);
        take_frame();
        EXPECT_EQ(receive_remote(edge + 1, edge + 1), nullptr) << "the window moved on by one frame";
        for (uint32_t n = next + 1; n <= edge + 1; ++n) {
            ASSERT_TRUE(lockstep_frame_ready());
            ASSERT_EQ(take_frame().empire[0], n <= 2 ? idle_orders(true) : remote_mark(n)) << "frame " << n;
        }
        EXPECT_FALSE(lockstep_frame_ready());
    }
}

TEST(Lockstep, WrongCountsAndOrdersOfNobodyAreRefused) {
    start_lockstep(0, 2);
    std::vector<EmpireOrders> orders(NET_MAX_ORDER_FRAMES + 1, idle_orders(true));
    EXPECT_STREQ(lockstep_receive_orders(3, orders.data(), 0), "orders for a wrong number of frames");
    EXPECT_STREQ(lockstep_receive_orders(3, orders.data(), NET_MAX_ORDER_FRAMES + 1),
                 "orders for a wrong number of frames");
    orders[5] = idle_orders(false);
    EXPECT_STREQ(lockstep_receive_orders(3, orders.data(), 10), "orders of nobody");
    EXPECT_EQ(lockstep.remote_until, 3u);
    EXPECT_EQ(lockstep_receive_orders(3, orders.data() + 6, 50), nullptr);
}

// Frames whose orders arrived keep them; from the first frame without them
// the other empire has nobody, and the game never waits again.
TEST(Lockstep, WhenTheOtherSideLeavesItsEmpireHasNobodyAfterItsLastOrders) {
    for (int local : {0, 1}) {
        SCOPED_TRACE("this side commands empire " + std::to_string(local));
        start_lockstep(local, 2);
        give_remote(3, 10);
        run_until(6);
        lockstep_other_side_left();
        EXPECT_EQ(lockstep.state, LockstepState::alone);
        EXPECT_EQ(lockstep.remote_gone_from, 11u);
        // Orders that still come are no use any more.
        EXPECT_EQ(receive_remote(11, 20), nullptr);
        for (uint32_t n = 6; n <= 200; ++n) {
            ASSERT_TRUE(lockstep_frame_ready()) << "frame " << n;
            const FrameOrders frame = take_frame();
            ASSERT_EQ(frame.empire[1 - local], n <= 10 ? remote_mark(n) : idle_orders(false)) << "frame " << n;
            ASSERT_EQ(frame.empire[local], local_mark(n - 2)) << "frame " << n;
        }
        NetMessage m{};
        EXPECT_FALSE(lockstep_take_outbox(m)) << "nobody to send orders to";
    }
}

// The whole way from the lockstep to the rules: once the guest has left, the
// computer plays empire 1 again on the host; a guest whose host left keeps
// its own empire 1, and empire 0 has nobody.
class LockstepFrameTest : public RulesTest {
protected:
    void TearDown() override {
        set_order_exchange(nullptr);
        local_empire = 0;
        RulesTest::TearDown();
    }
};

const OrderExchange lockstep_exchange = {
    lockstep_frame_ready,
    lockstep_take_frame,
    [] {},
};

TEST_F(LockstepFrameTest, TheComputerTakesEmpireOneBackWhenTheGuestLeaves) {
    for (int local : {0, 1}) {
        SCOPED_TRACE("this side commands empire " + std::to_string(local));
        scripted_platform.calendar_time = 1000;
        new_game();
        local_empire = local;
        set_order_exchange(&lockstep_exchange);
        start_lockstep(local, 2);
        give_remote(3, 6);
        for (int n = 1; n <= 6; ++n) {
            ASSERT_TRUE(next_frame_ready());
            play_frame();
            ASSERT_FALSE(computer_plays_empire_1) << "frame " << n;
        }
        lockstep_other_side_left();
        play_frame();
        EXPECT_EQ(computer_plays_empire_1, local == 0);
        EXPECT_FALSE(last_frame_orders().empire[1 - local].person);
        EXPECT_TRUE(last_frame_orders().empire[local].person);
    }
}

TEST(Lockstep, TheOutboxHandsOverUnsentOrdersInFrameOrderAtMost64AMessage) {
    start_lockstep(0, 2);
    NetMessage m{};
    EXPECT_FALSE(lockstep_take_outbox(m)) << "the idle first frames are never sent";
    run_until(101);  // orders made for frames 3 .. 102
    std::vector<std::pair<uint32_t, int>> messages;
    while (lockstep_take_outbox(m)) {
        EXPECT_EQ(m.kind, NET_ORDERS);
        messages.push_back({m.first_frame, m.frame_count});
        for (int i = 0; i < m.frame_count; ++i)
            ASSERT_EQ(m.orders[i], local_mark(m.first_frame + uint32_t(i) - 2)) << "frame " << m.first_frame + i;
    }
    const std::vector<std::pair<uint32_t, int>> expected = {{3, 64}, {67, 36}};
    EXPECT_EQ(messages, expected);
    run_until(102);
    ASSERT_TRUE(lockstep_take_outbox(m));
    EXPECT_EQ(m.first_frame, 103u);
    EXPECT_EQ(m.frame_count, 1);
    EXPECT_FALSE(lockstep_take_outbox(m));
}

// ---- state hashes

class LockstepHashTest : public ::testing::Test {
protected:
    void SetUp() override { start_lockstep(0, 2); }
    // Runs up to and including `frame` and notes this side's hash of it.
    static void own_hash(uint32_t frame, uint64_t hash) {
        run_until(frame + 1);
        ASSERT_TRUE(lockstep_hash_due(frame));
        lockstep_note_own_hash(frame, hash);
    }
};

TEST_F(LockstepHashTest, HashesAreDueEvery60Frames) {
    for (uint32_t frame : {1u, 59u, 61u, 119u}) EXPECT_FALSE(lockstep_hash_due(frame)) << frame;
    for (uint32_t frame : {60u, 120u, 6000u}) EXPECT_TRUE(lockstep_hash_due(frame)) << frame;
}

TEST_F(LockstepHashTest, DifferentHashesStopTheGameNamingTheFirstFrameThatDiffered) {
    for (bool own_first : {true, false}) {
        SCOPED_TRACE(own_first ? "own hash first" : "the other side's hash first");
        start_lockstep(0, 2);
        const std::pair<uint32_t, uint64_t> theirs[] = {{60, 60}, {120, 0xBAD}};
        for (const auto& [frame, hash] : theirs) {
            if (!own_first) {
                ASSERT_EQ(lockstep_receive_hash(frame, hash), nullptr);
            }
            own_hash(frame, frame);
            if (own_first) {
                ASSERT_EQ(lockstep_receive_hash(frame, hash), nullptr);
            }
            const LockstepState expected = frame == 60 ? LockstepState::playing : LockstepState::out_of_step;
            EXPECT_EQ(lockstep.state, expected) << "after the hashes of frame " << frame;
        }
        EXPECT_EQ(lockstep.state, LockstepState::out_of_step);
        EXPECT_EQ(lockstep.desync_frame, 120u);
        EXPECT_FALSE(lockstep_frame_ready());
        // A later difference does not rename the frame.
        lockstep_note_own_hash(180, 1);
        EXPECT_EQ(lockstep_receive_hash(180, 2), nullptr);
        EXPECT_EQ(lockstep.desync_frame, 120u);
    }
}

TEST_F(LockstepHashTest, HashesForFramesNotComparedAreRefused) {
    for (uint32_t frame : {0u, 1u, 59u, 61u, 90u, 119u})
        EXPECT_STREQ(lockstep_receive_hash(frame, 0), "a state hash for a frame that is not compared") << frame;
    EXPECT_EQ(lockstep_receive_hash(60, 0), nullptr);
}

TEST_F(LockstepHashTest, HashesOutOfTurnAreRefused) {
    run_until(100);
    ASSERT_EQ(lockstep_receive_hash(120, 0), nullptr);
    EXPECT_STREQ(lockstep_receive_hash(120, 0), "a state hash out of turn");
    EXPECT_STREQ(lockstep_receive_hash(60, 0), "a state hash out of turn");
    EXPECT_EQ(lockstep_receive_hash(180, 0), nullptr);
}

// The other side can have run at most a window past the frame this side
// runs next: frame 180 is within it when frame 53 runs next, not at 52.
TEST_F(LockstepHashTest, HashesBeyondTheWindowAreRefusedAtItsEdge) {
    run_until(180 - LOCKSTEP_WINDOW);
    EXPECT_STREQ(lockstep_receive_hash(180, 0), "a state hash beyond the window");
    run_until(180 - LOCKSTEP_WINDOW + 1);
    EXPECT_EQ(lockstep_receive_hash(180, 0), nullptr);
}

// This side may have noted its hashes of two later periods before the
// other side's hash of a frame arrives; each is still compared with its own.
TEST_F(LockstepHashTest, OwnSideAheadByTwoPeriodsStillComparesEachFrame) {
    for (uint32_t differing : {0u, 60u, 120u, 180u}) {
        SCOPED_TRACE("the other side differs at frame " + std::to_string(differing));
        start_lockstep(0, 2);
        for (uint32_t frame : {60u, 120u, 180u}) own_hash(frame, frame * 7);
        for (uint32_t frame : {60u, 120u, 180u}) {
            ASSERT_EQ(lockstep_receive_hash(frame, frame == differing ? 1 : frame * 7), nullptr);
            const bool parted = differing != 0 && frame >= differing;
            EXPECT_EQ(lockstep.state, parted ? LockstepState::out_of_step : LockstepState::playing) << frame;
        }
        EXPECT_EQ(lockstep.desync_frame, differing) << "0: none";
    }
}

// And the other side may be a period ahead of this one.
TEST_F(LockstepHashTest, TheOtherSideAheadIsComparedOnceThisSideGetsThere) {
    run_until(50);
    ASSERT_EQ(lockstep_receive_hash(60, 0x60), nullptr);
    ASSERT_EQ(lockstep_receive_hash(120, 0x120), nullptr);
    own_hash(60, 0x60);
    EXPECT_EQ(lockstep.state, LockstepState::playing);
    own_hash(120, 0x121);
    EXPECT_EQ(lockstep.state, LockstepState::out_of_step);
    EXPECT_EQ(lockstep.desync_frame, 120u);
}

// A side that never sends its hashes is never compared: once this side's
// own hash LOCKSTEP_HASH_MISSING_PERIODS periods later is made, the missing
// one counts as out of step, named by the earliest frame missing; one
// period earlier it still may come.
TEST_F(LockstepHashTest, AHashThatNeverComesIsOutOfStepAfterThreePeriods) {
    const uint32_t bound = LOCKSTEP_HASH_MISSING_PERIODS * LOCKSTEP_HASH_PERIOD;
    ASSERT_EQ(bound, 180u);
    struct Case {
        const char* name;
        std::vector<uint32_t> theirs;  // the frames the other side sends a hash of
        uint32_t missing;              // the frame named, 0: never out of step up to frame 600
        uint32_t noticed_at;           // this side's own hash that finds it
    };
    const Case cases[] = {
        {"none at all", {}, 60, 240},
        {"the first only", {60}, 120, 300},
        {"all but the third", {60, 120, 240, 300, 360, 420, 480, 540, 600}, 180, 360},
        {"every one", {60, 120, 180, 240, 300, 360, 420, 480, 540, 600}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_lockstep(0, 2);
        for (uint32_t frame = 60; frame <= 600; frame += 60) {
            own_hash(frame, frame);
            const bool parted = c.missing != 0 && frame >= c.noticed_at;
            ASSERT_EQ(lockstep.state, parted ? LockstepState::out_of_step : LockstepState::playing)
                << "after this side's hash of frame " << frame;
            if (parted) break;
            // The other side's hash of this frame comes just after this side's.
            if (std::find(c.theirs.begin(), c.theirs.end(), frame) != c.theirs.end()) {
                ASSERT_EQ(lockstep_receive_hash(frame, frame), nullptr);
            }
        }
        EXPECT_EQ(lockstep.hash_missing, c.missing != 0);
        if (c.missing != 0) {
            EXPECT_EQ(lockstep.desync_frame, c.missing);
        }
    }
}

// A hash coming as late as the other side may send it is still in time:
// the other side's hash of frame 60 after this side's own of frame 180.
TEST_F(LockstepHashTest, AHashJustInsideTheBoundIsCompared) {
    for (uint32_t frame : {60u, 120u, 180u}) own_hash(frame, frame);
    ASSERT_EQ(lockstep.state, LockstepState::playing);
    for (uint32_t frame : {60u, 120u, 180u}) ASSERT_EQ(lockstep_receive_hash(frame, frame), nullptr);
    own_hash(240, 240);
    EXPECT_EQ(lockstep.state, LockstepState::playing);
    EXPECT_FALSE(lockstep.hash_missing);
}

// Once the other side has left there is nobody to compare with.
TEST_F(LockstepHashTest, NoHashIsMissedFromASideThatLeft) {
    own_hash(60, 60);
    lockstep_other_side_left();
    for (uint32_t frame = 120; frame <= 600; frame += 60) own_hash(frame, frame);
    EXPECT_EQ(lockstep.state, LockstepState::alone);
    EXPECT_FALSE(lockstep.hash_missing);
}

// ---- changes of the delay

// Two sides in one test: each side's lockstep is swapped in while it acts,
// and what one side's outbox hands over reaches the other at once.
struct TwoSides {
    Lockstep side[2];
};

// What side `e` makes in frame n: its mark (the frame, in the cell), and
// every seventh frame a new game seeded with the frame and a speed key, so
// that a one-shot order lost or run twice is seen.
EmpireOrders made_by(int e, uint32_t n) {
    EmpireOrders o = marked(e == 0 ? ORDERS_LEFT_HELD : ORDERS_RIGHT_HELD, n);
    if (n % 7 == 0) {
        o.flags |= ORDERS_NEW_GAME;
        o.seed = int64_t(n) * 10 + e;
        o.speed = uint8_t(1 + n % 4);
    }
    return o;
}

void deliver(TwoSides& two, int from) {
    lockstep = two.side[from];
    std::vector<NetMessage> sent;
    NetMessage m{};
    while (lockstep_take_outbox(m)) sent.push_back(m);
    two.side[from] = lockstep;
    lockstep = two.side[1 - from];
    for (const NetMessage& message : sent)
        ASSERT_EQ(lockstep_receive_orders(message.first_frame, message.orders, message.frame_count), nullptr);
    two.side[1 - from] = lockstep;
}

uint32_t made_frame_of(const EmpireOrders& o) { return uint32_t(o.cell_x) + 64u * o.cell_y; }

// Grown and shrunk at several frames, by one and by several, up and down
// in turn: both sides run the same orders in every frame; each side's
// orders act `delay` frames after they were made, the delay in force when
// they were made; a frame a grown delay leaves empty repeats the orders
// before it without their new game; orders made in the frames a shrink
// leaves without a frame join the next made, keeping the latest new game
// and speed key among them. No new game runs twice or where none was made.
TEST(Lockstep, DelayChangesAgreedForAFrameLoseAndRepeatNoOrders) {
    struct Change {
        uint32_t from;
        int delay;
    };
    struct Case {
        const char* name;
        int start;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        {"grow by one", 4, {{20, 5}}},
        {"grow by three", 4, {{20, 7}}},
        {"shrink by one", 8, {{30, 7}}},
        {"shrink by three at a new game's frame", 8, {{28, 5}}},
        {"to the least and back", 5, {{15, 2}, {60, 5}}},
        {"to the most and back", 2, {{10, 5}, {40, LOCKSTEP_MAX_DELAY}, {100, 27}, {200, 2}}},
        {"up and down in steps", 8, {{50, 11}, {100, 14}, {150, 13}, {200, 12}, {250, 15}, {300, 14}}},
        {"the very first frame", 3, {{1, 6}}},
    };
    const uint32_t last = 420;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSides two;
        for (int e : {0, 1}) {
            start_lockstep(e, c.start);
            for (const Change& change : c.changes) {
                if (change.from <= 1) {
                    ASSERT_EQ(lockstep_change_delay(change.delay, change.from), nullptr);
                }
            }
            two.side[e] = lockstep;
        }
        std::vector<FrameOrders> ran[2];
        size_t next_change = 0;
        while (next_change < c.changes.size() && c.changes[next_change].from <= 1) ++next_change;
        for (uint32_t n = 1; n <= last; ++n) {
            // Agreed a while before its frame, as the host's message says it.
            if (next_change < c.changes.size() && n + 2 == c.changes[next_change].from) {
                for (int e : {0, 1}) {
                    lockstep = two.side[e];
                    ASSERT_EQ(lockstep_change_delay(c.changes[next_change].delay, c.changes[next_change].from),
                              nullptr);
                    two.side[e] = lockstep;
                }
                ++next_change;
            }
            for (int e : {0, 1}) {
                lockstep = two.side[e];
                ASSERT_TRUE(lockstep_frame_ready()) << "side " << e << " frame " << n;
                FrameOrders frame{};
                lockstep_take_frame(made_by(e, n), frame);
                ran[e].push_back(frame);
                two.side[e] = lockstep;
            }
            deliver(two, 0);
            deliver(two, 1);
        }
        ASSERT_EQ(ran[0], ran[1]) << "both sides run the same orders";
        EXPECT_EQ(two.side[0].delay, c.changes.back().delay);

        // The frames each made frame acts in, worked out from the changes.
        for (int e : {0, 1}) {
            SCOPED_TRACE("empire " + std::to_string(e));
            std::vector<int64_t> seeds_run, seeds_expected;
            int delay = c.start;
            size_t k = 0;
            uint32_t filled_until = uint32_t(c.start) + 1;  // frames below are filled
            std::vector<uint32_t> held;                     // made frames waiting for a frame
            for (uint32_t m = 1; m <= last; ++m) {
                if (k < c.changes.size() && c.changes[k].from == m) {
                    const int before = delay;
                    delay = c.changes[k++].delay;
                    for (uint32_t f = filled_until; f < m + uint32_t(delay) && f <= last; ++f) {
                        // Grown: the orders of the frame before, without a new game.
                        ASSERT_EQ(ran[e][f - 1].empire[e], delay_fill_orders(ran[e][f - 2].empire[e])) << "frame " << f;
                    }
                    if (delay > before) filled_until = m + uint32_t(delay);
                }
                const uint32_t at = m + uint32_t(delay);
                if (at < filled_until) {
                    held.push_back(m);  // shrunk: no frame of its own
                    continue;
                }
                ASSERT_EQ(at, filled_until) << "made frame " << m;
                filled_until = at + 1;
                if (at > last) continue;
                const EmpireOrders& o = ran[e][at - 1].empire[e];
                EXPECT_EQ(made_frame_of(o), m) << "frame " << at;
                EmpireOrders expected = made_by(e, m);
                for (auto h = held.rbegin(); h != held.rend(); ++h) expected = merge_held_orders(made_by(e, *h), expected);
                EXPECT_EQ(o, expected) << "frame " << at;
                if (expected.flags & ORDERS_NEW_GAME) seeds_expected.push_back(expected.seed);
                held.clear();
            }
            // No new game runs where none was made (a filled frame), and none twice.
            for (const FrameOrders& f : ran[e])
                if (f.empire[e].flags & ORDERS_NEW_GAME) seeds_run.push_back(f.empire[e].seed);
            EXPECT_EQ(seeds_run, seeds_expected);
            EXPECT_TRUE(std::is_sorted(seeds_run.begin(), seeds_run.end()) &&
                        std::adjacent_find(seeds_run.begin(), seeds_run.end()) == seeds_run.end());
        }
    }
}

// The host proposes the next change only once it is settled: the guest may
// lag behind by the whole delay, and a change that reaches it before it ran
// the last one's frame is refused (a game dropped so, on a slow build). The
// host runs as far ahead as the guest's orders let it; settled must come
// exactly with the guest's first orders made from the change's frame on,
// and never before the guest has run that frame.
TEST(Lockstep, TheNextDelayChangeWaitsTillTheLaggingSideTookTheLast) {
    struct Case {
        const char* name;
        int start, next;
    };
    const Case cases[] = {{"grow", 8, 12}, {"shrink", 12, 8}, {"grow a lot", 2, LOCKSTEP_MAX_DELAY}};
    const uint32_t from = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSides two;
        for (int e : {0, 1}) {
            start_lockstep(e, c.start);
            ASSERT_EQ(lockstep_change_delay(c.next, from), nullptr);
            two.side[e] = lockstep;
        }
        bool settled = false;
        for (uint32_t guest_frame = 1; guest_frame <= from + 2 * LOCKSTEP_MAX_DELAY && !settled; ++guest_frame) {
            // The host runs every frame it can, then the guest one frame.
            lockstep = two.side[0];
            while (lockstep_frame_ready()) {
                FrameOrders frame{};
                lockstep_take_frame(made_by(0, lockstep.next_frame), frame);
            }
            two.side[0] = lockstep;
            deliver(two, 0);
            lockstep = two.side[1];
            ASSERT_TRUE(lockstep_frame_ready()) << "guest frame " << guest_frame;
            FrameOrders frame{};
            lockstep_take_frame(made_by(1, guest_frame), frame);
            two.side[1] = lockstep;
            deliver(two, 1);

            lockstep = two.side[0];
            settled = lockstep_delay_settled();
            const uint32_t newest_from_guest = lockstep.remote_until - 1;
            EXPECT_EQ(settled, newest_from_guest >= from + uint32_t(std::max(c.start, c.next)))
                << "guest orders up to " << newest_from_guest;
            if (!settled) continue;
            EXPECT_GT(two.side[1].next_frame, from) << "settled before the guest ran the change's frame";
            // What the host then proposes, the guest takes.
            lockstep = two.side[1];
            EXPECT_EQ(lockstep_change_delay(c.start, lockstep.next_frame + uint32_t(lockstep.delay) + 4), nullptr);
        }
        EXPECT_TRUE(settled) << "the change never settled";
    }
}

// What a change may not be: out of range, for a frame already run or beyond
// the window, while another is to come, or during a shrink's frames
// without orders of their own.
TEST(Lockstep, DelayChangesOutOfTurnAreRefused) {
    struct Case {
        const char* name;
        int delay;
        uint32_t from;
        const char* why;
    };
    const Case cases[] = {
        {"delay 1", 1, 20, "an input delay out of range"},
        {"delay 31", LOCKSTEP_MAX_DELAY + 1, 20, "an input delay out of range"},
        {"the frame just run", 5, 9, "a change of the input delay for a frame already run"},
        {"the next frame", 5, 10, nullptr},
        {"the window's last frame", 5, 10 + LOCKSTEP_WINDOW - 1, nullptr},
        {"beyond the window", 5, 10 + LOCKSTEP_WINDOW, "a change of the input delay beyond the window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_lockstep(0, 8);
        run_until(10);
        EXPECT_STREQ(lockstep_change_delay(c.delay, c.from), c.why);
        EXPECT_EQ(lockstep.pending_delay, c.why == nullptr ? c.delay : 0);
    }
    start_lockstep(0, 8);
    ASSERT_EQ(lockstep_change_delay(5, 12), nullptr);
    EXPECT_STREQ(lockstep_change_delay(6, 40), "a change of the input delay while another is to come");
    run_until(13);  // frame 12 shrank by 3: frames 12 to 14 have no frame of their own
    EXPECT_EQ(lockstep.skip_left, 2);
    EXPECT_STREQ(lockstep_change_delay(6, 14), "a change of the input delay too soon after the last");
    EXPECT_EQ(lockstep_change_delay(6, 15), nullptr);
}

}  // namespace
