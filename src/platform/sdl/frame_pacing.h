// Paces the main loop at a steady number of frames per second, whatever the
// display's refresh: every rule counts frames, so the game's speed must not
// follow the screen. Each frame has a deadline, origin + n / fps, reckoned
// from one origin so that rounding never piles up; the loop sleeps until
// that deadline on the steady clock and never spins on the clock.
// Where the display refreshes at the pace's own rate, the buffer swap's
// vertical sync does the waiting instead, unless it turns out to swap at
// once (a virtual X server).
#pragma once
#include <cstdint>

// The clock the pacer reads and sleeps on: the system's steady clock in the
// game, a fake one in the tests.
struct PacerClock {
    int64_t (*now_ns)();
    // Returns at the time deadline_ns of now_ns or later, never sooner.
    void (*sleep_until_ns)(int64_t deadline_ns);
};

// The steady clock (CLOCK_MONOTONIC), sleeping with absolute deadlines: a
// sleep that wakes late does not push the next deadline back.
extern const PacerClock steady_pacer_clock;

struct FramePacing {
    int fps;                // frames per second; 0: as fast as it can
    bool vsync_paces;       // the buffer swap itself waits for the display
    int64_t origin_ns;      // the time from which the deadlines are reckoned
    int64_t frame_index;    // deadline of this frame: origin + index / fps
    int64_t last_present_ns;
    int quick_presents;     // presents in a row far sooner than a frame
};

// The game window's pacer.
extern FramePacing window_pacing;

// After a stall (a pause key, a busy machine) at most this many frames run
// without waiting to make up for it; older debt is dropped.
constexpr int PACER_CATCH_UP_FRAMES = 4;

// fps: the wanted rate (0 for no pacing). vsync_paces: the swap interval of
// 1 was accepted on a display whose refresh is this rate.
void start_frame_pacing(FramePacing& pacing, int fps, bool vsync_paces, int64_t now_ns);

// Waits until the next frame's deadline; returns at once when it has passed.
void wait_for_frame_deadline(FramePacing& pacing, const PacerClock& clock);

// Records a present. While frames are being drawn, a run of presents far
// quicker than a frame shows that vertical sync does not wait after all, and
// the pacer takes over for good, from this present on.
void note_present(FramePacing& pacing, int64_t now_ns, bool drawing_frames);

// Whether a display refreshing at refresh_hz keeps this rate by itself.
bool display_matches_rate(int refresh_hz, int fps);
