#include "platform/sdl/frame_pacing.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t NS_PER_SECOND = 1000000000;
// This many quick presents in a row (a third of a second) are no accident.
constexpr int QUICK_PRESENTS_FOR_PROOF = 20;

int64_t deadline_of(const FramePacing& pacing, int64_t index) {
    return pacing.origin_ns + index * NS_PER_SECOND / pacing.fps;
}

void restart_deadlines(FramePacing& pacing, int64_t origin_ns) {
    pacing.origin_ns = origin_ns;
    pacing.frame_index = 0;
}

int64_t steady_now_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

// A signal may end the sleep early; the deadline stays the same.
void steady_sleep_until_ns(int64_t deadline_ns) {
    const timespec deadline{static_cast<time_t>(deadline_ns / NS_PER_SECOND),
                            static_cast<long>(deadline_ns % NS_PER_SECOND)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace

const PacerClock steady_pacer_clock{steady_now_ns, steady_sleep_until_ns};

void start_frame_pacing(FramePacing& pacing, int fps, bool vsync_paces, int64_t now_ns) {
    pacing.fps = fps > 0 ? fps : 0;
    pacing.vsync_paces = vsync_paces && pacing.fps > 0;
    pacing.last_present_ns = now_ns;
    pacing.quick_presents = 0;
    restart_deadlines(pacing, now_ns);
}

void wait_for_frame_deadline(FramePacing& pacing, const PacerClock& clock) {
    if (pacing.fps == 0 || pacing.vsync_paces) return;
    pacing.frame_index += 1;
    const int64_t now = clock.now_ns();
    if (now > deadline_of(pacing, pacing.frame_index + PACER_CATCH_UP_FRAMES)) {
        // Far behind: this frame and the next few go at once, then the
        // steady pace resumes; the rest of the debt is forgotten.
        restart_deadlines(pacing, now - PACER_CATCH_UP_FRAMES * NS_PER_SECOND / pacing.fps);
        return;
    }
    const int64_t deadline = deadline_of(pacing, pacing.frame_index);
    if (now < deadline) clock.sleep_until_ns(deadline);
}

void note_present(FramePacing& pacing, int64_t now_ns, bool drawing_frames) {
    const int64_t interval = now_ns - pacing.last_present_ns;
    pacing.last_present_ns = now_ns;
    if (!pacing.vsync_paces || !drawing_frames) return;
    if (interval < NS_PER_SECOND / pacing.fps / 2) {
        pacing.quick_presents += 1;
        if (pacing.quick_presents >= QUICK_PRESENTS_FOR_PROOF) {
            pacing.vsync_paces = false;
            restart_deadlines(pacing, now_ns);
        }
    } else {
        pacing.quick_presents = 0;
    }
}

bool display_matches_rate(int refresh_hz, int fps) {
    // Displays sold as 60 Hz often run at 59.94 and may report 59.
    return fps > 0 && refresh_hz >= fps - 1 && refresh_hz <= fps + 1;
}
