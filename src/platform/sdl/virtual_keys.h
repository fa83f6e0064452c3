// Translation between SDL's keys and the Win32 virtual-key codes by which
// the game names its keys.
#pragma once
#include <SDL.h>

// The virtual-key code of a pressed or released key, or -1 for a key the
// game has no code for. Letters and digits follow the keyboard layout; a
// layout without Latin letters falls back to the key's position.
int virtual_key_of(const SDL_Keysym& key);

// Whether the key with this virtual-key code is down in an SDL keyboard
// state array (indexed by scancode). Shift is either Shift key.
bool virtual_key_down_in(int virtual_key, const Uint8* keyboard_state);
