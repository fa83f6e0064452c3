// A player that presses random keys and buttons with the pointer at random
// places, often over a unit. It has a generator of its own, so the game's
// draws stay those of the rules.
#pragma once
#include <cstdint>

#include "platform/scripted/input_dice.h"

class RandomPlayer : private InputDice {
public:
    explicit RandomPlayer(uint64_t seed);
    // Sets the input flags and the held keys for the next frame.
    void press();

private:
    void point_at_cell(int cell_x, int cell_y);
};
