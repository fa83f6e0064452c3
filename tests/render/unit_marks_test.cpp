/*
 * Checks the marks drawn over a unit on screen: a 15-pixel health bar 16 rows below the point, an
 * empire flag stroke ten pixels to its left, the hit-point label and, for a mine, a gold label,
 * along with draw_unit_label and the float-to-pixel conversion window_pixel. Each test draws into
 * the cleared overlay and reads back pixels, or compares the white text pixels with labels drawn
 * directly in the label font. The fixture's unit is active and neutral, with 10 of 20 hit points.
 */
#include <cmath>
#include <limits>

#include "overlay/text.h"
#include "overlay_snapshot.h"
#include "render/unit_marks.h"
#include "summary/empire_colours.h"
#include "world/world_fixture.h"

namespace {

class UnitMarksTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        clear_overlay();
        // Starting from Unit{} leaves every field the tests don't set at zero.
        unit = Unit{};
        unit.active = 1;
        unit.unit_type = 30;
        unit.empire = EMPIRE_NEUTRAL;
        unit.max_hp = 20.0f;
        unit.hp = 10.0f;
    }
    Unit unit;
};

constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba GREEN{0, 255, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};
constexpr Rgba NOTHING{0, 0, 0, 0};

TEST_F(UnitMarksTest, HealthBarIsGreenInProportionOverRed) {
    struct Case {
        float hp, max_hp;
        int green_to;  // last green column after sx; -1 none
    };
    // For example 10 of 20 hit points make columns 0 to 7 green, 1 of 30 only column 0, and zero
    // or negative hit points none.
    const Case cases[] = {{10, 20, 7}, {20, 20, 14}, {0, 20, -1}, {-3, 20, -1}, {1, 30, 0}, {29.9f, 30, 13}};
    const int sx = 300, sy = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hp << "/" << c.max_hp);
        clear_overlay();
        unit.hp = c.hp;
        unit.max_hp = c.max_hp;
        draw_unit_marks(unit, sx, sy);
        // The bar fills columns sx to sx + 14 of row sy + 16, green first and the rest red; one
        // pixel on either side stays empty.
        for (int x = sx; x <= sx + 14; ++x) EXPECT_EQ(overlay_pixel(x, sy + 16), x - sx <= c.green_to ? GREEN : RED) << x;
        EXPECT_EQ(overlay_pixel(sx - 1, sy + 16), NOTHING);
        EXPECT_EQ(overlay_pixel(sx + 15, sy + 16), NOTHING);
    }
}

TEST_F(UnitMarksTest, EmpireFlagColourTwentyRowsBelowTheLeftOfThePoint) {
    struct Case {
        int empire;
        Rgba colour;
    };
    // Empires 0 to 2 have a flag colour; 3 and -1 draw no flag.
    const Case cases[] = {{0, BLUE}, {1, RED}, {2, GREEN}, {3, NOTHING}, {-1, NOTHING}};
    const int sx = 300, sy = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.empire);
        clear_overlay();
        unit.empire = c.empire;
        draw_unit_marks(unit, sx, sy);
        // The stroke covers the 21 rows from sy - 20 to sy in column sx - 10.
        for (int y = sy - 20; y <= sy; ++y) EXPECT_EQ(overlay_pixel(sx - 10, y), c.colour) << y;
        EXPECT_EQ(overlay_pixel(sx - 10, sy + 1), NOTHING);
        EXPECT_EQ(overlay_pixel(sx - 10, sy - 21), NOTHING);
    }
}

// The safe palette's colours on the same strokes; the standard comes back.
TEST_F(UnitMarksTest, FlagsTakeTheSafePaletteWhenChosen) {
    struct Case {
        int empire;
        Rgba colour;
    };
    const Case cases[] = {{0, {45, 120, 255, 255}}, {1, {210, 15, 75, 255}}, {2, {255, 255, 0, 255}}, {3, NOTHING}};
    const int sx = 300, sy = 200;
    // use_palette changes a global choice, so the standard palette is set again at the end and
    // checked, leaving the usual colours for later tests.
    use_palette(ColourPalette::safe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.empire);
        clear_overlay();
        unit.empire = c.empire;
        draw_unit_marks(unit, sx, sy);
        for (int y = sy - 20; y <= sy; ++y) EXPECT_EQ(overlay_pixel(sx - 10, y), c.colour) << y;
    }
    use_palette(ColourPalette::standard);
    clear_overlay();
    unit.empire = 1;
    draw_unit_marks(unit, sx, sy);
    EXPECT_EQ(overlay_pixel(sx - 10, sy - 10), RED);
}

// The labels as the label font draws them, for comparison.
std::vector<uint8_t> labels_alone(const Unit& unit, int sx, int sy, bool mine_line) {
    const std::vector<uint8_t> saved = overlay_copy();
    clear_overlay();
    if (mine_line) {
        std::snprintf(text_buffer, sizeof text_buffer, "Mine Gold : %s", "1234.57");
        draw_label_text(sx - 30, sy - 30, 255, 255, 255);
    }
    // The HP label sits at (sx - 5, sy + 15): 120/120 in the mine case, otherwise the fixture's
    // 10/20.
    std::snprintf(text_buffer, sizeof text_buffer, "HP%s", unit.unit_type == UNIT_MINE ? "120/120" : "10/20");
    draw_label_text(sx - 5, sy + 15, 255, 255, 255);
    std::vector<uint8_t> result = overlay_copy();
    std::memcpy(overlay, saved.data(), saved.size());
    return result;
}

// Keeps only the white pixels: the text, not the bar and the flag.
std::vector<uint8_t> white_only(std::vector<uint8_t> pixels) {
    // Every pixel that isn't pure white is cleared, alpha included, so only the white label text
    // from the drawn marks remains.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const bool white = pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
        if (!white) pixels[i] = pixels[i + 1] = pixels[i + 2] = pixels[i + 3] = 0;
    }
    return pixels;
}

TEST_F(UnitMarksTest, HitPointsAndMineGoldLabels) {
    const int sx = 320, sy = 240;
    draw_unit_marks(unit, sx, sy);
    EXPECT_TRUE(white_only(overlay_copy()) == labels_alone(unit, sx, sy, false));
    EXPECT_FALSE(overlay_empty());

    clear_overlay();
    unit.unit_type = UNIT_MINE;
    unit.hp = unit.max_hp = 120.0f;
    unit.gold = 1234.567f;
    draw_unit_marks(unit, sx, sy);
    EXPECT_TRUE(white_only(overlay_copy()) == labels_alone(unit, sx, sy, true));
}

TEST_F(UnitMarksTest, SlotLabelAtThePoint) {
    draw_unit_label(137, 50, 60);
    const std::vector<uint8_t> drawn = overlay_copy();
    clear_overlay();
    std::snprintf(text_buffer, sizeof text_buffer, "137");
    draw_label_text(50, 60, 255, 255, 255);
    EXPECT_TRUE(drawn == overlay_copy());
    EXPECT_FALSE(overlay_empty());
}

TEST_F(UnitMarksTest, MarksNearAndPastTheEdgesAreClipped) {
    const int points[][2] = {{-5, 3}, {635, 470}, {-1000000, 1000000}, {1000000, -1000000}, {0, 0}};
    unit.hp = 20.0f;
    // With max_hp 0 the filled share has no bound, so only clipping keeps the bar inside the
    // overlay.
    unit.max_hp = 0.0f;  // a bar of unbounded length
    for (const auto& p : points) {
        draw_unit_marks(unit, p[0], p[1]);
        draw_unit_label(255, p[0], p[1]);
    }
    unit.hp = std::numeric_limits<float>::quiet_NaN();
    unit.gold = std::numeric_limits<float>::max();
    unit.unit_type = UNIT_MINE;
    // A NaN hit count and the largest float of gold go through the same bar and label code.
    draw_unit_marks(unit, 10, 10);
    // The bar of the point (0, 0) runs to the right edge.
    EXPECT_EQ(overlay_pixel(639, 16), GREEN);
    // Column 0 of the same row: the bar starts at the point's own x.
    EXPECT_EQ(overlay_pixel(0, 16), GREEN);
}

TEST_F(UnitMarksTest, WindowPixelTruncatesAndHoldsFarPointsOffScreen) {
    // window_pixel truncates toward zero, clamps anything past ±1000000 to that bound (infinity
    // included), and sends NaN far to the left, off the screen.
    EXPECT_EQ(window_pixel(12.9f), 12);
    EXPECT_EQ(window_pixel(-3.9f), -3);
    EXPECT_EQ(window_pixel(639.99f), 639);
    EXPECT_EQ(window_pixel(1e30f), 1000000);
    EXPECT_EQ(window_pixel(-1e30f), -1000000);
    EXPECT_EQ(window_pixel(std::numeric_limits<float>::infinity()), 1000000);
    EXPECT_LT(window_pixel(std::numeric_limits<float>::quiet_NaN()), -1000);
}

}  // namespace
