// The enlarged frame: drawn offscreen at the game's size and copied into a
// larger window, it shows exactly the pixels of the frame drawn straight
// into a window of the game's size, each repeated scale x scale times, with
// black bars where the window is larger still.
#include <GL/osmesa.h>

#include <algorithm>
#include <vector>

#include "game_fixture.h"
#include "render/frame.h"
#include "render/frame_steps.h"
#include "render/gl_scaled_frame.h"

namespace {

void* osmesa_entry(const char* name) { return reinterpret_cast<void*>(OSMesaGetProcAddress(name)); }

// The drawing of a frame without its rules, so that it can be drawn twice
// the same.
void draw_game_frame() {
    draw_still_frame();
    glFinish();
}

struct Window {
    int width, height;
    std::vector<uint8_t> rgba;  // as OSMesa fills it, row 0 at the bottom
    Window(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {}
    Rgb at(int x, int y_down) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y_down) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

class ScaledFrameTest : public GameGlTest {
protected:
    void TearDown() override {
        stop_scaled_frame();
        // Back to a buffer of the game's size for the fixture's clean-up.
        OSMesaMakeCurrent(OSMesaGetCurrentContext(), own_size.rgba.data(), GL_UNSIGNED_BYTE, SCREEN_WIDTH,
                          SCREEN_HEIGHT);
        GameGlTest::TearDown();
    }
    Window own_size{SCREEN_WIDTH, SCREEN_HEIGHT};
};

TEST_F(ScaledFrameTest, EnlargedFrameRepeatsEachPixelOfTheFrameAtItsOwnSize) {
    struct Case {
        int window_width, window_height, scale, left, top;
    };
    const Case cases[] = {
        {1280, 960, 2, 0, 0},
        {1920, 1440, 3, 0, 0},
        {1920, 1080, 2, 320, 60},  // fullscreen on a 1080p screen: bars on all sides
    };
    // The frame as a window of the game's size shows it.
    ASSERT_TRUE(OSMesaMakeCurrent(OSMesaGetCurrentContext(), own_size.rgba.data(), GL_UNSIGNED_BYTE, SCREEN_WIDTH,
                                  SCREEN_HEIGHT));
    OffscreenGl::set_window_projection();
    draw_game_frame();
    const Window reference = own_size;
    int colours_seen = 0;
    {
        std::vector<Rgb> seen;
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; i += 97) {
            const Rgb c = reference.at(i % SCREEN_WIDTH, i / SCREEN_WIDTH);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
        colours_seen = static_cast<int>(seen.size());
    }
    ASSERT_GT(colours_seen, 4) << "the frame should show terrain, units and text";

    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window_width << "x" << c.window_height << " at scale " << c.scale);
        Window window(c.window_width, c.window_height);
        ASSERT_TRUE(OSMesaMakeCurrent(OSMesaGetCurrentContext(), window.rgba.data(), GL_UNSIGNED_BYTE,
                                      c.window_width, c.window_height));
        // Something else in the window first, which the bars must cover.
        GLfloat game_clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, game_clear);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(game_clear[0], game_clear[1], game_clear[2], game_clear[3]);
        char reason[128] = "";
        ASSERT_TRUE(start_scaled_frame(osmesa_entry, SCREEN_WIDTH, SCREEN_HEIGHT, 16, reason, sizeof reason))
            << reason;
        OffscreenGl::set_window_projection();
        draw_game_frame();
        const FramePlacement placement = place_frame(c.window_width, c.window_height, SCREEN_WIDTH, SCREEN_HEIGHT,
                                                     c.scale);
        ASSERT_EQ(placement.left, c.left);
        ASSERT_EQ(placement.top, c.top);
        show_scaled_frame(placement);
        // The window's pixels as GL reads them back.
        stop_scaled_frame();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::fill(window.rgba.begin(), window.rgba.end(), uint8_t{77});
        glReadPixels(0, 0, c.window_width, c.window_height, GL_RGBA, GL_UNSIGNED_BYTE, window.rgba.data());

        int mismatches = 0;
        for (int y = 0; y < c.window_height && mismatches < 5; ++y) {
            for (int x = 0; x < c.window_width && mismatches < 5; ++x) {
                const int fx = x - c.left;
                const int fy = y - c.top;
                const bool in_frame = fx >= 0 && fy >= 0 && fx < SCREEN_WIDTH * c.scale && fy < SCREEN_HEIGHT * c.scale;
                const Rgb expected = in_frame ? reference.at(fx / c.scale, fy / c.scale) : Rgb{0, 0, 0};
                if (window.at(x, y) != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "window pixel " << x << "," << y << " is " << window.at(x, y) << ", expected "
                                  << expected;
                }
            }
        }
    }
}

}  // namespace
