/*
 * Draws text in a 3 x 5 pixel font onto a Picture. Each character is upper-cased and looked up in
 * a table of row strings, and every 'X' cell becomes a scale x scale block. Characters sit on a
 * 4-column pitch, so one blank font column separates neighbours. label_width measures that same
 * pitch without the trailing gap, so a caller can centre or align a label before drawing it.
 */
#include "label_font.h"

#include <cctype>

namespace {

// Pairs a character with its bitmap; a cell is lit where the row string holds 'X', read at index
// row * 3 + column.
struct LabelGlyph {
    char c;
    const char* rows;  // 5 rows of 3 columns, top row first
};

// Only capitals, digits and a few punctuation marks are listed; rows_of returns null for anything
// else.
constexpr LabelGlyph FONT[] = {
    {'A', ".X.X.XXXXX.XX.X"}, {'B', "XX.X.XXX.X.XXX."}, {'C', ".XXX..X..X...XX"},
    {'D', "XX.X.XX.XX.XXX."}, {'E', "XXXX..XX.X..XXX"}, {'F', "XXXX..XX.X..X.."},
    {'G', ".XXX..X.XX.X.XX"}, {'H', "X.XX.XXXXX.XX.X"}, {'I', "XXX.X..X..X.XXX"},
    {'J', "..X..X..XX.X.X."}, {'K', "X.XX.XXX.X.XX.X"}, {'L', "X..X..X..X..XXX"},
    {'M', "X.XXXXXXXX.XX.X"}, {'N', "XX.X.XX.XX.XX.X"}, {'O', ".X.X.XX.XX.X.X."},
    {'P', "XX.X.XXX.X..X.."}, {'Q', ".X.X.XX.XXX..XX"}, {'R', "XX.X.XXX.X.XX.X"},
    {'S', ".XXX...X...XXX."}, {'T', "XXX.X..X..X..X."}, {'U', "X.XX.XX.XX.XXXX"},
    {'V', "X.XX.XX.XX.X.X."}, {'W', "X.XX.XXXXXXXX.X"}, {'X', "X.XX.X.X.X.XX.X"},
    {'Y', "X.XX.X.X..X..X."}, {'Z', "XXX..X.X.X..XXX"}, {'0', "XXXX.XX.XX.XXXX"},
    {'1', ".X.XX..X..X.XXX"}, {'2', "XX...X.X.X..XXX"}, {'3', "XX...X.X...XXX."},
    {'4', "X.XX.XXXX..X..X"}, {'5', "XXXX..XX...XXX."}, {'6', ".XXX..XXXX.XXXX"},
    {'7', "XXX..X.X..X..X."}, {'8', "XXXX.XXXXX.XXXX"}, {'9', "XXXX.XXXX..XXX."},
    {'_', "............XXX"}, {'.', ".............X."}, {'/', "..X..X.X.X..X.."},
    {'-', "......XXX......"}, {'*', "...X.X.X.X.X..."}, {'(', ".X.X..X..X...X."},
    {')', ".X...X..X..X.X."}, {':', "....X.....X...."},
};

// Linear search over the table, after upper-casing, so lower-case text finds the capital's entry.
const char* rows_of(char c) {
    // The cast through unsigned char keeps toupper defined for characters with the high bit set.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const LabelGlyph& g : FONT)
        if (g.c == c) return g.rows;
    return nullptr;
}

}  // namespace

void draw_label(Picture& p, int x, int y, const std::string& text, int scale, Rgb colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char* rows = rows_of(text[i]);
        // An unknown character draws nothing but still uses its slot, because left is computed
        // from the index i.
        if (!rows) continue;
        // Each character advances 4 * scale pixels, three glyph columns plus one blank; e.g. at
        // scale 2 the third character starts at x + 16.
        const int left = x + static_cast<int>(i) * 4 * scale;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                if (rows[r * 3 + c] == 'X')
                    for (int k = 0; k < scale * scale; ++k)
                        p.put(left + c * scale + k % scale, y + r * scale + k / scale, colour);
    }
}

// The pitch times the length, minus the trailing blank column: "AB" at scale 2 is 2 * 4 * 2 - 2 =
// 14 pixels. Empty text is 0, and unknown characters still count.
int label_width(const std::string& text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * 4 * scale - scale;
}
