/*
 * Draws small hand-made pictures through the scene's figure routines into an offscreen GL window
 * and reads the window back. It checks where each picture square lands, that black squares let the
 * background through, and that GL state is left as found. The fixture sets both matrices to
 * identity, fills an image slot from a function of column and row, and checks the texture switch,
 * modelview stack depth and error flag after drawing. view_spin is shared state the tests set, so
 * it is reset before and after each test.
 */
#include <cstdlib>
#include <functional>

#include "assets/image.h"
#include "offscreen_gl.h"
#include "render/gl_scene.h"

namespace {

constexpr int SLOT = 40;
// No test picture uses this colour, so finding it at a pixel means the figure left that pixel
// uncovered.
constexpr Rgb BACKGROUND{10, 20, 30};

// Figures drawn straight into normalised device coordinates (both matrices
// identity), so a figure of size 1.6 spans x and y from -1.0 to 0.6: the
// window columns 0 to 511 and rows 0 to 383, a square of 4 x 4 pixels of
// the picture being 128 x 96 window pixels.
class FigureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        images = new Image[image_capacity]();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glClearColor(BACKGROUND.r / 255.0f, BACKGROUND.g / 255.0f, BACKGROUND.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        view_spin = 0.0f;
    }
    void TearDown() override {
        view_spin = 0.0f;
        release_world();
    }
    // Frees any earlier pixels in the slot, then fills width * height * 3 bytes. Row r counts from
    // the bottom, as the game stores its images.
    void picture(int slot, int width, int height, const std::function<Rgb(int, int)>& pixel) {
        Image& img = images[slot];
        std::free(img.pixels);
        img.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 3));
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const Rgb p = pixel(c, r);
                uint8_t* out = img.pixels + (static_cast<size_t>(r) * width + c) * 3;
                out[0] = p.r;
                out[1] = p.g;
                out[2] = p.b;
            }
        }
        img.width = width;
        img.height = height;
        img.channels = 3;
    }
    // Rounds each component to 0..255; for example, 0.5 gives 128.
    Rgb current_colour() {
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        return {static_cast<uint8_t>(c[0] * 255 + 0.5f), static_cast<uint8_t>(c[1] * 255 + 0.5f),
                static_cast<uint8_t>(c[2] * 255 + 0.5f)};
    }
    // A depth of 1 means the draw popped every modelview matrix it pushed.
    void expect_state_restored() {
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    OffscreenGl gl;
};

constexpr Rgb RED{255, 0, 0};
constexpr Rgb BLACK{0, 0, 0};

TEST_F(FigureTest, FirstPixelIsTheLowestSquareAtTheSmallestX) {
    // One picture square is 128 x 96 window pixels, so the lone red square covers exactly 12288
    // pixels at the window's corner.
    picture(SLOT, 4, 4, [](int c, int r) { return c == 0 && r == 0 ? RED : BLACK; });
    // Flat, and standing with the matrix undoing its two turns.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        if (pass == 0) {
            draw_flat_figure(SLOT, 1.6f);
        } else {
            // Passes 1 and 2 use spins 0 and 90, and the two rotations here are set to undo the
            // figure's own turns, so every pass gives the same window.
            view_spin = pass == 1 ? 0.0f : 90.0f;
            glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
            glRotatef(view_spin, 0.0f, 0.0f, 1.0f);
            draw_unit_figure(SLOT, 1.6f);
        }
        const WindowPixels window;
        EXPECT_EQ(window.count(RED), 128 * 96);
        EXPECT_EQ(window.at(0, 0), RED);
        EXPECT_EQ(window.at(127, 95), RED);
        EXPECT_EQ(window.at(128, 0), BACKGROUND);
        EXPECT_EQ(window.at(0, 96), BACKGROUND);
        // Black is see-through, yet it is the colour left current.
        EXPECT_EQ(current_colour(), BLACK);
        expect_state_restored();
    }
}

TEST_F(FigureTest, EverySquareInItsPlaceAndColour) {
    // A checkerboard whose odd squares are black and must show the background. The others get red
    // 60c + 10 and green 60r + 10, so (2, 0) is {130, 10, 99}.
    auto colour = [](int c, int r) { return (c + r) % 2 ? BLACK : Rgb{uint8_t(60 * c + 10), uint8_t(60 * r + 10), 99}; };
    picture(SLOT, 4, 4, colour);
    draw_flat_figure(SLOT, 1.6f);
    const WindowPixels window;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const Rgb want = colour(c, r) == BLACK ? BACKGROUND : colour(c, r);
            EXPECT_EQ(window.at(c * 128 + 64, r * 96 + 48), want) << c << "," << r;
        }
    }
    EXPECT_EQ(window.at(600, 400), BACKGROUND);  // past the figure
    // Square (3, 3) is not black, {190, 190, 99}, and is the colour left current.
    EXPECT_EQ(current_colour(), colour(3, 3));
}

TEST_F(FigureTest, SlotsOutsideTheTableOrWithoutAPictureDrawNothing) {
    picture(SLOT, 4, 4, [](int, int) { return RED; });
    // Negative slots, slots past the table, and an empty slot must each draw nothing and leave
    // state restored.
    for (int slot : {-1, -100000, 2048, 65535, 100000, SLOT + 1}) {
        SCOPED_TRACE(slot);
        draw_unit_figure(slot, 1.6f);
        draw_flat_figure(slot, 1.6f);
        expect_state_restored();
    }
    const WindowPixels window;
    EXPECT_EQ(window.count(RED), 0);
}

TEST_F(FigureTest, PictureLessTallThanWideDrawsOnlyItsRows) {
    picture(SLOT, 4, 2, [](int, int) { return RED; });
    draw_flat_figure(SLOT, 1.6f);
    expect_state_restored();
    const WindowPixels window;
    // Two rows of 96 window pixels across all 512 columns give 512 * 192 red pixels.
    EXPECT_EQ(window.count(RED), 512 * 192);
}

}  // namespace
