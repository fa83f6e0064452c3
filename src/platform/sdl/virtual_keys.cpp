/*
 * Maps SDL keys to the game's virtual key codes and answers whether a virtual key is down in SDL's
 * keyboard state array. Letters and digits use their uppercase character as code; other keys come
 * from a table pairing symbol, scancode and code. An event is looked up by symbol first, then by
 * its physical US place. The down test uses the key that types the character in the current
 * layout, else its US place, and named keys test every scancode sharing the code.
 */
#include "platform/sdl/virtual_keys.h"

namespace {

// One row per physical key; several rows may share a virtual_key, as both Shift keys and both Ctrl
// keys do.
struct NamedKey {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    int virtual_key;
};

// Keys other than letters and digits. F10 is missing on purpose: it is a
// system key and never counts as a game key.
constexpr NamedKey named_keys[] = {
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
    {SDLK_TAB, SDL_SCANCODE_TAB, 0x09},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10},
    {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11},
    {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
    {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0x13},
    {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},
    {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDLK_END, SDL_SCANCODE_END, 0x23},
    {SDLK_HOME, SDL_SCANCODE_HOME, 0x24},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
    {SDLK_UP, SDL_SCANCODE_UP, 0x26},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
    {SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D},
    {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
    {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},
    {SDLK_KP_1, SDL_SCANCODE_KP_1, 0x61},
    {SDLK_KP_2, SDL_SCANCODE_KP_2, 0x62},
    {SDLK_KP_3, SDL_SCANCODE_KP_3, 0x63},
    {SDLK_KP_4, SDL_SCANCODE_KP_4, 0x64},
    {SDLK_KP_5, SDL_SCANCODE_KP_5, 0x65},
    {SDLK_KP_6, SDL_SCANCODE_KP_6, 0x66},
    {SDLK_KP_7, SDL_SCANCODE_KP_7, 0x67},
    {SDLK_KP_8, SDL_SCANCODE_KP_8, 0x68},
    {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69},
    {SDLK_F1, SDL_SCANCODE_F1, 0x70},
    {SDLK_F2, SDL_SCANCODE_F2, 0x71},
    {SDLK_F3, SDL_SCANCODE_F3, 0x72},
    {SDLK_F4, SDL_SCANCODE_F4, 0x73},
    {SDLK_F5, SDL_SCANCODE_F5, 0x74},
    {SDLK_F6, SDL_SCANCODE_F6, 0x75},
    {SDLK_F7, SDL_SCANCODE_F7, 0x76},
    {SDLK_F8, SDL_SCANCODE_F8, 0x77},
    {SDLK_F9, SDL_SCANCODE_F9, 0x78},
    {SDLK_F11, SDL_SCANCODE_F11, 0x7A},
    {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
};

// A letter gives its uppercase code: SDLK_c gives 'A' + 2 = 'C'. An unmatched symbol gives -1,
// which sends virtual_key_of on to the key's position.
int code_of_symbol(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
    for (const NamedKey& named : named_keys) {
        if (named.sym == sym) return named.virtual_key;
    }
    return -1;
}

// Letters and digits by their place on a US keyboard.
int code_of_position(SDL_Scancode scancode) {
    // The 0 scancode comes after 9 in SDL's order, so 1 to 9 are counted from SDL_SCANCODE_1 and 0
    // has its own case.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    return -1;
}

bool scancode_down(SDL_Scancode scancode, const Uint8* state) {
    // The range check keeps the index inside the state array; UNKNOWN and out-of-range scancodes
    // count as up.
    return scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES && state[scancode] != 0;
}

// A letter or digit is down when the key that types it in the current
// layout is down, or, where no key types it, the key at its US place.
bool character_key_down(SDL_Keycode sym, SDL_Scancode us_place, const Uint8* state) {
    const SDL_Scancode in_layout = SDL_GetScancodeFromKey(sym);
    // SDL_GetScancodeFromKey gives UNKNOWN when no key in the current layout types this symbol.
    if (in_layout != SDL_SCANCODE_UNKNOWN) return scancode_down(in_layout, state);
    return scancode_down(us_place, state);
}

}  // namespace

int virtual_key_of(const SDL_Keysym& key) {
    const int by_symbol = code_of_symbol(key.sym);
    if (by_symbol >= 0) return by_symbol;
    // Returns -1 when neither the symbol nor the position matches, as for F10, which has no table
    // row.
    return code_of_position(key.scancode);
}

bool virtual_key_down_in(int virtual_key, const Uint8* state) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        const int i = virtual_key - 'A';
        return character_key_down(SDLK_a + i, static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), state);
    }
    if (virtual_key >= '0' && virtual_key <= '9') {
        const int i = virtual_key - '0';
        // Digit 5 gives SDL_SCANCODE_1 + 4, the 5 key; digit 0 takes SDL_SCANCODE_0.
        const SDL_Scancode us_place =
            i == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i - 1);
        return character_key_down(SDLK_0 + i, us_place, state);
    }
    // Every row is checked, so a code shared by left and right keys is down when either is; a code
    // in no row is never down.
    bool down = false;
    for (const NamedKey& named : named_keys) {
        if (named.virtual_key == virtual_key) down = down || scancode_down(named.scancode, state);
    }
    return down;
}
