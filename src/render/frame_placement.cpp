/*
 * Whole-number enlargement arithmetic: choosing a scale that fits, centring the frame, and mapping
 * window pixels back to frame pixels.
 */
#include "render/frame_placement.h"

int largest_scale_within(int width, int height, int frame_width, int frame_height, int max_scale) {
    int scale = 1;
    while (scale < max_scale && frame_width * (scale + 1) <= width && frame_height * (scale + 1) <= height) ++scale;
    return scale;
}

WindowScale window_scale_within(int chosen, int width, int height, int frame_width, int frame_height,
                                int max_scale) {
    const int fits = largest_scale_within(width, height, frame_width, frame_height, max_scale);
    if (chosen <= 0) return {fits, false};
    if (chosen <= fits) return {chosen, false};
    return {fits, true};
}

FramePlacement place_frame(int window_width, int window_height, int frame_width, int frame_height, int scale) {
    FramePlacement placement;
    placement.scale = scale < 1 ? 1 : scale;
    placement.window_width = window_width;
    placement.window_height = window_height;
    const int spare_x = window_width - frame_width * placement.scale;
    const int spare_y = window_height - frame_height * placement.scale;
    // Continuing that example, the frame's left is 320 and its top is 60; odd spare pixels go to
    // the right and bottom.
    placement.left = spare_x > 0 ? spare_x / 2 : 0;
    placement.top = spare_y > 0 ? spare_y / 2 : 0;
    return placement;
}

bool window_to_frame_pixel(const FramePlacement& placement, int frame_width, int frame_height, int x, int y,
                           int* frame_x, int* frame_y) {
    const int dx = x - placement.left;
    const int dy = y - placement.top;
    // Checked before dividing because integer division truncates toward zero, so dx = -1 at scale
    // 2 would otherwise land on frame column 0.
    if (dx < 0 || dy < 0) return false;
    const int fx = dx / placement.scale;
    const int fy = dy / placement.scale;
    if (fx >= frame_width || fy >= frame_height) return false;
    *frame_x = fx;
    *frame_y = fy;
    return true;
}
