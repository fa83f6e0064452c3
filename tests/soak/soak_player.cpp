#include "soak/soak_player.h"

#include <climits>
#include <initializer_list>

#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/local_input.h"
#include "world/world.h"

namespace {

// How far the view may wander: an arrow held for more than a day of play.
constexpr int FARTHEST_VIEW = 1000000;

// Keys the rules read with key_held, each flipped (pressed or released) with
// a chance of one in `flip` per frame; `tap` keys are released the next frame.
struct KeyHabit {
    int key;
    int flip;
    bool tap;
};
constexpr KeyHabit habits[] = {
    {VK_SPACE, 30, false}, {VK_F2, 300, true}, {VK_F3, 300, true}, {VK_F4, 300, true},
    {VK_F5, 300, true},    {VK_F6, 300, true}, {VK_F7, 300, true}, {VK_F8, 300, true},
    {VK_H, 200, true},     {VK_BACK, 40, false}, {VK_0, 40, false},
};

// The first pointer pixel whose cursor cell offset is each of -20 .. 20.
struct PointerPixels {
    int x[41];
    int y[41];
    PointerPixels() {
        for (int i = 0; i < 41; ++i) x[i] = y[i] = -1;
        for (int p = screen_width - 1; p >= 0; --p) {
            const int c = cursor_offset_x(p) + 20;
            if (c >= 0 && c <= 40) x[c] = p;
        }
        for (int p = screen_height - 1; p >= 0; --p) {
            const int c = cursor_offset_y(p) + 20;
            if (c >= 0 && c <= 40) y[c] = p;
        }
    }
};

}  // namespace

SoakPlayer::SoakPlayer(uint64_t seed, bool new_games)
    : InputDice(seed * 0x9E3779B97F4A7C15ull + 1), new_games_(new_games) {}

void SoakPlayer::place_pointer() {
    static const PointerPixels pixels;
    const int roll = below(100);
    if (roll < 50) {
        // Over a unit when its cell is in the window, so that clicks recruit,
        // select and attack; half the time over one of the computer's, when
        // one is found quickly, so that fights break out.
        int slot = below(unit_count);
        for (int tries = 0; tries < 8 && roll < 25 && units[slot].empire != EMPIRE_COMPUTER; ++tries) {
            slot = below(unit_count);
        }
        const Unit& u = units[slot];
        const int64_t cx = int64_t(u.map_x) - map_sx + 20;
        const int64_t cy = int64_t(u.map_y) - map_sy + 20;
        if (u.active == 1 && cx >= 0 && cx <= 40 && cy >= 0 && cy <= 40 && pixels.x[cx] >= 0 && pixels.y[cy] >= 0) {
            mouse_x = pixels.x[cx];
            mouse_y = pixels.y[cy];
            return;
        }
    }
    if (roll < 85) {
        mouse_x = below(screen_width);
        mouse_y = below(screen_height);
    } else if (roll < 97) {
        mouse_x = between(-200, screen_width + 200);
        mouse_y = between(-200, screen_height + 200);
    } else {
        mouse_x = between(INT_MIN, INT_MAX);
        mouse_y = between(INT_MIN, INT_MAX);
    }
}

void SoakPlayer::toggle_keys() {
    for (const KeyHabit& h : habits) {
        bool& held = scripted_platform.keys_held[h.key];
        if (h.tap && held) held = false;
        else if (one_in(h.flip)) held = !held;
    }
    scripted_platform.keys_held[VK_F1] = new_games_ && one_in(4000);
    // Buttons stay down for several frames, as when recruiting.
    for (int button : {MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT}) {
        if (one_in(8)) mouse_buttons[button] = !mouse_buttons[button];
    }
    // The window key, with the pointer anywhere on (or off) the screen.
    key_down[VK_M] = one_in(200);
    scripted_platform.cursor_x = between(-5000, 5000);
    scripted_platform.cursor_y = between(-5000, 5000);
    // Now and then any key at all, known to the game or not.
    if (one_in(50)) {
        const int key = below(256);
        scripted_platform.keys_held[key] = !scripted_platform.keys_held[key];
        key_down[key] = !key_down[key];
    }
}

// The arrows step the view centre one cell; held long enough they take it
// anywhere. Shift with the arrows and the page keys turn and zoom.
void SoakPlayer::move_view() {
    const int roll = below(1000);
    if (roll < 100) {
        if (one_in(2)) map_sx += one_in(2) ? 1 : -1;
        else map_sy += one_in(2) ? 1 : -1;
    } else if (roll < 103) {
        map_sx = between(-FARTHEST_VIEW, FARTHEST_VIEW);
        map_sy = between(-FARTHEST_VIEW, FARTHEST_VIEW);
    } else if (roll < 110) {
        map_sx = between(-100, 164);
        map_sy = between(-100, 164);
    } else if (roll < 140) {
        view_tilt += one_in(2) ? 0.5f : -0.5f;
        view_turn += one_in(2) ? 0.5f : -0.5f;
        view_zoom += one_in(2) ? 0.12f : -0.12f;
    }
    if (map_sx > FARTHEST_VIEW || map_sx < -FARTHEST_VIEW) map_sx = 32;
    if (map_sy > FARTHEST_VIEW || map_sy < -FARTHEST_VIEW) map_sy = 32;
}

void SoakPlayer::act() {
    // Spells of one to four thousand frames, wild or calm; in a calm one the
    // orders already given are carried out and the computer gets to attack.
    if (--frames_in_mood_ <= 0) {
        frames_in_mood_ = between(1000, 4000);
        calm_ = one_in(2);
    }
    place_pointer();
    toggle_keys();
    if (calm_) {
        for (int& button : mouse_buttons) button = 0;
        for (const KeyHabit& h : habits) scripted_platform.keys_held[h.key] = false;
        scripted_platform.keys_held[VK_F1] = false;
    }
    move_view();
}
