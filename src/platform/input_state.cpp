/*
 * Holds the flags that the rest of the game polls, and resets them to their start values.
 */
#include "platform/input_state.h"

#include <cstring>

uint8_t key_down[256] = {};
int mouse_x = 0;
int mouse_y = 0;
int mouse_buttons[3] = {};
bool window_active = true;

void reset_input_state() {
    std::memset(key_down, 0, sizeof key_down);
    mouse_x = 0;
    mouse_y = 0;
    mouse_buttons[0] = mouse_buttons[1] = mouse_buttons[2] = 0;
    window_active = true;
}
