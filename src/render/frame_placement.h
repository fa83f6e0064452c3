// Where the game's frame lies in a window that shows it enlarged: the game
// always draws its 640 x 480 frame, and the window shows it a whole number
// of times larger, centred, with black bars around when the window is
// larger still (fullscreen). Pointer positions in the window are mapped
// back to the frame's own pixels, so the rules see the same input at every
// enlargement.
#pragma once

struct FramePlacement {
    int scale;          // each frame pixel is scale x scale window pixels
    int left, top;      // window pixel of the frame's top-left corner (y down)
    int window_width;   // the window's drawable size
    int window_height;
};

// The largest whole enlargement of a frame_width x frame_height frame that
// fits in width x height, from 1 (even when not even that fits) to max_scale.
int largest_scale_within(int width, int height, int frame_width, int frame_height, int max_scale);

// The enlargement of a window that shows the frame on a desktop whose
// usable area is width x height: the chosen scale while its window fits
// (exactly filling the area still fits), else the largest that fits, never
// below 1; a chosen 0 asks for the largest that fits. reduced says that the
// chosen scale did not fit.
struct WindowScale {
    int scale;
    bool reduced;
};
WindowScale window_scale_within(int chosen, int width, int height, int frame_width, int frame_height, int max_scale);

// The frame enlarged by scale, centred in the window (at its top-left when
// the window is smaller).
FramePlacement place_frame(int window_width, int window_height, int frame_width, int frame_height, int scale);

// The frame pixel under window pixel (x, y); false over the bars or outside.
bool window_to_frame_pixel(const FramePlacement& placement, int frame_width, int frame_height, int x, int y,
                           int* frame_x, int* frame_y);
