// Draws the label font's whole character set, and a few labels as the game
// shows them, through the game's own draw_label_text, and writes the picture
// as a binary PPM on standard output, each pixel enlarged. Built by
// scripts/label_font_sheet.sh once with the current font table and once
// with an older one from git, to show the two side by side.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "overlay/overlay.h"
#include "overlay/text.h"
#include "world/world.h"

// The few globals the text routines need, without the rest of the game.
int32_t screen_width = 360;
int32_t screen_height = 92;

namespace {

constexpr int ENLARGE = 4;
std::vector<uint8_t> canvas;  // white ink on dark, y up as in the overlay

}  // namespace

void plot_pixel(int x, int y, int red, int green, int blue) {
    if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) return;
    uint8_t* p = &canvas[(static_cast<size_t>(y) * screen_width + x) * 3];
    p[0] = static_cast<uint8_t>(red);
    p[1] = static_cast<uint8_t>(green);
    p[2] = static_cast<uint8_t>(blue);
}

int main(int argc, char** argv) {
    const char* caption = argc > 1 ? argv[1] : "label font";
    canvas.assign(static_cast<size_t>(screen_width) * screen_height * 3, 32);
    const char* const lines[] = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "abcdefghijklmnopqrstuvwxyz",
        "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_",
        "Mine Gold : 1234.57   HP50/50   12",
        "The quick brown fox jumps over the lazy dog",
    };
    std::snprintf(text_buffer, sizeof text_buffer, "%s", caption);
    draw_text(4, screen_height - 2, 255, 220, 120);
    int y = screen_height - 20;
    for (const char* line : lines) {
        std::snprintf(text_buffer, sizeof text_buffer, "%s", line);
        draw_label_text(4, y, 255, 255, 255);
        y -= 14;
    }
    std::printf("P6\n%d %d\n255\n", screen_width * ENLARGE, screen_height * ENLARGE);
    for (int row = screen_height * ENLARGE - 1; row >= 0; --row) {
        for (int column = 0; column < screen_width * ENLARGE; ++column) {
            const uint8_t* p = &canvas[(static_cast<size_t>(row / ENLARGE) * screen_width + column / ENLARGE) * 3];
            std::fwrite(p, 1, 3, stdout);
        }
    }
    return 0;
}
