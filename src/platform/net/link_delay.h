// The input delay a link wants, from what ENet measures of it during the
// game: its smoothed round trip and the time after which it resends a
// datagram that was not acknowledged. The host samples both a few times a
// second, notes every arrival that came late (a resend of its own, a frame
// that had to wait for the other side), and proposes a new delay when the
// wanted one is clearly different. Plain data and free functions, so that
// tests feed them a link of their own making.
#pragma once
#include <cstdint>

// Samples kept: about 8 s at one every 10 frames. The round trip and the
// resend time count in frames of 1/60 s, rounded up: the guest, which
// starts a one-way trip before the host, needs the host's orders a whole
// round trip after they were made.
constexpr int LINK_SAMPLES = 48;
constexpr int64_t LINK_SAMPLE_SPAN_MS = 8000;
// A judgement needs samples over at least this long: a game that runs
// faster than it is played (a test's) never changes its delay.
constexpr int64_t LINK_MIN_SPAN_MS = 2000;
// The link counts as lossy while at least LINK_LOSSY_LATE late arrivals
// fell within the last LINK_LOSSY_SPAN_MS; the delay then covers a resend.
// ENet also resends now and then on a clean link, when an acknowledgement
// comes a frame later than its estimate allows (one in several seconds
// through the test relay): two are no proof. At 5% loss the host resends
// in about a fifth of its samples, 25 or so in 20 s.
constexpr int LINK_LOSSY_LATE = 10;
constexpr int64_t LINK_LOSSY_SPAN_MS = 20000;
constexpr int LINK_LATE_KEPT = 32;
// Growing: as soon as the wanted delay is more (a frame that waits costs
// more than a frame of delay), by at most
// LINK_GROW_STEP frames at a time. Shrinking: only when at least
// LINK_SHRINK_MARGIN less, one frame at a time. Between two changes at least
// LINK_CHANGE_GAP_MS (frames that wait cost more than a frame of delay);
// before a shrink LINK_SHRINK_GAP_MS since the last grow (a link that just
// turned bad is not trusted to be good again at once), or
// LINK_SHRINK_EVERY_MS since the last shrink.
constexpr int LINK_GROW_MARGIN = 1;
constexpr int LINK_GROW_STEP = 4;
constexpr int LINK_SHRINK_MARGIN = 3;
constexpr int64_t LINK_CHANGE_GAP_MS = 1000;
constexpr int64_t LINK_SHRINK_GAP_MS = 10000;
constexpr int64_t LINK_SHRINK_EVERY_MS = 3000;

struct LinkDelay {
    int min_delay, max_delay;   // the bounds of every delay proposed
    int delay;                  // the delay in force (or agreed to come)
    int64_t changed_at_ms;      // when it was last changed
    bool grew;                  // and whether it grew then (or the game began)
    // The samples, oldest overwritten first.
    struct Sample {
        int64_t at_ms;
        uint32_t round_trip_ms;
        uint32_t resend_ms;
    } samples[LINK_SAMPLES];
    int sample_count;
    int sample_next;
    int64_t late_at_ms[LINK_LATE_KEPT];
    int late_count;
    int late_next;
};

// A new game whose delay is `delay`, agreed at `now_ms`.
void link_delay_start(LinkDelay& link, int delay, int min_delay, int max_delay, int64_t now_ms);
// ENet's measure of the link now: its round trip and its resend timeout.
void link_delay_sample(LinkDelay& link, int64_t now_ms, uint32_t round_trip_ms, uint32_t resend_ms);
// Something arrived late (it was resent, or a frame waited for it).
void link_delay_note_late(LinkDelay& link, int64_t now_ms);
// Whether the link counts as lossy now.
bool link_delay_lossy(const LinkDelay& link, int64_t now_ms);
// The delay the samples of the last LINK_SAMPLE_SPAN_MS ask for, within the
// bounds: their 75th percentile round trip, plus the 75th percentile resend
// time when the link is lossy, in frames of 1/60 s, and one frame more for
// the orders that wait a frame before they go (and, lossy, one more: a
// resend goes out only when the network is next served, up to a frame
// later). The current delay when the
// recent samples span less than LINK_MIN_SPAN_MS.
int link_delay_wanted(const LinkDelay& link, int64_t now_ms);
// The next delay to propose now: the current one, or a step towards the
// wanted one (see the margins above). Proposing is up to the caller, who
// then notes it with link_delay_changed.
int link_delay_next(const LinkDelay& link, int64_t now_ms);
void link_delay_changed(LinkDelay& link, int delay, int64_t now_ms);
