#include "overlay/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "overlay/fonts.h"
#include "overlay/overlay_fixture.h"

namespace {

class TextTest : public OverlayTest {
protected:
    // The pixels a text lights with the label font (label = true) or the
    // HUD font, on a cleared overlay.
    PixelSet drawn(const std::string& text, int x, int y, bool label) {
        draw(text, x, y, label);
        return lit_pixels();
    }
    // The same, looking only at the window of columns x0..x1-1, rows y0..y1-1.
    PixelSet drawn_in(const std::string& text, int x, int y, bool label, int x0, int x1, int y0, int y1) {
        draw(text, x, y, label);
        PixelSet lit;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                if (pixel(px, py)[3] != 0) lit.insert({px, py});
        return lit;
    }
    void draw(const std::string& text, int x, int y, bool label) {
        wipe();
        std::memset(text_buffer, 0, sizeof text_buffer);
        std::memcpy(text_buffer, text.data(), std::min(text.size(), sizeof text_buffer));
        if (label) {
            draw_label_text(x, y, 255, 255, 255);
        } else {
            draw_text(x, y, 255, 255, 255);
        }
    }
};

bool on_overlay(int x, int y) { return x >= 0 && y >= 0 && x < 640 && y < 480; }

// One glyph placed by hand from its string: label rows 1 to 9 at y + 2 - r,
// HUD rows 1 to 12 at y - r.
PixelSet glyph_pixels(int code, int x, int y, bool label) {
    PixelSet s;
    const char* g = label ? label_font[code] : hud_font[code];
    if (g == nullptr) return s;
    const int width = label ? g[0] - '0' : 8;
    const int rows = label ? 9 : 12;
    const int row_chars = label ? 8 : 10;
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < width; ++c)
            if (g[r * row_chars + c] != '0') {
                const int px = x + c, py = label ? y + 2 - r : y - r;
                if (on_overlay(px, py)) s.insert({px, py});
            }
    return s;
}

// Codes that have no glyph in each font (bytes from 128 read as unsigned).
std::vector<int> codes_without_glyph(bool label) {
    std::vector<int> codes;
    for (int c = 1; c < 256; ++c) {
        const bool has = label ? (c >= 32 && c <= 122 && c != 96) : (c >= 32 && c <= 126);
        if (!has) codes.push_back(c);
    }
    return codes;
}

// The summary aligns labels by their width: text drawn after another at
// x + label_text_width() lands where it would as part of one text, whatever
// the characters (those without a glyph included).
TEST_F(TextTest, LabelTextWidthIsWhereTheRestOfTheTextStarts) {
    const struct {
        std::string first, rest;
    } cases[] = {{"A", "B"}, {"Gold in the", " mines"}, {"1000", "0"}, {"8 ", "min"}, {"i", "W"},
                 {std::string("\x01"), "A"}, {std::string("x\xC3\xA9"), "y"}, {"(player)", ":"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + "|" + c.rest);
        const PixelSet whole = drawn(c.first + c.rest, 100, 200, true);
        draw(c.first, 100, 200, true);
        const int width = label_text_width();
        PixelSet parts = lit_pixels();
        const PixelSet rest = drawn(c.rest, 100 + width, 200, true);
        parts.insert(rest.begin(), rest.end());
        EXPECT_EQ(whole, parts);
        EXPECT_GT(width, 0);
    }
    std::memset(text_buffer, 0, sizeof text_buffer);
    EXPECT_EQ(label_text_width(), 0);
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
    EXPECT_TRUE(drawn("", 10, 100, true).empty());
    EXPECT_TRUE(drawn("", 10, 100, false).empty());
}

TEST_F(TextTest, CharactersWithoutAGlyphDrawNothingAndTakeTheRoomOfASpace) {
    for (bool label : {true, false}) {
        const int advance = label ? 3 : 8;
        const PixelSet a_alone = drawn("A", 50 + advance, 200, label);
        ASSERT_FALSE(a_alone.empty());
        EXPECT_EQ(drawn(" A", 50, 200, label), a_alone) << "a space advances " << advance;
        for (int code : codes_without_glyph(label)) {
            SCOPED_TRACE(std::string(label ? "label" : "hud") + " code " + std::to_string(code));
            // Glyphs are at most 8 wide and 12 high, so this window holds
            // anything the two characters could draw.
            const std::string lone(1, static_cast<char>(code));
            EXPECT_TRUE(drawn_in(lone, 50, 200, label, 40, 80, 180, 210).empty());
            EXPECT_EQ(drawn_in(lone + "A", 50, 200, label, 40, 80, 180, 210), a_alone);
        }
    }
}

TEST_F(TextTest, EveryCodePlacesItsGlyphRowsAndColumns) {
    for (bool label : {true, false}) {
        for (int code = 1; code < 128; ++code) {
            SCOPED_TRACE(std::string(label ? "label" : "hud") + " code " + std::to_string(code));
            ASSERT_EQ(drawn_in(std::string(1, static_cast<char>(code)), 100, 100, label, 90, 120, 80, 110),
                      glyph_pixels(code, 100, 100, label));
        }
    }
}

TEST_F(TextTest, LabelCapitalAStandsBetweenYMinus1AndYMinus5) {
    const PixelSet expected = {{1, 99}, {0, 98}, {2, 98}, {0, 97}, {1, 97}, {2, 97},
                               {0, 96}, {2, 96}, {0, 95}, {2, 95}};
    EXPECT_EQ(drawn("A", 0, 100, true), expected);
}

TEST_F(TextTest, HudLettersAAndBFillTwoEightPixelCells) {
    const PixelSet ab = drawn("AB", 40, 420, false);
    PixelSet a_part, b_part;
    for (auto [x, y] : ab) {
        EXPECT_GE(y, 408);
        EXPECT_LE(y, 419);
        (x < 48 ? a_part : b_part).insert({x, y});
        EXPECT_GE(x, 40);
        EXPECT_LE(x, 55);
    }
    // The A as stored: top at y - 2, baseline at y - 10.
    PixelSet a;
    const char* rows[] = {"0011", "01111", "110011", "110011", "110011", "111111", "110011", "110011", "110011"};
    for (int r = 0; r < 9; ++r)
        for (int c = 0; rows[r][c]; ++c)
            if (rows[r][c] == '1') a.insert({40 + c, 418 - r});
    EXPECT_EQ(a_part, a);
    EXPECT_EQ(b_part, glyph_pixels('B', 48, 420, false));
    EXPECT_FALSE(b_part.empty());
}

TEST_F(TextTest, LabelGlyphsAdvanceByTheirWidthPlusAGap) {
    // i and l are one column wide: i in column 0, l in column 2.
    const PixelSet il = drawn("il", 0, 100, true);
    PixelSet expected = glyph_pixels('i', 0, 100, true);
    const PixelSet l = glyph_pixels('l', 2, 100, true);
    expected.insert(l.begin(), l.end());
    EXPECT_EQ(il, expected);
    for (auto [x, y] : il) EXPECT_TRUE(x == 0 || x == 2) << x;

    // The next glyph starts at column 4; after an M (width 5) one further on.
    PixelSet ila = expected;
    const PixelSet a = glyph_pixels('A', 4, 100, true);
    ila.insert(a.begin(), a.end());
    EXPECT_EQ(drawn("ilA", 0, 100, true), ila);
    PixelSet ma = glyph_pixels('M', 0, 100, true);
    const PixelSet a6 = glyph_pixels('A', 6, 100, true);
    ma.insert(a6.begin(), a6.end());
    EXPECT_EQ(drawn("MA", 0, 100, true), ma);
}

TEST_F(TextTest, TextIsCutAtTheEdgesWithoutWrapping) {
    for (bool label : {true, false}) {
        const PixelSet near_right = drawn("MMMMMMMM", 630, 200, label);
        EXPECT_FALSE(near_right.empty());
        for (auto [x, y] : near_right) EXPECT_GE(x, 630);

        // A glyph cut by the right edge keeps exactly its columns up to 639,
        // one cut by the left edge those from 0; at 640 nothing is drawn.
        for (const int x : {636, 639, 640, -2}) {
            SCOPED_TRACE(::testing::Message() << "M at x " << x << (label ? ", label" : ", heads-up"));
            PixelSet expected;
            for (const auto& p : glyph_pixels('M', x, 200, label))
                if (p.first >= 0 && p.first < 640) expected.insert(p);
            EXPECT_EQ(drawn("M", x, 200, label), expected);
            EXPECT_EQ(expected.empty(), x == 640);
        }

        // At y = 5 the HUD rows below 0 are lost, the others are where they belong.
        const PixelSet low = drawn("gy", 20, 5, label);
        PixelSet expected = glyph_pixels('g', 20, 5, label);
        const PixelSet y_glyph = glyph_pixels('y', label ? 24 : 28, 5, label);
        expected.insert(y_glyph.begin(), y_glyph.end());
        EXPECT_EQ(low, expected);
    }
}

TEST_F(TextTest, ExtremePositionsDrawNothingAndDoNotOverflow) {
    const std::string text(255, 'M');
    const int places[][2] = {{INT_MAX, 100}, {INT_MAX - 3, 100}, {INT_MIN, 100}, {100, INT_MIN}, {100, INT_MIN + 3},
                             {100, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
    for (const auto& at : places) {
        SCOPED_TRACE(std::to_string(at[0]) + ", " + std::to_string(at[1]));
        EXPECT_TRUE(drawn(text, at[0], at[1], true).empty());
        EXPECT_TRUE(drawn(text, at[0], at[1], false).empty());
    }
}

TEST_F(TextTest, AnUnterminatedBufferIsReadTo256CharactersAndNoFurther) {
    // 255 characters without a glyph, then an A in the last place, and no
    // terminating zero anywhere.
    for (bool label : {true, false}) {
        const int advance = label ? 3 : 8;
        const int start = -255 * advance + 30;
        wipe();
        std::memset(text_buffer, 1, sizeof text_buffer);
        text_buffer[255] = 'A';
        if (label) {
            draw_label_text(start, 300, 255, 255, 255);
        } else {
            draw_text(start, 300, 255, 255, 255);
        }
        EXPECT_EQ(lit_pixels(), glyph_pixels('A', 30, 300, label));
    }
    text_buffer[0] = '\0';
}

TEST_F(TextTest, TextIsDrawnInTheGivenColour) {
    std::strcpy(text_buffer, "W");
    draw_text(10, 100, 0x112, 0x34, -1);
    const PixelSet lit = lit_pixels();
    ASSERT_FALSE(lit.empty());
    for (auto [x, y] : lit) {
        EXPECT_EQ(pixel(x, y)[0], 0x12);
        EXPECT_EQ(pixel(x, y)[1], 0x34);
        EXPECT_EQ(pixel(x, y)[2], 0xFF);
    }
    text_buffer[0] = '\0';
}

}  // namespace

namespace {

// Wrapped text is the same pixels as its rows drawn one by one.
class WrappedTextTest : public TextTest {
protected:
    PixelSet rows_drawn(const std::vector<std::string>& rows, int x, int y, int step) {
        PixelSet all;
        for (size_t k = 0; k < rows.size(); ++k) {
            const PixelSet row = drawn(rows[k], x, y - int(k) * step, false);
            all.insert(row.begin(), row.end());
        }
        return all;
    }
};

TEST_F(WrappedTextTest, RowsBreakAtSpacesAndStayLeftOfTheEdge) {
    struct Case {
        const char* what;
        std::string text;
        int x, right_edge;
        std::vector<std::string> rows;
    };
    const std::string long_word(100, 'M');
    const Case cases[] = {
        {"a refusal that would pass the window's edge",
         "it is the guest's side of a network game: only the host's side goes on alone", 40, 600,
         {"it is the guest's side of a network game: only the host's side goes on", "alone"}},
        {"a line that fits stays whole", "Replay ended after 3600 frames.", 40, 600,
         {"Replay ended after 3600 frames."}},
        {"exactly a row's room fits: 70 cells", std::string(69, 'a') + "b", 40, 600, {std::string(69, 'a') + "b"}},
        {"one more breaks at the space", std::string(35, 'a') + " " + std::string(35, 'b'), 40, 600,
         {std::string(35, 'a'), std::string(35, 'b')}},
        {"spaces at a break are not drawn", "aaaa    bbbb", 0, 48, {"aaaa", "bbbb"}},
        {"a word longer than a row is cut at the row's end", long_word, 40, 600,
         {long_word.substr(0, 70), long_word.substr(70)}},
        {"an edge left of the start still draws a glyph a row", "ab c", 100, 50, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelSet expected = rows_drawn(c.rows, c.x, 60, 16);
        wipe();
        std::snprintf(text_buffer, sizeof text_buffer, "%s", c.text.c_str());
        EXPECT_EQ(draw_text_wrapped(c.x, 60, c.right_edge, 16, 255, 255, 255), int(c.rows.size()));
        EXPECT_EQ(lit_pixels(), expected);
        EXPECT_EQ(std::string(text_buffer), c.text) << "the text is left as it was";
        if (c.right_edge > c.x) {
            for (auto [x, y] : lit_pixels()) ASSERT_LT(x, c.right_edge) << "at row " << y;
        }
    }
}

TEST_F(WrappedTextTest, EmptyAndUnterminatedTexts) {
    text_buffer[0] = '\0';
    EXPECT_EQ(draw_text_wrapped(40, 60, 600, 16, 255, 255, 255), 0);
    EXPECT_TRUE(lit_pixels().empty());
    // 256 characters and no terminating zero: four rows of 70 cells, the
    // last of 46, and the buffer as it was.
    std::memset(text_buffer, 'i', sizeof text_buffer);
    EXPECT_EQ(draw_text_wrapped(40, 400, 600, 16, 255, 255, 255), 4);
    EXPECT_EQ(std::string(text_buffer, sizeof text_buffer), std::string(256, 'i'));
    text_buffer[0] = '\0';
}

}  // namespace
