// The input flags that the window events keep and the rest of the game polls.
// Each holds the latest state seen; nothing is queued.
#pragma once
#include <cstdint>

enum { MOUSE_LEFT = 0, MOUSE_MIDDLE = 1, MOUSE_RIGHT = 2 };

// Win32 virtual-key codes the game tests.
enum : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_SHIFT = 0x10,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_0 = 0x30,
    VK_E = 0x45,
    VK_H = 0x48,
    VK_M = 0x4D,
    VK_N = 0x4E,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
};

extern uint8_t key_down[256];   // 1 from key-down to key-up, by virtual-key code
extern int mouse_x;             // client pixels, origin top-left, y down
extern int mouse_y;
extern int mouse_buttons[3];    // 1 while held, by MOUSE_LEFT / MIDDLE / RIGHT
extern bool window_active;      // false while the window is minimised

// Sets every flag back to its start value (for tests and scripted runs).
void reset_input_state();
