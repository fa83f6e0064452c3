// A player with wild hands for the soak: random buttons held for a while,
// keys pressed at random (function keys, help, the jump keys, keys the game
// does not know), spells of calm in which the game plays itself, the pointer over units, anywhere in the window, just
// outside it or at absurd places, and the view scrolled far off the map the
// way the arrow keys move it. It draws from a generator of its own, so the
// game's own draws stay those of its rules.
#pragma once
#include <cstdint>

#include "platform/scripted/input_dice.h"

class SoakPlayer : private InputDice {
public:
    // With new_games false the player never presses F1, so that games run
    // long enough to reach a victory.
    SoakPlayer(uint64_t seed, bool new_games);
    // Sets the input flags, the held keys and the view for the next frame.
    void act();

private:
    void place_pointer();
    void toggle_keys();
    void move_view();

    bool new_games_;
    bool calm_ = false;  // hands off the mouse and the function keys for a while
    int frames_in_mood_ = 0;
};
