#include "random_player.h"

#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/local_input.h"
#include "world/world.h"

namespace {

// Keys the rules read through key_held, and how rarely each is pressed.
struct KeyChance {
    int key;
    int one_in;
};
constexpr KeyChance held_keys[] = {
    {VK_SPACE, 20}, {VK_F1, 5000}, {VK_F2, 200}, {VK_F3, 200}, {VK_F4, 200}, {VK_F5, 200},
    {VK_F6, 200},   {VK_F7, 200},  {VK_F8, 200}, {VK_H, 300},  {VK_BACK, 50}, {VK_0, 50},
};

}  // namespace

RandomPlayer::RandomPlayer(uint64_t seed) : InputDice(seed ? seed : 0x9E3779B97F4A7C15ull) {}

// Finds a pointer pixel whose cursor cell is the wanted one; if the cell is
// off the window, leaves the pointer where a random draw put it.
void RandomPlayer::point_at_cell(int cell_x, int cell_y) {
    const int want_x = cell_x - map_sx;
    const int want_y = cell_y - map_sy;
    int x = 0;
    while (x < screen_width && cursor_offset_x(x) != want_x) ++x;
    int y = 0;
    while (y < screen_height && cursor_offset_y(y) != want_y) ++y;
    if (x == screen_width || y == screen_height) return;
    mouse_x = x;
    mouse_y = y;
}

void RandomPlayer::press() {
    // Mostly inside the window, sometimes a little outside it.
    mouse_x = below(screen_width + 40) - 20;
    mouse_y = below(screen_height + 40) - 20;
    if (one_in(2)) {
        const Unit& u = units[below(unit_count)];
        if (u.active == 1) point_at_cell(u.map_x, u.map_y);
    }
    mouse_buttons[MOUSE_LEFT] = one_in(4);
    mouse_buttons[MOUSE_RIGHT] = one_in(4);
    for (const KeyChance& k : held_keys) scripted_platform.keys_held[k.key] = one_in(k.one_in);
    key_down[VK_M] = one_in(100);
}
