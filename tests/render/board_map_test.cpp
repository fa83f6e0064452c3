// The board map in the overlay: where it lies, the ground, a dot for every
// living unit in its side's colour (own empire on top), the ring around the
// selection and the outline of the cells around the view centre.
#include <gtest/gtest.h>

#include "overlay/board_map.h"
#include "overlay_snapshot.h"
#include "platform/board_map_input.h"
#include "summary/empire_colours.h"
#include "world/world_fixture.h"

namespace {

constexpr Rgba NOTHING{0, 0, 0, 0};
constexpr Rgba WHITE{255, 255, 255, 255};
constexpr Rgba FLOOR{34, 68, 34, 255};
constexpr Rgba FRAME{160, 160, 160, 255};

Rgba rgba(EmpireColour c) { return {c.red, c.green, c.blue, 255}; }

// The lower-left pixel of a cell on the map, and the pixel one up and right
// (a cell is 2 x 2 pixels).
Rgba cell_pixel(int x, int y, int dx = 0, int dy = 0) {
    return overlay_pixel(BOARD_MAP_LEFT + 2 * x + dx, BOARD_MAP_BOTTOM + 2 * y + dy);
}

class BoardMapTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        clear_overlay();
        for (int i = 0; i < unit_count; ++i) units[i] = Unit{};
        board_map_shown = true;
        map_sx = map_sy = 32;
        local_empire = 0;
        selected_unit = 0;
        use_palette(ColourPalette::standard);
    }
    void TearDown() override {
        board_map_shown = false;
        use_palette(ColourPalette::standard);
        local_empire = 0;
        WorldTest::TearDown();
    }
    static Unit& put(int slot, int empire, int x, int y) {
        Unit& u = units[slot];
        u.active = 1;
        u.empire = empire;
        u.map_x = uint16_t(x);
        u.map_y = uint16_t(y);
        return u;
    }
};

TEST_F(BoardMapTest, HiddenDrawsNothing) {
    board_map_shown = false;
    put(0, EMPIRE_PLAYER, 5, 5);
    draw_board_map();
    EXPECT_TRUE(overlay_empty());
}

TEST_F(BoardMapTest, LiesInTheTopRightCornerFramedWithTheGroundInside) {
    map_sx = map_sy = -100;  // the view off the board: no outline
    draw_board_map();
    EXPECT_EQ(BOARD_MAP_LEFT + 128 + 6, 640);
    EXPECT_EQ(BOARD_MAP_BOTTOM + 128 + 6, 480);
    for (int k = 0; k < 128; k += 9) {
        EXPECT_EQ(overlay_pixel(BOARD_MAP_LEFT - 1, BOARD_MAP_BOTTOM + k), FRAME) << k;
        EXPECT_EQ(overlay_pixel(BOARD_MAP_LEFT + 128, BOARD_MAP_BOTTOM + k), FRAME) << k;
        EXPECT_EQ(overlay_pixel(BOARD_MAP_LEFT + k, BOARD_MAP_BOTTOM - 1), FRAME) << k;
        EXPECT_EQ(overlay_pixel(BOARD_MAP_LEFT + k, BOARD_MAP_BOTTOM + 128), FRAME) << k;
    }
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5) EXPECT_EQ(cell_pixel(x, y, 1, 1), FLOOR) << x << "," << y;
    EXPECT_EQ(overlay_pixel(BOARD_MAP_LEFT - 2, BOARD_MAP_BOTTOM), NOTHING);
    EXPECT_EQ(overlay_pixel(BOARD_MAP_LEFT, BOARD_MAP_BOTTOM - 2), NOTHING);
    // A blocked cell shows apart from the floor.
    tile_grid[10 * 64 + 20] = TILE_BLOCK;
    draw_board_map();
    EXPECT_NE(cell_pixel(20, 10), FLOOR);
    EXPECT_EQ(cell_pixel(21, 10), FLOOR);
}

// Living units only, each a 2 x 2 dot in its side's colour, at the corners
// and edges of the board as well; with either palette.
TEST_F(BoardMapTest, EveryLivingUnitIsADotInItsSidesColour) {
    map_sx = map_sy = -100;
    struct Case {
        int slot, empire, x, y;
        bool dead;
    };
    const Case cases[] = {{0, EMPIRE_PLAYER, 0, 0, false},   {1, EMPIRE_COMPUTER, 63, 63, false},
                          {5, EMPIRE_NEUTRAL, 0, 63, false}, {6, EMPIRE_NEUTRAL, 63, 0, false},
                          {7, EMPIRE_PLAYER, 31, 40, false}, {8, EMPIRE_COMPUTER, 12, 50, true}};
    selected_unit = 200;  // nothing selected that lives
    for (ColourPalette palette : {ColourPalette::standard, ColourPalette::safe}) {
        use_palette(palette);
        for (const Case& c : cases) put(c.slot, c.empire, c.x, c.y).dead = c.dead ? 1 : 0;
        clear_overlay();
        draw_board_map();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "slot " << c.slot << " palette " << int(palette));
            const Rgba expected = c.dead ? FLOOR : rgba(palette_colours(palette)[c.empire]);
            for (int d = 0; d < 4; ++d) EXPECT_EQ(cell_pixel(c.x, c.y, d % 2, d / 2), expected);
        }
    }
}

// Several units on one cell: one's own empire is drawn last, on top.
TEST_F(BoardMapTest, OwnUnitsLieOverTheOthers) {
    map_sx = map_sy = -100;
    selected_unit = 200;
    put(3, EMPIRE_PLAYER, 9, 9);
    put(4, EMPIRE_COMPUTER, 9, 9);
    put(5, EMPIRE_NEUTRAL, 9, 9);
    draw_board_map();
    EXPECT_EQ(cell_pixel(9, 9), rgba(STANDARD_COLOURS[0]));
    local_empire = 1;
    selected_unit_1 = 200;
    draw_board_map();
    EXPECT_EQ(cell_pixel(9, 9), rgba(STANDARD_COLOURS[1]));
}

// The selection gets a white ring one pixel outside its dot, for one's own
// empire's selection only.
TEST_F(BoardMapTest, SelectedUnitIsRinged) {
    map_sx = map_sy = -100;
    put(0, EMPIRE_PLAYER, 20, 30);
    put(1, EMPIRE_COMPUTER, 40, 30);
    selected_unit = 0;
    selected_unit_1 = 1;
    draw_board_map();
    const int left = BOARD_MAP_LEFT + 40 - 2, bottom = BOARD_MAP_BOTTOM + 60 - 2;
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(overlay_pixel(left + k, bottom), WHITE) << k;
        EXPECT_EQ(overlay_pixel(left + k, bottom + 5), WHITE) << k;
        EXPECT_EQ(overlay_pixel(left, bottom + k), WHITE) << k;
        EXPECT_EQ(overlay_pixel(left + 5, bottom + k), WHITE) << k;
    }
    EXPECT_EQ(overlay_pixel(left + 1, bottom + 1), FLOOR);  // the gap
    EXPECT_EQ(cell_pixel(20, 30), rgba(STANDARD_COLOURS[0]));
    EXPECT_NE(cell_pixel(40, 30, -2, -2), WHITE);  // empire 1's selection: no ring
    units[0].dead = 1;
    clear_overlay();
    draw_board_map();
    EXPECT_NE(overlay_pixel(left, bottom), WHITE);  // a dead unit: no ring
}

// The outline: the 40 x 40 cells from 20 below-left of the view centre to
// 19 above-right, cut at the board's edges.
TEST_F(BoardMapTest, ViewOutlineFollowsTheViewCentreAndStopsAtTheEdges) {
    struct Case {
        int sx, sy;
        int x0, y0, x1, y1;  // outlined cells
    };
    const Case cases[] = {{32, 32, 12, 12, 51, 51}, {0, 0, 0, 0, 19, 19}, {63, 63, 43, 43, 63, 63},
                          {5, 60, 0, 40, 24, 63},   {-19, 10, 0, 0, 0, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view centre " << c.sx << "," << c.sy);
        map_sx = c.sx;
        map_sy = c.sy;
        clear_overlay();
        draw_board_map();
        const int left = BOARD_MAP_LEFT + 2 * c.x0, right = BOARD_MAP_LEFT + 2 * c.x1 + 1;
        const int bottom = BOARD_MAP_BOTTOM + 2 * c.y0, top = BOARD_MAP_BOTTOM + 2 * c.y1 + 1;
        for (int x = left; x <= right; ++x) {
            EXPECT_EQ(overlay_pixel(x, bottom), WHITE) << x;
            EXPECT_EQ(overlay_pixel(x, top), WHITE) << x;
        }
        for (int y = bottom; y <= top; ++y) {
            EXPECT_EQ(overlay_pixel(left, y), WHITE) << y;
            EXPECT_EQ(overlay_pixel(right, y), WHITE) << y;
        }
        if (left > BOARD_MAP_LEFT) {
            EXPECT_EQ(overlay_pixel(left - 1, bottom + 1), FLOOR);
        }
        if (right + 1 < BOARD_MAP_LEFT + 128) {
            EXPECT_EQ(overlay_pixel(right + 1, bottom + 1), FLOOR);
        }
    }
    map_sx = 90;  // wholly off the board: none
    map_sy = 32;
    clear_overlay();
    draw_board_map();
    for (int x = 0; x < 128; ++x) EXPECT_NE(overlay_pixel(BOARD_MAP_LEFT + x, BOARD_MAP_BOTTOM + 64), WHITE) << x;
}

}  // namespace
