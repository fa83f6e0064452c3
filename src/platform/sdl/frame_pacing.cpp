#include "platform/sdl/frame_pacing.h"

namespace {
constexpr int default_refresh_hz = 60;
// This many quick presents in a row (a third of a second at 60 Hz) are no
// accident of timing.
constexpr int quick_presents_for_proof = 20;
}  // namespace

void start_frame_pacing(FramePacing& pacing, bool vsync_accepted, int refresh_hz) {
    if (refresh_hz <= 0) refresh_hz = default_refresh_hz;
    pacing.refresh_ms = 1000.0 / refresh_hz;
    pacing.wait_for_refresh = !vsync_accepted;
    pacing.quick_presents = 0;
}

int wait_before_present(const FramePacing& pacing, double since_last_present_ms) {
    if (!pacing.wait_for_refresh) return 0;
    const double rest = pacing.refresh_ms - since_last_present_ms;
    if (rest <= 0.0) return 0;
    return static_cast<int>(rest + 0.5);
}

void note_present_interval(FramePacing& pacing, double interval_ms, bool drawing_frames) {
    if (pacing.wait_for_refresh || !drawing_frames) return;
    if (interval_ms < pacing.refresh_ms * 0.5) {
        pacing.quick_presents += 1;
        if (pacing.quick_presents >= quick_presents_for_proof) pacing.wait_for_refresh = true;
    } else {
        pacing.quick_presents = 0;
    }
}
