#include "overlay/text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "overlay/fonts.h"
#include "overlay/overlay.h"
#include "world/world.h"

char text_buffer[256] = "";

namespace {

// A character without a glyph draws nothing and takes the room of a space:
// 2 columns plus the gap in the label font, one cell in the HUD font.
constexpr int LABEL_BLANK_ADVANCE = 3;
constexpr int HUD_ADVANCE = 8;

// Never reads past the buffer, even when nothing terminates it.
size_t text_length() { return strnlen(text_buffer, sizeof text_buffer); }

// Pen positions are kept in 64 bits so that a text started near INT_MAX or
// INT_MIN cannot overflow; pixels off the overlay are dropped here.
void plot_text_pixel(int64_t x, int64_t y, int red, int green, int blue) {
    if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) return;
    plot_pixel(static_cast<int>(x), static_cast<int>(y), red, green, blue);
}

const char* glyph_of(const char* const* font, char ch) {
    const unsigned char code = static_cast<unsigned char>(ch);
    return code < 128 ? font[code] : nullptr;
}

// The advance of one character in the label font, as draw_label_text moves.
int label_advance(char ch) {
    const char* glyph = glyph_of(label_font, ch);
    const int glyph_width = glyph ? glyph[0] - '0' : -1;
    return glyph_width < 0 || glyph_width > 8 ? LABEL_BLANK_ADVANCE : glyph_width + 1;
}

}  // namespace

int label_text_width() {
    int width = 0;
    for (size_t k = 0; k < text_length(); ++k) width += label_advance(text_buffer[k]);
    return width;
}

// Row r of a glyph lands at y + 2 - r: row 1 at y + 1, the baseline (row 7)
// at y - 5. One blank column follows each glyph.
void draw_label_text(int x, int y, int red, int green, int blue) {
    const size_t length = text_length();
    int64_t text_cursor_x = x;
    for (size_t text_char_index = 0; text_char_index < length; ++text_char_index) {
        if (text_cursor_x >= screen_width) break;  // the rest is off the right edge
        const char* glyph = glyph_of(label_font, text_buffer[text_char_index]);
        const int glyph_width = glyph ? glyph[0] - '0' : -1;
        // Rows hold 8 columns, so no header digit beyond 8 is drawable.
        if (glyph_width < 0 || glyph_width > 8) {
            text_cursor_x += LABEL_BLANK_ADVANCE;
            continue;
        }
        for (int r = 1; r <= 9; ++r) {
            for (int c = 0; c < glyph_width; ++c) {
                if (glyph[r * 8 + c] != '0') {
                    plot_text_pixel(text_cursor_x + c, static_cast<int64_t>(y) + 2 - r, red, green, blue);
                }
            }
        }
        text_cursor_x += glyph_width + 1;
    }
}

// Cells of 8 x 12 pixels: row r lands at y - r, so a capital's top is at
// y - 2 and the baseline at y - 10.
void draw_text(int x, int y, int red, int green, int blue) {
    const size_t length = text_length();
    int64_t text_cursor_x = x;
    for (size_t text_char_index = 0; text_char_index < length; ++text_char_index) {
        if (text_cursor_x >= screen_width) break;
        const char* glyph = glyph_of(hud_font, text_buffer[text_char_index]);
        if (glyph != nullptr) {
            for (int r = 1; r <= 12; ++r) {
                for (int c = 0; c < HUD_ADVANCE; ++c) {
                    if (glyph[r * 10 + c] != '0') {
                        plot_text_pixel(text_cursor_x + c, static_cast<int64_t>(y) - r, red, green, blue);
                    }
                }
            }
        }
        text_cursor_x += HUD_ADVANCE;
    }
}

int draw_text_wrapped(int x, int y, int right_edge, int line_step, int red, int green, int blue) {
    char text[sizeof text_buffer + 1];
    const size_t length = text_length();
    std::memcpy(text, text_buffer, length);
    text[length] = '\0';
    const int64_t room = (static_cast<int64_t>(right_edge) - x) / HUD_ADVANCE;
    const size_t per_row = room < 1 ? 1 : static_cast<size_t>(room);
    int rows = 0;
    size_t start = 0;
    while (start < length) {
        size_t end = length;
        size_t next = length;
        if (length - start > per_row) {
            // The last space that leaves a row short enough, else a cut.
            end = start + per_row;
            while (end > start && text[end] != ' ') --end;
            if (end == start) end = start + per_row;
            next = end;
            while (end > start && text[end - 1] == ' ') --end;
        }
        std::memcpy(text_buffer, text + start, end - start);
        if (end - start < sizeof text_buffer) text_buffer[end - start] = '\0';
        const int64_t row_y = static_cast<int64_t>(y) - static_cast<int64_t>(rows) * line_step;
        draw_text(x, static_cast<int>(std::clamp<int64_t>(row_y, INT_MIN, INT_MAX)), red, green, blue);
        ++rows;
        start = next;
        while (start < length && text[start] == ' ') ++start;
    }
    std::memcpy(text_buffer, text, length);
    if (length < sizeof text_buffer) text_buffer[length] = '\0';
    return rows;
}

void draw_large_text(int x, int y, int scale, int red, int green, int blue) {
    const size_t length = text_length();
    int64_t text_cursor_x = x;
    for (size_t k = 0; k < length; ++k) {
        if (text_cursor_x >= screen_width) break;
        const char* glyph = glyph_of(hud_font, text_buffer[k]);
        if (glyph != nullptr) {
            for (int r = 1; r <= 12; ++r)
                for (int c = 0; c < HUD_ADVANCE; ++c) {
                    if (glyph[r * 10 + c] == '0') continue;
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            plot_text_pixel(text_cursor_x + int64_t(c) * scale + dx,
                                            static_cast<int64_t>(y) - int64_t(r) * scale + dy, red, green, blue);
                }
        }
        text_cursor_x += int64_t(HUD_ADVANCE) * scale;
    }
}
