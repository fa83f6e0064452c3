/*
 * Turns a seeded generator into one frame of human-like input: move() glides the pointer with
 * bounce, counts down the hold counters of the two buttons and of one key, and writes the results
 * into the shared input state (mouse_x, mouse_y, mouse_buttons, key_down,
 * scripted_platform.keys_held). At most one key is held at a time. A key is released on the frame
 * its counter reaches zero, and a new one may be drawn in that same call.
 */
#include "busy_mouse.h"

#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "world/config.h"

namespace {

// Keys held now and then: those read through key_held, and the arrows and
// page keys the main loop reads from the flags.
struct HeldKey {
    int key;
    bool flag;  // in key_down rather than on the live keyboard
};
constexpr HeldKey keys[] = {
    {VK_H, false},  {VK_F5, false},   {VK_F6, false}, {VK_F3, false},  {VK_SPACE, false},
    {VK_UP, true},  {VK_RIGHT, true}, {VK_PRIOR, true}, {VK_NEXT, true}, {VK_BACK, false},
};

// Steps one axis and reflects it off the edge. For example, position 638, velocity 5 and high 639
// give 643, which is past the edge, so velocity becomes -5 and the position is clamped to 639.
int bounce(int position, int* velocity, int low, int high) {
    position += *velocity;
    if (position < low || position > high) {
        *velocity = -*velocity;
        position = position < low ? low : high;
    }
    return position;
}

}  // namespace

// A seed of 0 is replaced by a fixed nonzero constant, so seed 0 and that constant give the same
// mouse.
BusyMouse::BusyMouse(uint64_t seed) : InputDice(seed ? seed : 0x9E3779B97F4A7C15ull) {}

void BusyMouse::move() {
    if (one_in(30)) {
        vx_ = between(-9, 9);
        vy_ = between(-7, 7);
    }
    x_ = bounce(x_, &vx_, 0, screen_width - 1);
    y_ = bounce(y_, &vy_, 0, screen_height - 1);
    mouse_x = x_;
    mouse_y = y_;

    if (left_frames_ > 0) --left_frames_;
    else if (one_in(90)) left_frames_ = between(5, 60);
    if (right_frames_ > 0) --right_frames_;
    else if (one_in(120)) right_frames_ = between(1, 8);
    mouse_buttons[MOUSE_LEFT] = left_frames_ > 0;
    mouse_buttons[MOUSE_RIGHT] = right_frames_ > 0;

    if (key_frames_ > 0 && --key_frames_ == 0) {
        if (key_is_flag_) key_down[key_] = 0;
        else scripted_platform.keys_held[key_] = false;
    }
    if (key_frames_ == 0 && one_in(400)) {
        const HeldKey& k = keys[below(int(sizeof keys / sizeof keys[0]))];
        key_ = k.key;
        key_is_flag_ = k.flag;
        key_frames_ = between(1, 12);
        if (k.flag) key_down[key_] = 1;
        else scripted_platform.keys_held[key_] = true;
    }
}
