// The frame pacer on a fake clock: a steady rate with no drift over long
// runs, a few frames of catching up after a stall and no more, and vertical
// sync trusted only while it really waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/sdl/frame_pacing.h"

namespace {

constexpr int64_t MS = 1000000;
constexpr int64_t SECOND = 1000 * MS;

// Time moves only when the pacer reads the clock (a little, as a real read
// costs) or sleeps (until its deadline and always a bit later, as real
// sleeps end), or when the test says a frame's work took so long.
struct FakeClock {
    static int64_t now;
    static int64_t read_cost;
    static int64_t oversleep;
    static int64_t slept;
    static int sleeps;
    static int reads;
    static int64_t read() {
        reads += 1;
        return now += read_cost;
    }
    static void sleep_until(int64_t deadline) {
        sleeps += 1;
        if (deadline > now) {
            slept += deadline - now;
            now = deadline;
        }
        now += oversleep;
    }
    static void reset(int64_t oversleep_ns) {
        now = 5 * SECOND;
        read_cost = 1000;
        oversleep = oversleep_ns;
        slept = 0;
        sleeps = 0;
        reads = 0;
    }
};
int64_t FakeClock::now = 0;
int64_t FakeClock::read_cost = 0;
int64_t FakeClock::oversleep = 0;
int64_t FakeClock::slept = 0;
int FakeClock::sleeps = 0;
int FakeClock::reads = 0;

const PacerClock fake_clock{FakeClock::read, FakeClock::sleep_until};

// Runs frames whose work takes work_ns each (or what work_of says), and
// returns the time of each present.
std::vector<int64_t> run_frames(FramePacing& pacing, int frames, int64_t (*work_of)(int frame)) {
    std::vector<int64_t> presents;
    presents.reserve(frames);
    for (int f = 0; f < frames; ++f) {
        FakeClock::now += work_of(f);
        wait_for_frame_deadline(pacing, fake_clock);
        presents.push_back(FakeClock::now);
        note_present(pacing, FakeClock::now, true);
    }
    return presents;
}

int64_t five_ms(int) { return 5 * MS; }

TEST(FramePacer, SixtyFramesASecondWithoutDriftOverAHundredThousandFrames) {
    struct Case {
        int fps;
        int64_t oversleep;
    };
    // Sleeps that end on time, a little late, and very late (then that
    // frame is late, and the next deadline is still where it was).
    for (const Case c : {Case{60, 0}, Case{60, 300000}, Case{60, 2 * MS}, Case{144, 300000}, Case{30, 300000}}) {
        SCOPED_TRACE(::testing::Message() << c.fps << " fps, sleeps " << c.oversleep << " ns late");
        FakeClock::reset(c.oversleep);
        FramePacing pacing;
        const int64_t start = FakeClock::now;
        start_frame_pacing(pacing, c.fps, false, start);
        const int frames = 100000;
        const std::vector<int64_t> presents = run_frames(pacing, frames, five_ms);
        int64_t worst_late = 0;
        for (int f = 0; f < frames; ++f) {
            const int64_t deadline = start + int64_t(f + 1) * SECOND / c.fps;
            ASSERT_GE(presents[f], deadline) << "frame " << f << " came early";
            worst_late = std::max(worst_late, presents[f] - deadline);
        }
        // Each present late by no more than its sleep's lateness and a few
        // microseconds, so the last one is too: 100,000 frames take exactly
        // 100,000 / fps seconds.
        EXPECT_LE(worst_late, c.oversleep + 10000);
        // The whole wait is one sleep a frame; the clock is read once a
        // frame, never watched.
        EXPECT_EQ(FakeClock::sleeps, frames);
        EXPECT_EQ(FakeClock::reads, frames);
    }
}

TEST(FramePacer, SlowFramesNowAndThenAreMadeUpSoTheRateHolds) {
    const int64_t sleep_late = 100000;
    FakeClock::reset(sleep_late);
    FramePacing pacing;
    const int64_t start = FakeClock::now;
    start_frame_pacing(pacing, 60, false, start);
    // Every tenth frame takes 25 ms, eight more than its share; the frame
    // after it makes that up.
    const std::vector<int64_t> presents =
        run_frames(pacing, 6001, [](int f) -> int64_t { return f % 10 == 9 ? 25 * MS : 5 * MS; });
    for (int f = 0; f < 6001; f += 10) {
        const int64_t deadline = start + int64_t(f + 1) * SECOND / 60;
        ASSERT_LE(presents[f] - deadline, sleep_late + 20000) << "frame " << f << " is not back on time";
    }
}

TEST(FramePacer, AfterAStallOnlyAFewFramesCatchUpAndTheDebtIsDropped) {
    // Stalls that leave 3.5 frames of debt (all made up), 4.4 (just over the
    // cap) and far more.
    for (int64_t stall : {70 * MS, 85 * MS, 100 * MS, 1 * SECOND, 30 * SECOND}) {
        SCOPED_TRACE(::testing::Message() << "stall of " << stall / MS << " ms");
        FakeClock::reset(100000);
        FramePacing pacing;
        start_frame_pacing(pacing, 60, false, FakeClock::now);
        run_frames(pacing, 400, five_ms);
        // The stall itself, then count the frames that go without waiting.
        FakeClock::now += stall;
        const std::vector<int64_t> after = run_frames(pacing, 200, five_ms);
        // The frames made up: how many more than the steady pace allows
        // were shown in the time after the stall.
        const double shown_in_time = double(after.back() - after.front()) * 60 / SECOND;
        const double made_up = double(after.size() - 1) - shown_in_time;
        // The debt: the stall and the frame's work, less the frame's own
        // share. Under the cap it is made up whole, over it exactly the cap.
        const double debt = double(stall + 5 * MS) * 60 / SECOND - 1;
        EXPECT_NEAR(made_up, std::min(debt, double(PACER_CATCH_UP_FRAMES)), 0.02) << "frames made up after the stall";
        // Then, once made up, the steady pace again: one frame every 1/60 s.
        for (size_t f = 100; f < after.size(); ++f) {
            const int64_t interval = after[f] - after[f - 1];
            ASSERT_NEAR(double(interval), double(SECOND / 60), 0.2 * MS) << "frame " << f << " after the stall";
        }
    }
}

TEST(FramePacer, NoPacingAtZeroFpsAndNoWaitingWhileVsyncPaces) {
    for (const bool vsync : {false, true}) {
        FakeClock::reset(0);
        FramePacing pacing;
        start_frame_pacing(pacing, vsync ? 60 : 0, vsync, FakeClock::now);
        const int64_t start = FakeClock::now;
        // Under vsync the swap takes the time (16 ms here); at fps 0 nothing.
        for (int f = 0; f < 1000; ++f) {
            FakeClock::now += 5 * MS;
            wait_for_frame_deadline(pacing, fake_clock);
            if (vsync) FakeClock::now += 16 * MS;
            note_present(pacing, FakeClock::now, true);
        }
        EXPECT_EQ(FakeClock::sleeps, 0) << (vsync ? "vsync" : "fps 0");
        EXPECT_EQ(FakeClock::now - start, 1000 * (vsync ? 21 : 5) * MS);
        EXPECT_EQ(pacing.vsync_paces, vsync);
    }
}

TEST(FramePacer, VsyncThatSwapsAtOnceIsFoundOutAndThePacerTakesOver) {
    FakeClock::reset(0);
    FramePacing pacing;
    start_frame_pacing(pacing, 60, true, FakeClock::now);
    // An occasional quick present is no proof.
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 19; ++i) note_present(pacing, FakeClock::now += 2 * MS, true);
        note_present(pacing, FakeClock::now += 17 * MS, true);
    }
    EXPECT_TRUE(pacing.vsync_paces);
    // Nor are presents exactly half a frame apart: quick means quicker.
    for (int i = 0; i < 40; ++i) note_present(pacing, FakeClock::now += SECOND / 60 / 2, true);
    EXPECT_TRUE(pacing.vsync_paces);
    // Nor are the quick presents of a minimised window, which draws nothing.
    for (int i = 0; i < 100; ++i) note_present(pacing, FakeClock::now += 100000, false);
    EXPECT_TRUE(pacing.vsync_paces);
    // Twenty drawn frames in a row far quicker than 1/60 s are.
    for (int i = 0; i < 20; ++i) note_present(pacing, FakeClock::now += 2 * MS, true);
    ASSERT_FALSE(pacing.vsync_paces);
    const int64_t takeover = FakeClock::now;
    const std::vector<int64_t> presents = run_frames(pacing, 600, [](int) -> int64_t { return 2 * MS; });
    EXPECT_NEAR(double(presents.back() - takeover), double(10 * SECOND), 0.1 * MS);
}

TEST(FramePacer, VsyncOnlyWhereTheDisplayRefreshesAtTheRate) {
    EXPECT_TRUE(display_matches_rate(60, 60));
    EXPECT_TRUE(display_matches_rate(59, 60));  // a 59.94 Hz display
    EXPECT_TRUE(display_matches_rate(61, 60));
    EXPECT_FALSE(display_matches_rate(144, 60));
    EXPECT_FALSE(display_matches_rate(75, 60));
    EXPECT_FALSE(display_matches_rate(0, 60));  // unknown
    EXPECT_FALSE(display_matches_rate(60, 0));  // unpaced
    EXPECT_TRUE(display_matches_rate(144, 144));
}

}  // namespace
