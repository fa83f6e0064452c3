// Renders text with the game's own text routines and prints the ink as rows
// of 0 and 1, for the end-to-end test to compare with screenshots.
//
//   hud_text_render glyphs        one line per character 32..126 of the
//                                 heads-up font: "<code> <96 bits>", the 8 x 12
//                                 cell read row by row from the top
//   hud_text_render line TEXT     the heads-up line, 12 rows of 8 * n bits
//   hud_text_render label TEXT    the label line, 9 rows of 8 * n bits
//
// Row 0 of the output is the top row on screen.
#include <cstdio>
#include <cstring>
#include <string>

#include "overlay/text.h"
#include "world/world.h"

namespace {

constexpr int origin_x = 8;
constexpr int origin_y = 100;

bool ink_at(int x, int y) {
    const uint8_t* pixel = overlay + (static_cast<size_t>(y) * screen_width + x) * 4;
    return pixel[3] != 0;
}

// The rows from top_y down to bottom_y (overlay rows, y upwards).
std::string ink_rows(int width, int top_y, int bottom_y) {
    std::string out;
    for (int y = top_y; y >= bottom_y; --y) {
        for (int x = 0; x < width; ++x) out += ink_at(origin_x + x, y) ? '1' : '0';
        out += '\n';
    }
    return out;
}

void clear() { std::memset(overlay, 0, static_cast<size_t>(screen_width) * screen_height * 4); }

bool set_text(const char* text) {
    if (std::strlen(text) >= sizeof text_buffer || std::strlen(text) * 8 + origin_x > 640) return false;
    std::snprintf(text_buffer, sizeof text_buffer, "%s", text);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s glyphs | line TEXT | label TEXT\n", argv[0]);
        return 2;
    }
    allocate_world();
    const std::string mode = argv[1];
    int status = 0;
    if (mode == "glyphs") {
        for (int code = 32; code <= 126; ++code) {
            clear();
            const char text[2] = {static_cast<char>(code), '\0'};
            set_text(text);
            draw_text(origin_x, origin_y, 255, 255, 255);
            std::string bits = ink_rows(8, origin_y - 1, origin_y - 12);
            std::string flat;
            for (char c : bits) {
                if (c != '\n') flat += c;
            }
            std::printf("%d %s\n", code, flat.c_str());
        }
    } else if ((mode == "line" || mode == "label") && argc == 3 && set_text(argv[2])) {
        clear();
        const int width = static_cast<int>(std::strlen(argv[2])) * 8;
        if (mode == "line") {
            draw_text(origin_x, origin_y, 255, 255, 255);
            std::fputs(ink_rows(width, origin_y - 1, origin_y - 12).c_str(), stdout);
        } else {
            draw_label_text(origin_x, origin_y, 255, 255, 255);
            std::fputs(ink_rows(width, origin_y + 1, origin_y - 7).c_str(), stdout);
        }
    } else {
        std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
        status = 2;
    }
    release_world();
    return status;
}
