// A player that presses random keys and buttons with the pointer at random
// places, often over a unit. It has a generator of its own, so the game's
// draws stay those of the rules.
#pragma once
#include <cstdint>

class RandomPlayer {
public:
    explicit RandomPlayer(uint64_t seed);
    // Sets the input flags and the held keys for the next frame.
    void press();

private:
    uint64_t next();
    int below(int n);  // 0 .. n-1
    bool one_in(int n);
    void point_at_cell(int cell_x, int cell_y);

    uint64_t state_;
};
