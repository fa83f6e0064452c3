// What the input delay follows: the round trip measured during the game, a
// resend's time once the link is lossy, and only clear changes, in steps.
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/link_delay.h"

namespace {

constexpr int MIN_DELAY = 2;
constexpr int MAX_DELAY = 30;

struct Link {
    uint32_t round_trip_ms;
    uint32_t resend_ms;
    std::vector<int64_t> late_ms;  // when late arrivals came
};

// A link sampled every 100 ms from t = 0 to t = until_ms.
LinkDelay sampled(int delay, const Link& link, int64_t until_ms) {
    LinkDelay d;
    link_delay_start(d, delay, MIN_DELAY, MAX_DELAY, 0);
    for (int64_t t = 0; t <= until_ms; t += 100) link_delay_sample(d, t, link.round_trip_ms, link.resend_ms);
    for (int64_t t : link.late_ms) link_delay_note_late(d, t);
    return d;
}

// `count` late arrivals: the first at first_ms, the others at rest_ms.
std::vector<int64_t> late(int count, int64_t first_ms, int64_t rest_ms) {
    std::vector<int64_t> times(size_t(count), rest_ms);
    if (count > 0) times[0] = first_ms;
    return times;
}

}  // namespace

// The wanted delay: the round trip in frames of 1/60 s rounded up, one frame
// more, and a resend's time and another frame once ten late arrivals fell
// within 20 s.
TEST(LinkDelay, WantedDelayFollowsRoundTripAndLoss) {
    struct Case {
        const char* name;
        Link link;
        int64_t now_ms;
        bool lossy;
        int wanted;
    };
    const Case cases[] = {
        {"loopback", {1, 30, {}}, 10000, false, 2},
        {"120 ms", {120, 200, {}}, 10000, false, 9},                 // 7.2 frames: 8, + 1
        {"just under 7 frames", {116, 200, {}}, 10000, false, 8},    // 6.96: 7, + 1
        {"just over 7 frames", {117, 200, {}}, 10000, false, 9},     // 7.02: 8, + 1
        {"nine late arrivals are luck", {120, 200, late(9, 1000, 9000)}, 10000, false, 9},
        {"ten make it lossy", {120, 200, late(10, 1000, 9000)}, 10000, true, 22},  // 320 ms: 20, + 2
        {"ten, the oldest exactly 20 s ago", {120, 200, late(10, 0, 20000)}, 20000, true, 22},
        {"the oldest 1 ms too old", {120, 200, late(10, 0, 20001)}, 20001, false, 9},
        {"a very slow link is held at the most", {900, 900, {}}, 10000, false, MAX_DELAY},
        {"lossy and slow: the most", {400, 600, late(10, 1, 2)}, 10000, true, MAX_DELAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkDelay d = sampled(8, c.link, c.now_ms);
        EXPECT_EQ(link_delay_lossy(d, c.now_ms), c.lossy);
        EXPECT_EQ(link_delay_wanted(d, c.now_ms), c.wanted);
    }
}

// The 75th percentile: a quarter of the samples may spike without moving it.
TEST(LinkDelay, WantedDelayTakesUpperQuartileOfRecentSamples) {
    LinkDelay d;
    link_delay_start(d, 5, MIN_DELAY, MAX_DELAY, 0);
    // 40 samples, 10 of them (a quarter) at 500 ms, the others at 60 ms.
    for (int i = 0; i < 40; ++i) link_delay_sample(d, 1000 + i * 100, i % 4 == 0 ? 500 : 60, 100);
    EXPECT_EQ(link_delay_wanted(d, 5000), 5);  // 60 ms: 3.6 frames: 4, + 1
    // One more spike and the quartile is a spike.
    link_delay_sample(d, 5000, 500, 100);
    EXPECT_EQ(link_delay_wanted(d, 5000), MAX_DELAY);  // 500 ms: 31 frames, held at the most
}

// Which samples count: those of the last 8 s (exactly 8 s old still does),
// and only when they span 2 s at least; else the delay stays as it is.
TEST(LinkDelay, OnlyRecentSamplesOverTwoSecondsCount) {
    struct Case {
        const char* name;
        int64_t first_ms, second_ms, now_ms;
        int wanted;
    };
    const Case cases[] = {
        {"two samples 2 s apart", 0, 2000, 3000, MAX_DELAY},
        {"the older exactly 8 s old", 0, 2000, 8000, MAX_DELAY},
        {"the older 1 ms too old", 0, 2000, 8001, 5},
        {"2 s less 1 ms apart", 0, 1999, 5000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkDelay d;
        link_delay_start(d, 5, MIN_DELAY, MAX_DELAY, 0);
        link_delay_sample(d, c.first_ms, 500, 100);
        link_delay_sample(d, c.second_ms, 500, 100);
        EXPECT_EQ(link_delay_wanted(d, c.now_ms), c.wanted);
    }
}

// When the delay moves: growing at once, shrinking only when the wanted
// delay is clearly less,
// growing by up to 4 frames, shrinking by one, never sooner than 1 s after
// the last change, and shrinking only 10 s after a grow, 3 s after a shrink.
TEST(LinkDelay, NextDelayStepsWithHysteresis) {
    struct Case {
        const char* name;
        int delay;
        uint32_t round_trip_ms;  // steady during the samples
        int64_t changed_at_ms;
        int64_t now_ms;
        int next;
        bool grew = true;  // the last change (or the start)
    };
    const Case cases[] = {
        {"wanted as it is", 9, 120, 0, 20000, 9},
        {"wanted one more: grows by one", 8, 120, 0, 20000, 9},
        {"wanted two more: grows by two", 7, 120, 0, 20000, 9},
        {"wanted far more: grows by four", 2, 120, 0, 20000, 6},
        {"wanted two less: stays", 11, 120, 0, 20000, 11},
        {"wanted three less: shrinks by one", 12, 120, 0, 20000, 11},
        {"wanted far less: shrinks by one", 30, 120, 0, 20000, 29},
        {"grow 1 s after a change", 2, 120, 19000, 20000, 6},
        {"no grow sooner", 2, 120, 19001, 20000, 2},
        {"shrink 10 s after a change", 30, 120, 10000, 20000, 29},
        {"no shrink sooner", 30, 120, 10001, 20000, 30},
        {"another shrink 3 s after a shrink", 30, 120, 17000, 20000, 29, false},
        {"no shrink sooner after a shrink", 30, 120, 17001, 20000, 30, false},
        {"a grow 1 s after a shrink", 2, 120, 19000, 20000, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkDelay d;
        link_delay_start(d, c.delay, MIN_DELAY, MAX_DELAY, 0);
        for (int64_t t = c.now_ms - 5000; t <= c.now_ms; t += 100) link_delay_sample(d, t, c.round_trip_ms, 200);
        link_delay_changed(d, c.delay, c.changed_at_ms);
        d.grew = c.grew;
        EXPECT_EQ(link_delay_next(d, c.now_ms), c.next);
    }
}

// A game on a lossy link settles: fed the same link for a minute, the delay
// climbs in steps to what a resend needs and then stays there.
TEST(LinkDelay, SettlesOnSteadyLossyLink) {
    LinkDelay d;
    link_delay_start(d, 8, MIN_DELAY, MAX_DELAY, 0);
    std::vector<int> delays;
    for (int64_t t = 0; t <= 60000; t += 100) {
        link_delay_sample(d, t, 120 + uint32_t(t / 100 % 3) * 5, 200);
        if (t % 500 == 0) link_delay_note_late(d, t);
        const int next = link_delay_next(d, t);
        if (next != d.delay) {
            EXPECT_LE(next - d.delay, LINK_GROW_STEP) << "at " << t;
            EXPECT_GE(next - d.delay, -1) << "at " << t;
            link_delay_changed(d, next, t);
            delays.push_back(next);
        }
    }
    ASSERT_FALSE(delays.empty());
    // 9 for the round trip once 2 s of samples are in; lossy from 4.5 s:
    // 130 + 200 ms, 19.8 frames: 20, + 2; by steps of 4 from 9.
    EXPECT_EQ(delays, (std::vector<int>{9, 13, 17, 21, 22}));
    EXPECT_EQ(d.delay, 22);
}
