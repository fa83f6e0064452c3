// The title picture listed as runs draws exactly what draw_image draws,
// wherever it lands, and only while its slot holds the picture listed.
#include "overlay/picture_runs.h"

#include <climits>
#include <random>
#include <vector>

#include "overlay/overlay.h"
#include "overlay/overlay_fixture.h"

namespace {

class PictureRunsTest : public OverlayTest {
protected:
    void TearDown() override {
        list_picture_runs(-1);
        OverlayTest::TearDown();
    }
    // An overlay full of a pattern, so that a pixel the picture leaves
    // alone shows it was left alone.
    void patterned() {
        for (size_t i = 0; i < overlay_bytes(); ++i) overlay[i] = uint8_t(i * 7 + 3);
    }
    std::vector<uint8_t> overlay_bytes_now() const { return {overlay, overlay + overlay_bytes()}; }
};

// side x side pixels: both transparent colours, black and (255, 0, 246),
// among colours that are nearly one of them, in runs of every length.
std::vector<uint8_t> speckled(int side, unsigned seed) {
    std::mt19937 dice(seed);
    const uint8_t palette[][3] = {{0, 0, 0}, {255, 0, 246}, {0, 0, 1}, {255, 0, 247}, {200, 100, 50}, {255, 255, 255}};
    std::vector<uint8_t> rgb;
    for (int k = 0; k < side * side;) {
        const auto* colour = palette[dice() % 6];
        for (int run = 1 + int(dice() % 9); run > 0 && k < side * side; --run, ++k)
            rgb.insert(rgb.end(), colour, colour + 3);
    }
    return rgb;
}

TEST_F(PictureRunsTest, SamePixelsAsDrawImageWhereverItLands) {
    struct Case {
        const char* what;
        int side;
        std::vector<uint8_t> rgb;
    };
    const Case pictures[] = {
        {"speckled", 256, speckled(256, 1)},
        {"speckled, odd size", 37, speckled(37, 2)},
        {"all shown", 16, std::vector<uint8_t>(16 * 16 * 3, 90)},
        {"all black", 16, std::vector<uint8_t>(16 * 16 * 3, 0)},
        {"one pixel", 1, {1, 2, 3}},
    };
    const int places[][2] = {{200, 200}, {0, 0},         {-100, -40},   {600, 440}, {639, 479}, {-255, 100},
                             {640, 0},   {0, 480},       {INT_MIN, 10}, {10, INT_MAX}, {INT_MAX, INT_MIN}};
    for (const Case& picture : pictures) {
        put_image(3, picture.side, picture.rgb);
        list_picture_runs(3);
        for (const auto& at : places) {
            SCOPED_TRACE(::testing::Message() << picture.what << " at " << at[0] << ", " << at[1]);
            patterned();
            draw_image(at[0], at[1], 3);
            const std::vector<uint8_t> expected = overlay_bytes_now();
            patterned();
            ASSERT_TRUE(draw_picture_runs(at[0], at[1], 3));
            ASSERT_TRUE(overlay_bytes_now() == expected);
        }
    }
}

TEST_F(PictureRunsTest, ATallerPictureDrawsItsSquareAsDrawImageDoes) {
    std::vector<uint8_t> rgb = speckled(8, 3);
    put_image(5, 8, rgb);
    images[5].height = 6;  // rows past the sixth are never read
    list_picture_runs(5);
    patterned();
    draw_image(100, 50, 5);
    const std::vector<uint8_t> expected = overlay_bytes_now();
    patterned();
    ASSERT_TRUE(draw_picture_runs(100, 50, 5));
    EXPECT_TRUE(overlay_bytes_now() == expected);
}

TEST_F(PictureRunsTest, OnlyThePictureListedIsDrawn) {
    put_image(3, 16, speckled(16, 4));
    list_picture_runs(3);
    // Another slot, or another picture put in the listed slot: nothing drawn.
    wipe();
    EXPECT_FALSE(draw_picture_runs(0, 0, 4));
    std::vector<uint8_t> other = speckled(16, 5);
    uint8_t* before = images[3].pixels;
    uint8_t* replacement = static_cast<uint8_t*>(std::malloc(other.size()));
    std::copy(other.begin(), other.end(), replacement);
    images[3].pixels = replacement;
    std::free(before);
    EXPECT_FALSE(draw_picture_runs(0, 0, 3));
    images[3].width = 15;
    EXPECT_FALSE(draw_picture_runs(0, 0, 3));
    EXPECT_TRUE(lit_pixels().empty());
    // Nothing listed, an empty slot, a slot out of range.
    for (int slot : {-1, 4, image_capacity, INT_MIN}) {
        list_picture_runs(slot);
        EXPECT_FALSE(draw_picture_runs(0, 0, slot)) << slot;
        EXPECT_FALSE(draw_picture_runs(0, 0, 3)) << slot;
    }
    EXPECT_TRUE(lit_pixels().empty());
}

}  // namespace
