// Keeps the main loop from presenting frames faster than the display shows
// them. With working vertical sync the buffer swap itself waits; where the
// driver refuses it, or accepts it but swaps at once (a virtual X server),
// the loop waits out the rest of each refresh before presenting.
#pragma once

struct FramePacing {
    double refresh_ms;     // one refresh of the display
    bool wait_for_refresh; // the loop waits before each present
    int quick_presents;    // presents in a row that came far sooner than a refresh
};

// vsync_accepted: the driver took a swap interval of 1. refresh_hz: the
// display's rate, 0 when unknown (60 Hz is assumed then).
void start_frame_pacing(FramePacing& pacing, bool vsync_accepted, int refresh_hz);

// Whole milliseconds to wait before presenting, given the time since the
// previous present.
int wait_before_present(const FramePacing& pacing, double since_last_present_ms);

// Records the time from one present to the next. While frames are being
// drawn, a run of presents far quicker than a refresh shows that vertical
// sync does not work after all, and waiting is switched on for good.
void note_present_interval(FramePacing& pacing, double interval_ms, bool drawing_frames);
