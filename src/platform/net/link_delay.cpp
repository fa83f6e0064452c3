/*
 * Turns ENet's round-trip and resend samples into a proposed input delay in frames.
 * link_delay_start resets the state, and link_delay_sample and link_delay_note_late fill two ring
 * buffers. link_delay_next reads them to decide whether a change is due. The caller reports the
 * delay it applied with link_delay_changed, which restarts the timing of the next change.
 */
#include "platform/net/link_delay.h"

#include <cmath>

namespace {

constexpr double FRAME_MS = 1000.0 / 60.0;

// The 75th percentile of n values (nearest rank; 1 <= n <= LINK_SAMPLES),
// sorted in place.
uint32_t upper_quartile(uint32_t* values, int n) {
    for (int i = 1; i < n; ++i) {
        const uint32_t v = values[i];
        int j = i;
        for (; j > 0 && values[j - 1] > v; --j) values[j] = values[j - 1];
        values[j] = v;
    }
    // Nearest rank is index (3n+3)/4 - 1, so 48 values give the 36th smallest, 4 give the third,
    // and 1 gives the only one.
    return values[(3 * n + 3) / 4 - 1];
}

int clamp_delay(const LinkDelay& link, int64_t frames) {
    if (frames < link.min_delay) return link.min_delay;
    if (frames > link.max_delay) return link.max_delay;
    return int(frames);
}

}  // namespace

void link_delay_start(LinkDelay& link, int delay, int min_delay, int max_delay, int64_t now_ms) {
    // The bounds are set before clamp_delay reads them. grew is true, so the first shrink waits
    // LINK_SHRINK_GAP_MS after the start.
    link = LinkDelay{};
    link.min_delay = min_delay;
    link.max_delay = max_delay;
    link.delay = clamp_delay(link, delay);
    link.changed_at_ms = now_ms;
    link.grew = true;
}

void link_delay_sample(LinkDelay& link, int64_t now_ms, uint32_t round_trip_ms, uint32_t resend_ms) {
    link.samples[link.sample_next] = LinkDelay::Sample{now_ms, round_trip_ms, resend_ms};
    link.sample_next = (link.sample_next + 1) % LINK_SAMPLES;
    if (link.sample_count < LINK_SAMPLES) ++link.sample_count;
}

void link_delay_note_late(LinkDelay& link, int64_t now_ms) {
    link.late_at_ms[link.late_next] = now_ms;
    link.late_next = (link.late_next + 1) % LINK_LATE_KEPT;
    if (link.late_count < LINK_LATE_KEPT) ++link.late_count;
}

bool link_delay_lossy(const LinkDelay& link, int64_t now_ms) {
    int recent = 0;
    for (int i = 0; i < link.late_count; ++i)
        if (now_ms - link.late_at_ms[i] <= LINK_LOSSY_SPAN_MS) ++recent;
    return recent >= LINK_LOSSY_LATE;
}

int link_delay_wanted(const LinkDelay& link, int64_t now_ms) {
    uint32_t trips[LINK_SAMPLES];
    uint32_t resends[LINK_SAMPLES];
    int n = 0;
    int64_t oldest = now_ms;
    // oldest and newest start inverted so that the first kept sample sets both. Samples older than
    // the span are skipped, whatever their place in the ring.
    int64_t newest = now_ms - LINK_SAMPLE_SPAN_MS;
    for (int i = 0; i < link.sample_count; ++i) {
        const LinkDelay::Sample& s = link.samples[i];
        if (now_ms - s.at_ms > LINK_SAMPLE_SPAN_MS) continue;
        trips[n] = s.round_trip_ms;
        resends[n] = s.resend_ms;
        ++n;
        if (s.at_ms < oldest) oldest = s.at_ms;
        if (s.at_ms > newest) newest = s.at_ms;
    }
    if (n == 0 || newest - oldest < LINK_MIN_SPAN_MS) return link.delay;
    uint64_t ms = upper_quartile(trips, n);
    int64_t frames = 1;
    if (link_delay_lossy(link, now_ms)) {
        ms += upper_quartile(resends, n);
        frames += 1;
    }
    // Example: a 50 ms quartile round trip is 3 frames rounded up, plus 1, giving 4. On a lossy
    // link with a 120 ms resend quartile, 170 ms is 11 frames, plus 2, giving 13.
    return clamp_delay(link, int64_t(std::ceil(double(ms) / FRAME_MS)) + frames);
}

int link_delay_next(const LinkDelay& link, int64_t now_ms) {
    const int64_t since = now_ms - link.changed_at_ms;
    if (since < LINK_CHANGE_GAP_MS) return link.delay;
    const int wanted = link_delay_wanted(link, now_ms);
    if (wanted >= link.delay + LINK_GROW_MARGIN) {
        // Example: at delay 4, a wanted 11 grows it to 8. Shrinking needs wanted at most delay -
        // 3, so at delay 10 a wanted 7 steps it to 9.
        const int step = wanted - link.delay < LINK_GROW_STEP ? wanted - link.delay : LINK_GROW_STEP;
        return link.delay + step;
    }
    if (wanted <= link.delay - LINK_SHRINK_MARGIN && since >= (link.grew ? LINK_SHRINK_GAP_MS : LINK_SHRINK_EVERY_MS))
        return link.delay - 1;
    return link.delay;
}

void link_delay_changed(LinkDelay& link, int delay, int64_t now_ms) {
    // grew is taken before delay is overwritten, comparing the caller's unclamped value with the
    // old delay.
    link.grew = delay > link.delay;
    link.delay = clamp_delay(link, delay);
    link.changed_at_ms = now_ms;
}
