/*
 * Checks draw_heads_up by comparing the whole overlay, byte for byte, with one that
 * expected_overlay builds by drawing the expected lines and picture itself with draw_text and
 * draw_image. The fixture gives every test the same start: an empty image array with a 16-pixel
 * solid picture in the title slot, the view centre at cell (32, 32), empire 0 holding 1000.5 gold,
 * frame 1 so the title still shows, no help, no victory and a clear overlay. Each test changes
 * some of these globals, calls draw_heads_up with a cursor offset, and compares; TearDown resets
 * the help and victory flags for the next test.
 */
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "overlay/hud.h"
#include "overlay/text.h"
#include "overlay_snapshot.h"
#include "world/world_fixture.h"

namespace {

class HudTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The trailing () value-initialises every slot, so every image but the title starts with
        // no pixels.
        images = new Image[image_capacity]();
        // Drawn at (200, 200), the 16 x 16 picture covers pixels 200 to 215 on each axis, which
        // the first test checks at its corners.
        solid_picture(TITLE_IMAGE_SLOT, 16, 200, 100, 50);
        map_sx = 32;
        map_sy = 32;
        selected_unit = 0;
        units[0].gold = 1000.5f;
        // Below 3000, so the title picture is drawn unless a test moves the counter on.
        frame_counter = 1;
        help_shown = 0;
        victory_empire_0 = victory_empire_1 = victory_tie = 0;
        clear_overlay();
    }
    void TearDown() override {
        help_shown = 0;
        // SetUp never sets this flag, so the value one test clears must be restored here for the
        // help tests after it.
        help_offers_window_move = true;
        victory_empire_0 = victory_empire_1 = victory_tie = 0;
        WorldTest::TearDown();
    }
};

struct Line {
    int x, y;
    std::string text;
};

// What the overlay should hold: the given lines drawn in white with the HUD
// font, in order, and the title picture where asked for.
std::vector<uint8_t> expected_overlay(const std::vector<Line>& lines, bool title_before_last_line = false,
                                      bool title_last = false) {
    // The overlay is saved and copied back before returning, so drawing the expectation leaves
    // draw_heads_up's result untouched, and both sides of the == hold the same data whichever is
    // evaluated first.
    const std::vector<uint8_t> saved = overlay_copy();
    clear_overlay();
    for (size_t k = 0; k < lines.size(); ++k) {
        // On the victory screen the picture goes in just before the last line; order counts
        // because later drawing overwrites earlier pixels where they overlap.
        if (title_before_last_line && k + 1 == lines.size()) draw_image(200, 200, TITLE_IMAGE_SLOT);
        // draw_text draws whatever is in the global text_buffer; passing the text through "%s"
        // keeps any percent sign in it literal.
        std::snprintf(text_buffer, sizeof text_buffer, "%s", lines[k].text.c_str());
        draw_text(lines[k].x, lines[k].y, 255, 255, 255);
    }
    if (title_last) draw_image(200, 200, TITLE_IMAGE_SLOT);
    std::vector<uint8_t> result = overlay_copy();
    std::memcpy(overlay, saved.data(), saved.size());
    return result;
}

// Six lines at x = 40 going down from y = 420 in steps of 20; the selection is drawn above the
// map_ex line although the parameters list ex_ey before it.
std::vector<Line> status_lines(const char* sx_sy, const char* ex_ey, const char* selected, const char* gold) {
    return {{40, 420, "WIN32KELDMARKREZUVURAR006"},
            {40, 400, "Press H for help."},
            {40, 380, sx_sy},
            {40, 360, selected},
            {40, 340, ex_ey},
            {40, 320, gold}};
}

TEST_F(HudTest, StatusLinesAndTitleInTheFirstFrames) {
    selected_unit = 7;
    draw_heads_up(0, 0);
    const auto lines = status_lines("map_sx=32 map_sy=32", "map_ex=32 map_ey=32", "selected_unit=7",
                                    "empire_0_gold=1000.50");
    // The status lines are expected first and the title picture last, on top of them.
    EXPECT_TRUE(overlay_copy() == expected_overlay(lines, false, true));
    // The title picture's lower-left pixel and the first letter's cell.
    EXPECT_EQ(overlay_pixel(200, 200), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(overlay_pixel(215, 215), (Rgba{200, 100, 50, 255}));
    // One pixel past the 16-pixel square is still empty, so the picture is drawn at its own size.
    EXPECT_EQ(overlay_pixel(216, 216), (Rgba{0, 0, 0, 0}));
    // Drawing the status screen leaves the help flag as it was.
    EXPECT_EQ(help_shown, 0);
}

TEST_F(HudTest, CursorCellAndValuesFollowTheState) {
    map_sx = 10;
    map_sy = -4;
    units[0].gold = 5.125f;
    frame_counter = 3000;  // no title from here on
    draw_heads_up(-20, 20);
    // map_ex is map_sx plus the first argument and map_ey is map_sy plus the second: 10 + -20 =
    // -10 and -4 + 20 = 16. Gold shows with two decimals, 5.125 as 5.12.
    const auto lines = status_lines("map_sx=10 map_sy=-4", "map_ex=-10 map_ey=16", "selected_unit=0",
                                    "empire_0_gold=5.12");
    EXPECT_TRUE(overlay_copy() == expected_overlay(lines));
    EXPECT_EQ(overlay_pixel(200, 200), (Rgba{0, 0, 0, 0}));
}

TEST_F(HudTest, TitleShowsUpTo2999) {
    for (int frame : {0, 2999, 3000, 4000}) {
        clear_overlay();
        frame_counter = frame;
        draw_heads_up(0, 0);
        // (205, 205) lies inside the picture, so its alpha tells whether the title was drawn:
        // opaque through frame 2999, empty from 3000.
        EXPECT_EQ(overlay_pixel(205, 205).a, frame < 3000 ? 255 : 0) << frame;
    }
}

TEST_F(HudTest, CursorCellFarOffTheMapIsPrintedWithoutOverflow) {
    map_sx = INT_MAX;
    map_sy = INT_MIN;
    frame_counter = 5000;
    draw_heads_up(19, -19);
    // INT_MAX + 19 = 2147483666 and INT_MIN - 19 = -2147483667 lie outside int; the expected lines
    // hold these true sums, not wrapped values.
    const auto lines = status_lines("map_sx=2147483647 map_sy=-2147483648", "map_ex=2147483666 map_ey=-2147483667",
                                    "selected_unit=0", "empire_0_gold=1000.50");
    EXPECT_TRUE(overlay_copy() == expected_overlay(lines));
}

// Fifteen help lines at the status lines' x, from y = 420 down to 140.
const std::vector<Line> help_lines = {
    {40, 420, "WIN32KELDMARKREZUVURAR006 HELP"},
    {40, 400, "F1 start new game."},
    {40, 380, "F2-F4 different unit size."},
    {40, 360, "SHIFT-Dir. change view, PGDWN-PGUP zoom."},
    {40, 340, "Dir. move map."},
    {40, 320, "Space rotate with mouse."},
    {40, 300, "0 and backspace, move screen over last unit."},
    {40, 280, "Left click recruit."},
    {40, 260, "Right click move and attack."},
    {40, 240, "ESC quit."},
    {40, 220, "F5-F8 change speed."},
    {40, 200, "M move window."},
    {40, 180, "Tab summary, once a game is over."},
    {40, 160, "N board map, click it to move there."},
    {40, 140, "E pause half a second."},
};

TEST_F(HudTest, HelpScreenReplacesStatusLinesAndHidesTheTitle) {
    help_shown = 1;
    draw_heads_up(0, 0);
    // Frame 1 would show the title, yet the expectation holds only the help text: the help screen
    // hides it.
    EXPECT_TRUE(overlay_copy() == expected_overlay(help_lines));
    EXPECT_EQ(help_shown, 1);
}

TEST_F(HudTest, HelpScreenOffersTheWindowKeyOnlyWhereTheWindowMoves) {
    help_shown = 1;
    help_offers_window_move = false;
    draw_heads_up(0, 0);
    // The M line goes and the lines below it move up into its place.
    std::vector<Line> without_m;
    // Rebuilding the y values from 420 moves every line after the M line up by 20, so the last
    // ends at 160 instead of 140.
    int y = 420;
    for (const Line& line : help_lines) {
        if (line.text == "M move window.") continue;
        without_m.push_back({line.x, y, line.text});
        y -= 20;
    }
    // Guards that exactly one line was dropped, so a changed help text cannot let the comparison
    // pass unnoticed.
    ASSERT_EQ(without_m.size(), help_lines.size() - 1);
    EXPECT_TRUE(overlay_copy() == expected_overlay(without_m));
}

TEST_F(HudTest, EachVictoryFlagShowsItsMessageThePictureAndPressF1) {
    const Line press_f1 = {100, 260, "Press F1 to start a new game."};
    const Line player = {100, 280, "Victory for empire 0. (player) VICTORY VICTORY VICTORY"};
    const Line computer = {100, 280, "Victory for empire 1. (computer) VICTORY VICTORY VICTORY"};
    const Line tie = {100, 280, "Victory is a tie. (player and computer) VICTORY VICTORY VICTORY"};
    struct Case {
        int v0, v1, vt;
        std::vector<Line> messages;
    };
    // All three flags at once give all three messages at the same point (100, 280), drawn in this
    // order so each overwrites the one before.
    const Case cases[] = {
        {1, 0, 0, {player}}, {0, 1, 0, {computer}}, {0, 0, 1, {tie}}, {1, 1, 1, {player, computer, tie}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.back().text);
        clear_overlay();
        victory_empire_0 = c.v0;
        victory_empire_1 = c.v1;
        victory_tie = c.vt;
        frame_counter = 4000;  // past the title time: the picture is the victory's
        help_shown = 0;
        draw_heads_up(0, 0);
        std::vector<Line> lines = status_lines("map_sx=32 map_sy=32", "map_ex=32 map_ey=32", "selected_unit=0",
                                               "empire_0_gold=1000.50");
        // Victory messages follow the six status lines, then comes the F1 line, with the picture
        // drawn just before it.
        lines.insert(lines.end(), c.messages.begin(), c.messages.end());
        lines.push_back(press_f1);
        EXPECT_TRUE(overlay_copy() == expected_overlay(lines, true));
        // Opaque at frame 4000, past the title time, so the victory draws the picture itself.
        EXPECT_EQ(overlay_pixel(205, 205).a, 255);
    }
}

// In a network game each side reads the lines as its own: the guest sees
// empire 1's gold and selection, and the victory names the player at this
// screen, the other player, or the computer once it took empire 1 back.
TEST_F(HudTest, EachSideSeesItsOwnEmpireAndVictories) {
    units[1].gold = 987.25f;
    selected_unit = 5;
    selected_unit_1 = 9;
    struct Case {
        int side;
        bool computer_on_1;
        int v0, v1, vt;
        const char* selected;
        const char* gold;
        std::vector<std::string> messages;
    };
    // The gold line names the local empire, and the selection comes from selected_unit or
    // selected_unit_1 by side; a victory is labelled player for the local empire, other player for
    // the other one, and computer for empire 1 when the computer plays it.
    const Case cases[] = {
        {0, false, 1, 0, 0, "selected_unit=5", "empire_0_gold=1000.50",
         {"Victory for empire 0. (player) VICTORY VICTORY VICTORY"}},
        {0, false, 0, 1, 0, "selected_unit=5", "empire_0_gold=1000.50",
         {"Victory for empire 1. (other player) VICTORY VICTORY VICTORY"}},
        {1, false, 1, 0, 0, "selected_unit=9", "empire_1_gold=987.25",
         {"Victory for empire 0. (other player) VICTORY VICTORY VICTORY"}},
        {1, false, 0, 1, 0, "selected_unit=9", "empire_1_gold=987.25",
         {"Victory for empire 1. (player) VICTORY VICTORY VICTORY"}},
        {1, false, 1, 1, 1, "selected_unit=9", "empire_1_gold=987.25",
         {"Victory for empire 0. (other player) VICTORY VICTORY VICTORY",
          "Victory for empire 1. (player) VICTORY VICTORY VICTORY",
          "Victory is a tie. (player and other player) VICTORY VICTORY VICTORY"}},
        {0, true, 0, 1, 0, "selected_unit=5", "empire_0_gold=1000.50",
         {"Victory for empire 1. (computer) VICTORY VICTORY VICTORY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.back());
        clear_overlay();
        local_empire = c.side;
        computer_plays_empire_1 = c.computer_on_1;
        victory_empire_0 = c.v0;
        victory_empire_1 = c.v1;
        victory_tie = c.vt;
        frame_counter = 4000;
        draw_heads_up(0, 0);
        std::vector<Line> lines = status_lines("map_sx=32 map_sy=32", "map_ex=32 map_ey=32", c.selected, c.gold);
        for (const std::string& m : c.messages) lines.push_back({100, 280, m});
        lines.push_back({100, 260, "Press F1 to start a new game."});
        EXPECT_TRUE(overlay_copy() == expected_overlay(lines, true));
    }
    // Reset after the loop because TearDown does not touch these; the other victory tests expect
    // the computer to hold empire 1.
    local_empire = 0;
    computer_plays_empire_1 = true;
}

TEST_F(HudTest, VictoryDrawsTheHelpOnceThenClosesIt) {
    help_shown = 1;
    victory_empire_1 = 1;
    draw_heads_up(0, 0);
    std::vector<Line> lines = help_lines;
    lines.push_back({100, 280, "Victory for empire 1. (computer) VICTORY VICTORY VICTORY"});
    lines.push_back({100, 260, "Press F1 to start a new game."});
    // Help lines first, then the victory message and picture over them; help_shown drops to 0
    // after this one call.
    EXPECT_TRUE(overlay_copy() == expected_overlay(lines, true));
    EXPECT_EQ(help_shown, 0);
}

TEST_F(HudTest, MissingTitlePictureDrawsOnlyText) {
    // Freeing the pixels and emptying the slot leaves draw_heads_up no title picture at frame 1,
    // while the text must still appear.
    std::free(images[TITLE_IMAGE_SLOT].pixels);
    images[TITLE_IMAGE_SLOT] = Image{};
    draw_heads_up(0, 0);
    EXPECT_EQ(overlay_pixel(205, 205).a, 0);
    EXPECT_FALSE(overlay_empty());
}

}  // namespace
