#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game_fixture.h"
#include "overlay/overlay.h"
#include "overlay/text.h"
#include "render/frame.h"
#include "sim/frame_rules.h"

namespace {

struct WindowPoint {
    int x, y;
};

// Where a point of the scene (mesh coordinates around the view centre) lands
// in the window under the frame's camera, worked out here from the camera
// variables and GLU.
WindowPoint project(float x, float y, float z) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, view_zoom);
    glRotatef(view_tilt, 1.0f, 0.0f, 0.0f);
    glRotatef(view_turn, 0.0f, 1.0f, 0.0f);
    glRotatef(view_spin, 0.0f, 0.0f, 0.5f);
    glTranslatef(x, y, z);
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPopMatrix();
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(0, 0, 0, modelview, projection, viewport, &wx, &wy, &wz);
    return {static_cast<int>(static_cast<float>(wx)), static_cast<int>(static_cast<float>(wy))};
}

bool overlay_drawn(int x, int y) { return overlay[(static_cast<size_t>(y) * screen_width + x) * 4 + 3] != 0; }

constexpr int SUBJECT = 2;

// One unit of the player in view, in slot 2 at the given cell offset from the
// view centre with 10 of 20 hit points; the leaders stand far out of view and
// every other slot is empty. The pointer rests on the centre cell.
class FrameTest : public GameGlTest {
protected:
    void SetUp() override {
        GameGlTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 2; i < unit_count; ++i) units[i].active = 0;
        place(0, 1, 1);
        place(1, 62, 62);
        Unit& s = units[SUBJECT];
        s = units[0];
        s.empire = EMPIRE_PLAYER;
        s.unit_type = 30;
        s.max_hp = 20.0f;
        s.hp = 10.0f;
        s.gold = 0.0f;
        place(SUBJECT, map_sx + 8, map_sy + 2);
        mouse_x = 320;
        mouse_y = 240;
    }
    static void place(int slot, int x, int y) {
        units[slot].map_x = units[slot].goal_x = static_cast<uint16_t>(x);
        units[slot].map_y = units[slot].goal_y = static_cast<uint16_t>(y);
        units[slot].order = ORDER_NONE;
    }
    // The projected point of the subject, as the frame computes it.
    WindowPoint subject_point() const {
        return project(units[SUBJECT].map_x - map_sx + 0.5f, units[SUBJECT].map_y - map_sy + 0.5f,
                       unit_scale / 2.0f);
    }
    void frame() {
        ASSERT_TRUE(run_frame());
        window = std::make_unique<WindowPixels>();
    }
    std::unique_ptr<WindowPixels> window;
};

TEST_F(FrameTest, OverlayCoversTheSceneWithTheStatusLinesOnTop) {
    frame();
    int drawn = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const uint8_t* p = overlay + (static_cast<size_t>(y) * screen_width + x) * 4;
            if (p[3] == 0) continue;
            ++drawn;
            ASSERT_EQ(window->at(x, y), (Rgb{p[0], p[1], p[2]})) << x << "," << y;
        }
    }
    EXPECT_GT(drawn, 2000);

    // The status lines, as the HUD font draws them alone, stand white on top.
    struct Line {
        int y;
        const char* text;
    };
    const Line lines[] = {{420, "WIN32KELDMARKREZUVURAR006"}, {400, "Press H for help."}, {380, "map_sx=32 map_sy=32"},
                          {360, "selected_unit=0"},           {340, "map_ex=32 map_ey=32"}};
    clear_overlay();
    for (const Line& line : lines) {
        std::snprintf(text_buffer, sizeof text_buffer, "%s", line.text);
        draw_text(40, line.y, 255, 255, 255);
    }
    int ink = 0;
    for (int y = 300; y < 430; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (!overlay_drawn(x, y)) continue;
            ++ink;
            ASSERT_EQ(window->at(x, y), (Rgb{255, 255, 255})) << x << "," << y;
        }
    }
    EXPECT_GT(ink, 500);
}

TEST_F(FrameTest, FigureHealthBarAndFlagAtTheUnitsProjectedPoint) {
    const WindowPoint p = subject_point();
    frame();
    ASSERT_TRUE(p.x > 20 && p.x < 600 && p.y > 30 && p.y < 440) << p.x << "," << p.y;
    const Rgb green{0, 255, 0}, red{255, 0, 0}, blue{0, 0, 255};
    for (int x = p.x; x <= p.x + 7; ++x) EXPECT_EQ(window->at(x, p.y + 16), green) << x;
    for (int x = p.x + 8; x <= p.x + 14; ++x) EXPECT_EQ(window->at(x, p.y + 16), red) << x;
    EXPECT_NE(window->at(p.x + 15, p.y + 16), red);
    EXPECT_NE(window->at(p.x - 1, p.y + 16), red);
    for (int y = p.y - 20; y <= p.y; ++y) EXPECT_EQ(window->at(p.x - 10, y), blue) << y;

    // The figure stands around the same point, and nowhere else.
    const Rgb colour = rgb(MONSTER);
    int inside = 0, outside = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (!(window->at(x, y) == colour)) continue;
            if (std::abs(x - p.x) < 40 && std::abs(y - p.y) < 40) ++inside;
            else ++outside;
        }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(FrameTest, TerrainIsADiamondAroundTheViewCentreWithTheCursorSquare) {
    struct Point {
        float x, y;
        Rgb colour;
    };
    const Rgb grass = rgb(GRASS), clear{0, 0, 0};
    const Rgb cursor{BRICK.r, 0, 0};  // brick seen through red
    // Cell centres; the cell (0, 18) is drawn by its first corners at 18 and
    // 19 from the centre, the cell (0, 19) dropped by its corners at 20.
    const Point points[] = {
        {0.5f, 0.5f, cursor},    {-0.5f, 0.5f, grass},  {-5.5f, 3.5f, grass},  {4.5f, -6.5f, grass},
        {12.5f, -4.5f, grass},   {-9.5f, -5.5f, grass}, {-0.5f, -10.5f, grass}, {0.5f, 18.5f, grass},
        {0.5f, 19.5f, clear},    {14.5f, 10.5f, clear}, {16.5f, 5.5f, clear},  {-3.5f, 20.5f, clear},
    };
    std::vector<WindowPoint> at;
    for (const Point& q : points) at.push_back(project(q.x, q.y, q.x == 0.5f && q.y == 0.5f ? 0.1f : 0.0f));
    frame();
    for (size_t k = 0; k < at.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "mesh point " << points[k].x << "," << points[k].y);
        const WindowPoint w = at[k];
        ASSERT_TRUE(w.x >= 0 && w.x < screen_width && w.y >= 0 && w.y < screen_height) << w.x << "," << w.y;
        ASSERT_FALSE(overlay_drawn(w.x, w.y));
        EXPECT_EQ(window->at(w.x, w.y), points[k].colour) << w.x << "," << w.y;
    }
}

TEST_F(FrameTest, TitlePictureShowsInTheFirstFramesOnly) {
    const Rgb title = rgb(TITLE);
    frame();  // frame 1
    EXPECT_EQ(window->at(200 + 8, 200 + 8), title);
    EXPECT_EQ(window->at(200 + 15, 200 + 15), title);
    EXPECT_NE(window->at(201, 201), title);  // the see-through corner
    EXPECT_NE(window->at(201, 201), rgb(TITLE_SEE_THROUGH));
    EXPECT_EQ(window->count(title), 16 * 16 - 4 * 4);

    frame_counter = 2998;
    frame();  // frame 2999
    EXPECT_EQ(window->count(title), 16 * 16 - 4 * 4);
    frame();  // frame 3000
    EXPECT_EQ(window->count(title), 0);
}

TEST_F(FrameTest, DeadUnitLiesAsACorpseWithAnEmptyBar) {
    units[SUBJECT].dead = 1;
    units[SUBJECT].hp = 0.0f;
    const WindowPoint p = subject_point();
    frame();
    EXPECT_EQ(window->count(rgb(MONSTER)), 0);
    EXPECT_GT(window->count(rgb(CORPSE)), 20);
    for (int x = p.x; x <= p.x + 14; ++x) EXPECT_EQ(window->at(x, p.y + 16), (Rgb{255, 0, 0})) << x;
}

TEST_F(FrameTest, UnitTypeWithoutPictureDrawsOnlyItsMarks) {
    for (int type : {36, 2047, 2048, 65535}) {
        SCOPED_TRACE(type);
        units[SUBJECT].unit_type = static_cast<uint16_t>(type);
        const WindowPoint p = subject_point();
        frame();
        EXPECT_EQ(window->count(rgb(MONSTER)), 0);
        EXPECT_EQ(window->at(p.x, p.y + 16), (Rgb{0, 255, 0}));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

// Backspace, held at a count of the units, brings the leader into the middle
// of the window from anywhere on the board: its figure and blue flag are
// drawn at its projected point, near the window's centre, at the corners
// and edges too.
TEST_F(FrameTest, BackspaceBringsTheLeaderIntoTheMiddleFromCornersAndEdges) {
    const int cells[][2] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}, {0, 30}, {63, 33}, {30, 0}, {33, 63}};
    const Rgb blue{0, 0, 255};
    place(1, 20, 45);  // the computer's leader well away from every case
    for (const auto& cell : cells) {
        SCOPED_TRACE(testing::Message() << "leader at " << cell[0] << "," << cell[1]);
        place(0, cell[0], cell[1]);
        map_sx = map_sy = 32;
        frame_counter = 3120;  // the drawn frame counts the units
        scripted_platform.keys_held[VK_BACK] = true;
        frame();
        scripted_platform.keys_held[VK_BACK] = false;
        ASSERT_EQ(map_sx, cell[0]);
        ASSERT_EQ(map_sy, cell[1]);
        // The jump happens after the frame's scene; the next one shows it.
        frame();
        const WindowPoint p = project(0.5f, 0.5f, unit_scale / 2.0f);
        EXPECT_LT(std::abs(p.x - screen_width / 2), 40) << p.x;
        EXPECT_LT(std::abs(p.y - screen_height / 2), 60) << p.y;
        for (int y = p.y - 20; y <= p.y; ++y) EXPECT_EQ(window->at(p.x - 10, y), blue) << y;
        int figure = 0;
        for (int y = p.y - 40; y < p.y + 40; ++y)
            for (int x = p.x - 40; x < p.x + 40; ++x) figure += window->at(x, y) == rgb(LEADER);
        EXPECT_GT(figure, 20);
    }
}

}  // namespace
