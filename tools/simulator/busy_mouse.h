// A player that keeps the mouse busy the way a person does: the pointer
// glides a few pixels every frame, turning now and then; the left button is
// held for stretches, the right one clicked, and now and then a key is held
// (help, speed, figure size, scrolling). For measuring how big a long
// recorded game gets; it has a generator of its own.
#pragma once
#include <cstdint>

#include "platform/scripted/input_dice.h"

class BusyMouse : private InputDice {
public:
    explicit BusyMouse(uint64_t seed);
    // Sets the input flags and the held keys for the next frame.
    void move();

private:
    int x_ = 320, y_ = 240;
    int vx_ = 3, vy_ = -2;
    int left_frames_ = 0, right_frames_ = 0;
    int key_ = -1, key_frames_ = 0;
    bool key_is_flag_ = false;
};
