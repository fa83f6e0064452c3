// The two bitmap fonts: which codes have glyphs, the string layout, the
// widths of the label font, the vertical design and that every glyph is a
// distinct, inked shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "overlay/fonts.h"
#include "overlay/text.h"
#include "world/world.h"

namespace {

constexpr int LABEL_ROW = 8;     // chars per row of a label glyph
constexpr int HUD_ROW = 10;      // chars per row of a HUD glyph
constexpr int HUD_COLUMNS = 8;   // drawn columns of a HUD glyph

// 32 to 95 and 97 to 122 give 64 + 26 = 90 label glyphs, the count checked below; 96 and 123 to
// 127 have none. HUD glyphs cover 32 to 126, 95 codes.
bool has_label_glyph(int code) { return (code >= 32 && code <= 95) || (code >= 97 && code <= 122); }
bool has_hud_glyph(int code) { return code >= 32 && code <= 126; }

// The width is the digit in the glyph string's first character: '3' gives 3.
int label_width(const char* glyph) { return glyph[0] - '0'; }
// 88 characters give 11 rows and the space's 80 give 10; row 0 is the header, so ink rows start at
// 1.
int label_rows(const char* glyph) { return static_cast<int>(std::strlen(glyph)) / LABEL_ROW; }

// Rows past the end of the string read as blank, so the space's missing eleventh row can be asked
// about without reading past its terminator.
bool label_ink(const char* glyph, int row, int col) {
    return row < label_rows(glyph) && glyph[row * LABEL_ROW + col] != '0';
}
// No row bound: every HUD glyph holds 13 rows of 10, as a test below requires.
bool hud_ink(const char* glyph, int row, int col) { return glyph[row * HUD_ROW + col] != '0'; }

bool label_row_has_ink(const char* glyph, int row) {
    // Scans the whole 8-character row, width or not, so ink beyond the width also counts.
    for (int c = 0; c < LABEL_ROW; ++c)
        if (label_ink(glyph, row, c)) return true;
    return false;
}
bool hud_row_has_ink(const char* glyph, int row) {
    // Scans all 10 columns, the two undrawn ones included.
    for (int c = 0; c < HUD_ROW; ++c)
        if (hud_ink(glyph, row, c)) return true;
    return false;
}

// The rows that carry ink, first and last; {-1, -1} for a blank glyph.
struct InkRows {
    int top = -1;
    int bottom = -1;
};
// Rows 1 to last_row: 10 includes the row the drawing never reaches, 9 leaves it out, so y's tail
// in row 10 does not move a descender's bottom.
InkRows label_ink_rows(const char* glyph, int last_row) {
    InkRows rows;
    for (int r = 1; r <= last_row; ++r) {
        if (!label_row_has_ink(glyph, r)) continue;
        if (rows.top < 0) rows.top = r;
        rows.bottom = r;
    }
    return rows;
}
InkRows hud_ink_rows(const char* glyph) {
    InkRows rows;
    // Row 0 is the header; rows 1 to 12 are the bitmap.
    for (int r = 1; r <= 12; ++r) {
        if (!hud_row_has_ink(glyph, r)) continue;
        if (rows.top < 0) rows.top = r;
        rows.bottom = r;
    }
    return rows;
}

// What the text routines actually draw: rows 1 to 9 within the width for a
// label glyph, rows 1 to 12 and columns 0 to 7 for a HUD glyph.
std::string drawn_label_bitmap(const char* glyph) {
    // Laid out on the full 8-column grid: the width is not part of the
    // shape, since a 3-wide and a 4-wide glyph with the same ink read alike.
    std::string bits;
    // 9 rows of 8 give 72 characters; ink beyond the width is dropped, since the drawing does not
    // show it.
    for (int r = 1; r <= 9; ++r)
        for (int c = 0; c < LABEL_ROW; ++c) bits += c < label_width(glyph) && label_ink(glyph, r, c) ? '1' : '0';
    return bits;
}
std::string drawn_hud_bitmap(const char* glyph) {
    std::string bits;
    // 12 rows of the 8 drawn columns give 96 characters.
    for (int r = 1; r <= 12; ++r)
        for (int c = 0; c < HUD_COLUMNS; ++c) bits += hud_ink(glyph, r, c) ? '1' : '0';
    return bits;
}

std::string printable(int code) { return "code " + std::to_string(code) + " '" + char(code) + "'"; }

const std::string CAPITALS_AND_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// These lists give the rows each kind of letter may use in both fonts.
const std::string PLAIN_LOWER = "acemnorsuvwxz";  // neither ascender nor descender
const std::string ASCENDER_LOWER = "bdfhiklt";   // i's dot counts as an ascender
const std::string DESCENDER_LOWER = "gjpqy";

// ---------------------------------------------------------------- label font

TEST(LabelFont, GlyphsExactlyForSpaceToUnderscoreAndSmallLetters) {
    int glyphs = 0;
    for (int code = 0; code < 128; ++code) {
        EXPECT_EQ(label_font[code] != nullptr, has_label_glyph(code)) << printable(code);
        glyphs += label_font[code] != nullptr;
    }
    // 90 glyphs, matching the ranges in has_label_glyph.
    EXPECT_EQ(glyphs, 90);
}

TEST(LabelFont, StringsHoldElevenRowsOfEightButTheSpaceTen) {
    for (int code = 0; code < 128; ++code) {
        if (!label_font[code]) continue;
        // The space stores 10 rows and every other glyph 11.
        const size_t expected = code == ' ' ? 80 : 88;
        EXPECT_EQ(std::strlen(label_font[code]), expected) << printable(code);
    }
}

// Every character listed once, each listed width matches the glyph's header digit, and every glyph
// of the font appears in the table, so the table describes the font's widths completely.
TEST(LabelFont, WidthsFollowTheWidthTable) {
    struct WidthGroup {
        int width;
        std::string characters;
    };
    const std::vector<WidthGroup> table = {
        {1, ":il"},
        {2, " !'(),;=[\\]fjr"},
        {3, "\"$%+-.<>?^_0123456789ABCDEFGHIKLPSTUVYbcdeghknopqstuvxyz"},
        {4, "&/JNOQRZa"},
        {5, "#*MWXmw"},
        {7, "@"},
    };
    std::set<int> listed;
    for (const auto& group : table) {
        for (char ch : group.characters) {
            const int code = static_cast<unsigned char>(ch);
            // insert reports false for a code already listed, which marks the duplicate.
            EXPECT_TRUE(listed.insert(code).second) << printable(code) << " listed twice";
            ASSERT_NE(label_font[code], nullptr) << printable(code);
            EXPECT_EQ(label_width(label_font[code]), group.width) << printable(code);
        }
    }
    // The table names every glyph of the font.
    for (int code = 0; code < 128; ++code) {
        if (!label_font[code]) continue;
        EXPECT_EQ(listed.count(code), 1u) << printable(code) << " has no width listed";
    }
}

TEST(LabelFont, HeaderIsWidthDigitThenEightThenZeros) {
    for (int code = 0; code < 128; ++code) {
        const char* glyph = label_font[code];
        if (!glyph) continue;
        const std::string header(glyph, LABEL_ROW);
        // The width digit lies between 1 and 7; the other seven header characters are always
        // "8000000", whatever the width.
        EXPECT_TRUE(header[0] >= '1' && header[0] <= '7') << printable(code);
        EXPECT_EQ(header.substr(1), "8000000") << printable(code);
    }
}

TEST(LabelFont, BitmapRowsHoldOnlyZerosAndOnes) {
    for (int code = 0; code < 128; ++code) {
        const char* glyph = label_font[code];
        if (!glyph) continue;
        // Starts after the 8-character header and runs to the string's end.
        for (size_t i = LABEL_ROW; i < std::strlen(glyph); ++i)
            EXPECT_TRUE(glyph[i] == '0' || glyph[i] == '1') << printable(code) << " char " << i;
    }
}

TEST(LabelFont, NoInkBeyondTheAdvanceWidth) {
    for (int code = 0; code < 128; ++code) {
        const char* glyph = label_font[code];
        if (!glyph) continue;
        // Rows 1 to the last stored row, columns from the width to 7 must hold no ink.
        for (int r = 1; r < label_rows(glyph); ++r)
            for (int c = label_width(glyph); c < LABEL_ROW; ++c)
                EXPECT_FALSE(label_ink(glyph, r, c)) << printable(code) << " row " << r << " col " << c;
    }
}

TEST(LabelFont, CapitalsAndDigitsFillRowsThreeToSeven) {
    for (char ch : CAPITALS_AND_DIGITS) {
        // Rows 1 to 10 counted, so any ink outside rows 3 to 7 fails.
        const InkRows rows = label_ink_rows(label_font[static_cast<int>(ch)], 10);
        EXPECT_EQ(rows.top, 3) << printable(ch);
        EXPECT_EQ(rows.bottom, 7) << printable(ch);
    }
}

TEST(LabelFont, SmallLettersSitOnTheBaselineWithAscendersAndDescenders) {
    // Plain small letters use rows 5 to 7, ascenders 3 to 7; descenders must touch baseline row 7
    // and end in row 9, the last drawn row.
    for (char ch : PLAIN_LOWER) {
        const InkRows rows = label_ink_rows(label_font[static_cast<int>(ch)], 10);
        EXPECT_EQ(rows.top, 5) << printable(ch);
        EXPECT_EQ(rows.bottom, 7) << printable(ch);
    }
    for (char ch : ASCENDER_LOWER) {
        const InkRows rows = label_ink_rows(label_font[static_cast<int>(ch)], 10);
        EXPECT_EQ(rows.top, 3) << printable(ch);
        EXPECT_EQ(rows.bottom, 7) << printable(ch);
    }
    for (char ch : DESCENDER_LOWER) {
        const char* glyph = label_font[static_cast<int>(ch)];
        const InkRows rows = label_ink_rows(glyph, 9);
        EXPECT_LE(rows.top, 5) << printable(ch);
        EXPECT_TRUE(label_row_has_ink(glyph, 7)) << printable(ch) << " leaves the baseline";
        EXPECT_EQ(rows.bottom, 9) << printable(ch);
    }
}

TEST(LabelFont, OnlyTheTailOfYReachesTheUndrawnRow) {
    for (int code = 0; code < 128; ++code) {
        const char* glyph = label_font[code];
        if (!glyph) continue;
        // Row 10 holds ink only in 'y', and row 1 never has ink.
        EXPECT_EQ(label_row_has_ink(glyph, 10), code == 'y') << printable(code);
        EXPECT_FALSE(label_row_has_ink(glyph, 1)) << printable(code);
    }
}

TEST(LabelFont, PunctuationStaysInItsRows) {
    struct Case {
        char ch;
        int top;
        int bottom;
    };
    const Case cases[] = {
        {'.', 7, 7}, {',', 7, 8}, {';', 5, 8}, {':', 5, 7}, {'-', 5, 5}, {'_', 8, 8},
        {'(', 3, 8}, {')', 3, 8}, {'[', 3, 8}, {']', 3, 8}, {'\'', 3, 4}, {'"', 3, 4},
    };
    // Each mark must start and end in exactly the rows listed.
    for (const Case& c : cases) {
        const InkRows rows = label_ink_rows(label_font[static_cast<int>(c.ch)], 10);
        EXPECT_EQ(rows.top, c.top) << printable(c.ch);
        EXPECT_EQ(rows.bottom, c.bottom) << printable(c.ch);
    }
}

TEST(LabelFont, CapitalAAndSmallGAreStoredAsDesigned) {
    // The exact stored strings, header row included.
    EXPECT_STREQ(label_font['A'],
                 "38000000" "00000000" "00000000" "01000000" "10100000" "11100000"
                 "10100000" "10100000" "00000000" "00000000" "00000000");
    EXPECT_STREQ(label_font['g'],
                 "38000000" "00000000" "00000000" "00000000" "00000000" "01000000"
                 "10100000" "01100000" "00100000" "01000000" "00000000");
}

// The small letters as they are drawn, rows 3 to 9 within the glyph's width
// ('#' ink): 'e' a round top, a bar and a round foot, 'o' a ring, 'm' two
// arches, each distinct from its neighbours at three rows high.
TEST(LabelFont, SmallLettersAreDrawnAsDesigned) {
    // Rows 3 to 9 as drawn, one string per row and as wide as the glyph; rows 1 and 2 must be
    // blank in every small letter.
    struct Shape {
        char ch;
        std::vector<std::string> rows;
    };
    const std::vector<Shape> table = {
        {'a', {"....", "....", ".##.", "#.#.", ".###", "....", "...."}},
        {'b', {"#..", "#..", "##.", "#.#", "##.", "...", "..."}},
        {'c', {"...", "...", ".##", "#..", ".##", "...", "..."}},
        {'d', {"..#", "..#", ".##", "#.#", ".##", "...", "..."}},
        {'e', {"...", "...", ".##", "##.", ".##", "...", "..."}},
        {'f', {".#", "#.", "##", "#.", "#.", "..", ".."}},
        {'g', {"...", "...", ".#.", "#.#", ".##", "..#", ".#."}},
        {'h', {"#..", "#..", "##.", "#.#", "#.#", "...", "..."}},
        {'i', {"#", ".", "#", "#", "#", ".", "."}},
        {'j', {".#", "..", ".#", ".#", ".#", ".#", "#."}},
        {'k', {"#..", "#..", "#.#", "##.", "#.#", "...", "..."}},
        {'l', {"#", "#", "#", "#", "#", ".", "."}},
        {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", ".....", "....."}},
        {'n', {"...", "...", "##.", "#.#", "#.#", "...", "..."}},
        {'o', {"...", "...", "###", "#.#", "###", "...", "..."}},
        {'p', {"...", "...", "##.", "#.#", "##.", "#..", "#.."}},
        {'q', {"...", "...", ".##", "#.#", ".##", "..#", "..#"}},
        {'r', {"..", "..", "##", "#.", "#.", "..", ".."}},
        {'s', {"...", "...", ".##", ".#.", "##.", "...", "..."}},
        {'t', {".#.", "###", ".#.", ".#.", "..#", "...", "..."}},
        {'u', {"...", "...", "#.#", "#.#", ".##", "...", "..."}},
        {'v', {"...", "...", "#.#", "#.#", ".#.", "...", "..."}},
        {'w', {".....", ".....", "#...#", "#.#.#", ".#.#.", ".....", "....."}},
        {'x', {"...", "...", "#.#", ".#.", "#.#", "...", "..."}},
        {'y', {"...", "...", "#.#", "#.#", ".##", "..#", ".#."}},
        {'z', {"...", "...", "##.", ".#.", ".##", "...", "..."}},
    };
    for (const Shape& shape : table) {
        const char* glyph = label_font[static_cast<int>(shape.ch)];
        ASSERT_NE(glyph, nullptr) << printable(shape.ch);
        const int width = label_width(glyph);
        for (int r = 1; r <= 9; ++r) {
            std::string drawn;
            for (int c = 0; c < width; ++c) drawn += label_ink(glyph, r, c) ? '#' : '.';
            // Row r reads table entry r - 3; a table row wider or narrower than the glyph's width
            // fails too.
            const std::string expected = r >= 3 ? shape.rows[r - 3] : std::string(width, '.');
            EXPECT_EQ(drawn, expected) << printable(shape.ch) << " row " << r;
        }
    }
}

// Each drawn bitmap is kept with the first code that had it; a later glyph with the same bitmap
// fails emplace, and earlier names the first one.
TEST(LabelFont, EveryGlyphButTheSpaceHasInkAndNoTwoLookAlike) {
    std::map<std::string, int> seen;
    for (int code = 0; code < 128; ++code) {
        const char* glyph = label_font[code];
        if (!glyph) continue;
        const std::string bits = drawn_label_bitmap(glyph);
        EXPECT_EQ(bits.find('1') != std::string::npos, code != ' ') << printable(code);
        const auto [earlier, fresh] = seen.emplace(bits, code);
        EXPECT_TRUE(fresh) << printable(code) << " looks like " << printable(earlier->second);
    }
}

// ------------------------------------------------------------------ HUD font

TEST(HudFont, GlyphsExactlyForSpaceToTilde) {
    int glyphs = 0;
    for (int code = 0; code < 128; ++code) {
        EXPECT_EQ(hud_font[code] != nullptr, has_hud_glyph(code)) << printable(code);
        glyphs += hud_font[code] != nullptr;
    }
    // 95 glyphs, the whole range 32 to 126.
    EXPECT_EQ(glyphs, 95);
}

TEST(HudFont, StringsHoldThirteenRowsOfTen) {
    for (int code = 0; code < 128; ++code) {
        if (!hud_font[code]) continue;
        // 130 characters: 13 rows of 10.
        EXPECT_EQ(std::strlen(hud_font[code]), 130u) << printable(code);
    }
}

TEST(HudFont, HeaderRowIsZerosAndBitmapHoldsOnlyZerosAndOnes) {
    for (int code = 0; code < 128; ++code) {
        const char* glyph = hud_font[code];
        if (!glyph) continue;
        // Row 0 is all zeros; every later character is '0' or '1'.
        EXPECT_EQ(std::string(glyph, HUD_ROW), "0000000000") << printable(code);
        for (size_t i = HUD_ROW; i < 130; ++i)
            EXPECT_TRUE(glyph[i] == '0' || glyph[i] == '1') << printable(code) << " char " << i;
    }
}

// Columns 8 and 9 never hold ink in any row, row 0 included.
TEST(HudFont, ColumnsEightAndNineAreBlank) {
    for (int code = 0; code < 128; ++code) {
        const char* glyph = hud_font[code];
        if (!glyph) continue;
        for (int r = 0; r <= 12; ++r) {
            EXPECT_FALSE(hud_ink(glyph, r, 8)) << printable(code) << " row " << r;
            EXPECT_FALSE(hud_ink(glyph, r, 9)) << printable(code) << " row " << r;
        }
    }
}

TEST(HudFont, OnlyStarSlashesUnderscoreAndTildeReachTheLastColumn) {
    // Only these five glyphs reach column 7 in rows 1 to 12.
    const std::string wide = "*/\\_~";
    for (int code = 0; code < 128; ++code) {
        const char* glyph = hud_font[code];
        if (!glyph) continue;
        bool reaches = false;
        for (int r = 1; r <= 12; ++r) reaches = reaches || hud_ink(glyph, r, 7);
        EXPECT_EQ(reaches, wide.find(static_cast<char>(code)) != std::string::npos) << printable(code);
    }
}

TEST(HudFont, CapitalsAndDigitsFillRowsTwoToTen) {
    for (char ch : CAPITALS_AND_DIGITS) {
        // Capitals and digits span rows 2 to 10 exactly.
        const InkRows rows = hud_ink_rows(hud_font[static_cast<int>(ch)]);
        EXPECT_EQ(rows.top, 2) << printable(ch);
        EXPECT_EQ(rows.bottom, 10) << printable(ch);
    }
}

TEST(HudFont, SmallLettersSitOnTheBaselineWithAscendersAndDescenders) {
    // Plain small letters use rows 5 to 10; ascenders start at row 2 or 3; descenders touch
    // baseline row 10 and end at row 12.
    for (char ch : PLAIN_LOWER) {
        const InkRows rows = hud_ink_rows(hud_font[static_cast<int>(ch)]);
        EXPECT_EQ(rows.top, 5) << printable(ch);
        EXPECT_EQ(rows.bottom, 10) << printable(ch);
    }
    for (char ch : ASCENDER_LOWER) {
        const InkRows rows = hud_ink_rows(hud_font[static_cast<int>(ch)]);
        EXPECT_GE(rows.top, 2) << printable(ch);
        EXPECT_LE(rows.top, 3) << printable(ch);
        EXPECT_EQ(rows.bottom, 10) << printable(ch);
    }
    for (char ch : DESCENDER_LOWER) {
        const char* glyph = hud_font[static_cast<int>(ch)];
        const InkRows rows = hud_ink_rows(glyph);
        EXPECT_LE(rows.top, 5) << printable(ch);
        EXPECT_TRUE(hud_row_has_ink(glyph, 10)) << printable(ch) << " leaves the baseline";
        EXPECT_EQ(rows.bottom, 12) << printable(ch);
    }
}

TEST(HudFont, NothingUsesTheTopRowAndOnlyLowHangersTheBottomRows) {
    // Only '$' may ink row 1, and exactly these glyphs reach below row 10.
    const std::string hanging = "gjpqy,;_()[]|";
    for (int code = 0; code < 128; ++code) {
        const char* glyph = hud_font[code];
        if (!glyph) continue;
        const InkRows rows = hud_ink_rows(glyph);
        const bool hangs = hanging.find(static_cast<char>(code)) != std::string::npos;
        EXPECT_FALSE(hud_row_has_ink(glyph, 1) && code != '$') << printable(code);
        EXPECT_EQ(rows.bottom > 10, hangs) << printable(code);
    }
}

TEST(HudFont, CapitalAAndSmallGAreStoredAsDesigned) {
    // The exact stored strings, header row included.
    EXPECT_STREQ(hud_font['A'],
                 "0000000000" "0000000000" "0011000000" "0111100000" "1100110000"
                 "1100110000" "1100110000" "1111110000" "1100110000" "1100110000"
                 "1100110000" "0000000000" "0000000000");
    EXPECT_STREQ(hud_font['g'],
                 "0000000000" "0000000000" "0000000000" "0000000000" "0000000000"
                 "0111011000" "1100110000" "1100110000" "1100110000" "0111110000"
                 "0000110000" "1100110000" "0111100000");
}

// Each drawn 96-character bitmap must be unique, and only the space may be blank.
TEST(HudFont, EveryGlyphButTheSpaceHasInkAndNoTwoLookAlike) {
    std::map<std::string, int> seen;
    for (int code = 0; code < 128; ++code) {
        const char* glyph = hud_font[code];
        if (!glyph) continue;
        const std::string bits = drawn_hud_bitmap(glyph);
        EXPECT_EQ(bits.find('1') != std::string::npos, code != ' ') << printable(code);
        const auto [earlier, fresh] = seen.emplace(bits, code);
        EXPECT_TRUE(fresh) << printable(code) << " looks like " << printable(earlier->second);
    }
}

// ----------------------------------------------------- glyphs as they are drawn

// A cleared overlay of its own for the text routines to draw into (the
// rest of the world is not needed here and is slow to allocate).
class FontDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One 4-byte pixel per screen position, all zero, and the shared overlay pointer aimed at
        // it.
        pixels_.assign(static_cast<size_t>(screen_width) * screen_height * 4, 0);
        overlay = pixels_.data();
    }
    void TearDown() override {
        // The overlay pointer is cleared before the vector is freed, and text_buffer is emptied so
        // no text reaches the next test.
        overlay = nullptr;
        text_buffer[0] = '\0';
    }
    // Lit when the fourth byte of the pixel at (x, y) is nonzero.
    bool lit(int x, int y) const { return overlay[(static_cast<size_t>(y) * screen_width + x) * 4 + 3] != 0; }

    std::vector<uint8_t> pixels_;
};

TEST_F(FontDrawingTest, TheTailOfLabelYInTheTenthRowIsNeverDrawn) {
    const char* y_glyph = label_font['y'];
    // Guards the test: y must have ink in row 10 and in row 9, or the checks below would prove
    // nothing.
    ASSERT_TRUE(label_ink(y_glyph, 10, 0));
    ASSERT_TRUE(label_ink(y_glyph, 9, 1));
    std::strcpy(text_buffer, "y");
    // Drawn at (0, 100), so row 9 lands at y 93 and row 10 at y 92.
    draw_label_text(0, 100, 255, 255, 255);
    // Row r lands at y + 2 - r: row 9 at 93 is drawn, row 10 at 92 is not.
    EXPECT_TRUE(lit(1, 93));
    for (int x = 0; x < 8; ++x) EXPECT_FALSE(lit(x, 92)) << "column " << x;
}

}  // namespace
