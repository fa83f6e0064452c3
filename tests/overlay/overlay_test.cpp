/*
 * Tests plot_pixel, draw_line, draw_image and clear_overlay on the guarded overlay from
 * OverlayTest, which the tests treat as 640 x 480 pixels of four bytes each. Line results are
 * compared with reference_line, a clipped 64-bit walk, over hand-picked, random, far-off and
 * int-extreme endpoints. Image tests use numbered_picture, whose red and green give each pixel's
 * column and row, so orientation and clipping can be checked pixel by pixel. Each case calls
 * wipe() first, because lit_pixels reports every pixel with nonzero alpha, including leftovers
 * from an earlier case.
 */
#include "overlay/overlay.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "overlay/overlay_fixture.h"

namespace {

// The line walk written out step by step in 64-bit arithmetic, keeping the
// pixels that fall on the overlay.
PixelSet reference_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // The walk runs in int64_t so that differences such as INT_MAX minus INT_MIN fit, and plot
    // drops every point off the overlay instead of clamping it.
    PixelSet lit;
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < screen_width && y < screen_height) lit.insert({int(x), int(y)});
    };
    const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    // The step is zero when both ends share an x, so x never moves on a vertical line.
    const int64_t sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const int64_t sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    int64_t x = x1, y = y1;
    plot(x, y);
    // Only a strictly longer x span walks along x; equal spans, including diagonals and single
    // points, walk along y.
    if (dx > dy) {
        // The error starts at the minor span, and the minor axis moves only when it passes the
        // major span. For (0,0) to (4,1), e goes 2, 3, 4, then 5, so y steps only on the last
        // move, giving (3,0) then (4,1).
        int64_t e = dy;
        // The walk takes one step per unit of the major span, so both endpoints are plotted: 0 to
        // 14 gives 15 points.
        for (int64_t i = 0; i < dx; ++i) {
            e += dy;
            if (e > dx) {
                e -= dx;
                y += sy;
            }
            x += sx;
            plot(x, y);
        }
    } else {
        int64_t e = dx;
        for (int64_t i = 0; i < dy; ++i) {
            e += dx;
            if (e > dy) {
                e -= dy;
                x += sx;
            }
            y += sy;
            plot(x, y);
        }
    }
    return lit;
}

// Lists points in the set's order, sorted by x then y, for trace and failure messages.
std::string describe(const PixelSet& s) {
    std::string out;
    for (auto [x, y] : s) out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return out;
}

TEST_F(OverlayTest, PlotPixelWritesColourAndFullAlpha) {
    plot_pixel(639, 479, 1, 2, 3);
    // The last pixel, (639,479), starts four bytes before the end.
    const size_t last = overlay_bytes() - 4;
    EXPECT_EQ(overlay[last], 1);
    EXPECT_EQ(overlay[last + 1], 2);
    EXPECT_EQ(overlay[last + 2], 3);
    EXPECT_EQ(overlay[last + 3], 255);

    // Only the low 8 bits of each component are stored.
    plot_pixel(0, 0, 0x1FF, -1, 256);
    EXPECT_EQ(overlay[0], 0xFF);
    EXPECT_EQ(overlay[1], 0xFF);
    EXPECT_EQ(overlay[2], 0);
    EXPECT_EQ(overlay[3], 255);

    plot_pixel(10, 1, 7, 8, 9);  // byte (1 * 640 + 10) * 4
    EXPECT_EQ(overlay[(640 + 10) * 4], 7);
    // Checks that no pixel other than the three plotted gained alpha.
    EXPECT_EQ(lit_pixels(), (PixelSet{{639, 479}, {0, 0}, {10, 1}}));
}

TEST_F(OverlayTest, PlotPixelOffTheOverlayWritesNothing) {
    const int off[][2] = {{640, 0},      {0, 480},      {-1, 5},        {5, -1},      {INT_MIN, INT_MIN},
                          {INT_MAX, 0},  {0, INT_MAX},  {INT_MAX, INT_MAX}, {INT_MIN, 0}, {-640, 1}};
    for (const auto& p : off) plot_pixel(p[0], p[1], 255, 255, 255);
    EXPECT_TRUE(lit_pixels().empty());
}

TEST_F(OverlayTest, LinesLightExactlyTheirPixels) {
    struct LineCase {
        int x1, y1, x2, y2;
        PixelSet expected;
    };
    // The reversed line lights different pixels, (4,1) through (1,1) and then (0,0), because the
    // late minor step falls at the other end.
    const LineCase cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}},
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        {3, 10, 3, 7, {{3, 10}, {3, 9}, {3, 8}, {3, 7}}},
        // Only the last or the first step on the overlay, at each edge.
        {-4, 6, 0, 6, {{0, 6}}},
        {639, 6, 645, 6, {{639, 6}}},
        {3, -6, 3, 0, {{3, 0}}},
        {3, 479, 3, 485, {{3, 479}}},
        {-3, 2, 0, 3, {{0, 3}}},
        {639, 20, 641, 21, {{639, 20}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(describe({{c.x1, c.y1}, {c.x2, c.y2}}));
        wipe();
        draw_line(c.x1, c.y1, c.x2, c.y2, 9, 8, 7);
        EXPECT_EQ(lit_pixels(), c.expected) << describe(lit_pixels());
    }
    wipe();
    draw_line(0, 0, 14, 0, 1, 1, 1);
    EXPECT_EQ(lit_pixels().size(), 15u);
    EXPECT_EQ(pixel(14, 0)[3], 255);
}

TEST_F(OverlayTest, LinesMatchTheStepByStepWalkAlsoWhenPartlyOff) {
    // A fixed seed makes failures repeat, and the range -700 to 1300 puts many endpoints off each
    // side.
    std::mt19937 gen(1234);
    std::uniform_int_distribution<int> coord(-700, 1300);
    for (int i = 0; i < 100; ++i) {
        const int x1 = coord(gen), y1 = coord(gen), x2 = coord(gen), y2 = coord(gen);
        SCOPED_TRACE(describe({{x1, y1}, {x2, y2}}));
        wipe();
        draw_line(x1, y1, x2, y2, 200, 100, 50);
        // ASSERT stops at the first mismatch rather than reporting up to 100.
        ASSERT_EQ(lit_pixels(), reference_line(x1, y1, x2, y2));
    }
}

TEST_F(OverlayTest, LongLinesMatchTheStepByStepWalk) {
    // Endpoints far off the overlay, with deltas chosen so that the minor
    // axis steps at odd places across the screen.
    const int lines[][4] = {
        {320 - 600000, 240 - 200003, 320 + 600017, 240 + 200000},
        {320 + 599999, 240 - 599998, 320 - 600000, 240 + 600001},
        {100 - 234567, -800000, 100 + 234560, 800001},
        {-400000, 479, 400001, 478},
        {5, 500000, 6, -500000},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(describe({{l[0], l[1]}, {l[2], l[3]}}));
        wipe();
        draw_line(l[0], l[1], l[2], l[3], 1, 2, 3);
        const PixelSet expected = reference_line(l[0], l[1], l[2], l[3]);
        // A non-empty expectation shows each line really crosses the overlay, so the equality
        // below is not empty against empty.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(lit_pixels(), expected);
    }
}

// These spans are too long for reference_line, so the expected sets are built directly.
TEST_F(OverlayTest, LinesBetweenExtremeCoordinatesStayOnTheOverlay) {
    draw_line(INT_MIN, 0, INT_MAX, 0, 1, 1, 1);
    PixelSet row0;
    for (int x = 0; x < 640; ++x) row0.insert({x, 0});
    EXPECT_EQ(lit_pixels(), row0);

    wipe();
    // With equal spans the walk steps x on every y step, so it passes through (i,i), and only i up
    // to 479 lands on the overlay.
    draw_line(INT_MAX, INT_MAX, INT_MIN, INT_MIN, 1, 1, 1);
    PixelSet diagonal;
    for (int i = 0; i < 480; ++i) diagonal.insert({i, i});
    EXPECT_EQ(lit_pixels(), diagonal);

    wipe();
    draw_line(7, INT_MIN, 7, INT_MAX, 1, 1, 1);
    PixelSet column7;
    for (int y = 0; y < 480; ++y) column7.insert({7, y});
    EXPECT_EQ(lit_pixels(), column7);

    // Lines that pass the overlay by, or only touch far corners of the
    // integer range, draw nothing.
    wipe();
    // Along this line x + y stays at -1, so x and y are never both nonnegative; the others lie one
    // past an edge or far outside.
    draw_line(INT_MAX, INT_MIN, INT_MIN, INT_MAX, 1, 1, 1);
    draw_line(INT_MIN, INT_MIN, INT_MIN, INT_MAX, 1, 1, 1);
    draw_line(INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1, 1, 1);
    draw_line(INT_MIN, -1, INT_MAX, -1, 1, 1, 1);
    draw_line(640, INT_MIN, 640, INT_MAX, 1, 1, 1);
    EXPECT_TRUE(lit_pixels().empty());
}

TEST_F(OverlayTest, ImageSkipsItsTwoTransparentColours) {
    // 2 x 2, bottom row first: key colour, black / (255,0,255), a plain colour.
    put_image(5, 2, {255, 0, 246, 0, 0, 0, 255, 0, 255, 10, 20, 30});
    for (int x = 100; x < 102; ++x)
        for (int y = 50; y < 52; ++y) plot_pixel(x, y, 1, 2, 3);

    draw_image(100, 50, 5);
    // The first stored row lands on row 50, and its two transparent pixels leave the earlier
    // colour there.
    EXPECT_EQ(std::vector<uint8_t>(pixel(100, 50), pixel(100, 50) + 4), (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixel(101, 50), pixel(101, 50) + 4), (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixel(100, 51), pixel(100, 51) + 4), (std::vector<uint8_t>{255, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixel(101, 51), pixel(101, 51) + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(lit_pixels().size(), 4u);
}

// A side x side picture where every pixel is opaque and tells its place.
std::vector<uint8_t> numbered_picture(int side) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Values start at 1 and blue is 77, so no pixel equals black or the key colour.
            rgb.push_back(static_cast<uint8_t>(j + 1));
            rgb.push_back(static_cast<uint8_t>(i + 1));
            rgb.push_back(77);
        }
    return rgb;
}

TEST_F(OverlayTest, ImageIsUprightAndCutAtEveryEdge) {
    const int side = 8;
    put_image(3, side, numbered_picture(side));
    // These places cut the picture at the right, bottom, left and top edges and at two corners.
    const int places[][2] = {{200, 200}, {636, 100}, {100, 476}, {-5, -3}, {634, 475}, {-7, 472}};
    for (const auto& at : places) {
        SCOPED_TRACE(describe({{at[0], at[1]}}));
        wipe();
        draw_image(at[0], at[1], 3);
        PixelSet expected;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                const int x = at[0] + j, y = at[1] + i;
                if (x < 0 || y < 0 || x >= 640 || y >= 480) continue;
                expected.insert({x, y});
                ASSERT_EQ(pixel(x, y)[0], j + 1);
                ASSERT_EQ(pixel(x, y)[1], i + 1);
            }
        EXPECT_EQ(lit_pixels(), expected);
    }
}

TEST_F(OverlayTest, ImagesThatCannotBeDrawnDrawNothing) {
    put_image(3, 4, numbered_picture(4));
    // Starts near INT_MAX leave no room for the picture's eight pixels in int, and (-4,0) puts all
    // four columns left of the overlay.
    const int far[][2] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX - 2, 0}, {0, INT_MAX - 2},
                          {INT_MIN, 0},       {640, 0},           {0, 480},         {-4, 0}};
    for (const auto& at : far) draw_image(at[0], at[1], 3);
    // Slot 4 was never filled, so its Image is still the value-initialized one from SetUp.
    draw_image(0, 0, 4);  // empty slot
    draw_image(0, 0, -1);
    draw_image(0, 0, image_capacity);
    draw_image(0, 0, INT_MIN);
    EXPECT_TRUE(lit_pixels().empty());

    Image* table = images;
    images = nullptr;
    draw_image(0, 0, 3);
    // The table is restored so that TearDown can free its pixels.
    images = table;
    EXPECT_TRUE(lit_pixels().empty());
}

TEST_F(OverlayTest, ImageNeverReadsPastAPictureShorterThanItIsWide) {
    put_image(6, 4, numbered_picture(4));
    // The buffer still holds four rows, but only the first two may be drawn.
    images[6].height = 2;  // as if something had stored a 4 x 2 picture
    draw_image(0, 0, 6);
    PixelSet expected;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) expected.insert({j, i});
    EXPECT_EQ(lit_pixels(), expected);
}

TEST_F(OverlayTest, ClearZeroesEveryByte) {
    // A nonzero fill makes every byte that clear_overlay skips show up in the count.
    std::fill(overlay, overlay + overlay_bytes(), 0xAB);
    clear_overlay();
    EXPECT_EQ(std::count(overlay, overlay + overlay_bytes(), 0), static_cast<std::ptrdiff_t>(overlay_bytes()));
}

TEST_F(OverlayTest, NothingHappensBeforeTheOverlayExists) {
    put_image(3, 4, numbered_picture(4));
    uint8_t* saved = overlay;
    overlay = nullptr;
    plot_pixel(1, 1, 1, 1, 1);
    draw_line(0, 0, 10, 10, 1, 1, 1);
    draw_image(0, 0, 3);
    clear_overlay();
    // The overlay is restored before lit_pixels and TearDown read it.
    overlay = saved;
    EXPECT_TRUE(lit_pixels().empty());
}

}  // namespace
