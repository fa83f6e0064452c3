// The picture tool's own pieces: the text format of the figures, with its
// outline rule and its refusals, and the BMP writer read back by the game.
#include <gtest/gtest.h>

#include <string>

#include "assets/bmp_reader.h"
#include "assets/image.h"
#include "bmp_file.h"
#include "figure_grid.h"
#include "world/world.h"

namespace {

const std::string GOOD_HEADER =
    "# test figure\n"
    "file bmp_unit/test.bmp\n"
    "colour R 200 10 10   red\n"
    "colour G 10 200 10\n";

// The first grid row after "picture" is row y 0. The R at its start lands at (0, 0), the G ending
// the fourth row lands at (3, 3), and a dot gives TRANSPARENT_BLACK.
TEST(FigureText, ReadsPaletteAndGridTopRowFirst) {
    Figure figure;
    std::string error;
    ASSERT_TRUE(parse_figure(GOOD_HEADER + "picture\nR...\n....\n....\n...G\n", "t", figure, error)) << error;
    EXPECT_EQ(figure.file, "bmp_unit/test.bmp");
    ASSERT_EQ(figure.picture.width, 4);
    ASSERT_EQ(figure.picture.height, 4);
    EXPECT_EQ(figure.picture.at(0, 0), (Rgb{200, 10, 10}));
    EXPECT_EQ(figure.picture.at(3, 3), (Rgb{10, 200, 10}));
    EXPECT_EQ(figure.picture.at(1, 0), TRANSPARENT_BLACK);
}

// With a single drawn pixel at (1, 1), the outline colour fills exactly its four edge neighbours.
TEST(FigureText, OutlineRimsOnlyTheFourNeighboursOfDrawnPixels) {
    Figure figure;
    std::string error;
    ASSERT_TRUE(parse_figure(GOOD_HEADER + "outline 5 6 7\npicture\n....\n.R..\n....\n....\n", "t", figure,
                             error)) << error;
    const Rgb rim{5, 6, 7};
    const Picture& p = figure.picture;
    EXPECT_EQ(p.at(1, 1), (Rgb{200, 10, 10}));
    EXPECT_EQ(p.at(1, 0), rim);
    EXPECT_EQ(p.at(0, 1), rim);
    EXPECT_EQ(p.at(2, 1), rim);
    EXPECT_EQ(p.at(1, 2), rim);
    // Diagonal neighbours and far pixels stay transparent, and the rim
    // does not grow a rim of its own.
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}, {3, 1}, {1, 3}, {3, 3}})
        EXPECT_EQ(p.at(x, y), TRANSPARENT_BLACK) << x << "," << y;
}

TEST(FigureText, RefusesFaultySourcesNamingTheLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* message_part;
    };
    // Palette black is refused as a colour and as an outline, since black is what stays
    // see-through around a figure.
    const Case cases[] = {
        {"not square", GOOD_HEADER + "picture\nRRRR\nRRRR\nRRRR\n", "multiple of 4"},
        {"ragged row", GOOD_HEADER + "picture\nRRRR\nRRR\nRRRR\nRRRR\n", ":7:"},
        {"side not a multiple of 4", GOOD_HEADER + "picture\nRR\nRR\n", "multiple of 4"},
        {"unknown colour", GOOD_HEADER + "picture\nRRRR\nRRXR\nRRRR\nRRRR\n", "unknown colour 'X'"},
        {"pure black", "file a.bmp\ncolour K 0 0 0\npicture\nKKKK\nKKKK\nKKKK\nKKKK\n", "pure black"},
        {"colour twice", GOOD_HEADER + "colour R 1 2 3\npicture\nRRRR\nRRRR\nRRRR\nRRRR\n", "twice"},
        {"component out of range", "file a.bmp\ncolour A 1 2 300\npicture\nAAAA\nAAAA\nAAAA\nAAAA\n", ":2:"},
        {"no file", "colour A 1 2 3\npicture\nAAAA\nAAAA\nAAAA\nAAAA\n", "no file"},
        {"no picture", GOOD_HEADER, "no picture"},
        {"unknown keyword", GOOD_HEADER + "size 4\npicture\nRRRR\nRRRR\nRRRR\nRRRR\n", "unknown keyword"},
        {"black outline", GOOD_HEADER + "outline 0 0 0\npicture\nRRRR\nRRRR\nRRRR\nRRRR\n", "outline"},
    };
    for (const Case& c : cases) {
        Figure figure;
        std::string error;
        EXPECT_FALSE(parse_figure(c.text, "fig", figure, error)) << c.what;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.what << ": " << error;
        // rfind with position 0 only matches at the start, so this checks the error begins with
        // the source name given to parse_figure, followed by a colon.
        EXPECT_EQ(error.rfind("fig:", 0), 0u) << c.what << ": " << error;
    }
}

// Each test gets a fresh zeroed image table for load_bmp_image to fill, and release_world frees it
// again.
class BmpWriterTest : public ::testing::Test {
protected:
    void SetUp() override { images = new Image[image_capacity]{}; }
    void TearDown() override { release_world(); }
};

// The writer flips the rows: the picture's top row, written first in the
// sources, becomes the last row of the file and of the game's image.
TEST_F(BmpWriterTest, GameReadsWhatWasDrawnTheRightWayUp) {
    // Red encodes the column and green the row (x * 30 + 1, y * 30 + 2), so a flipped or shifted
    // row reads back wrong. For example, (2, 5) is {61, 152, 77}.
    Picture picture(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.at(x, y) = Rgb{static_cast<uint8_t>(x * 30 + 1), static_cast<uint8_t>(y * 30 + 2), 77};
    const std::string path = std::string(TEST_SCRATCH_DIR) + "/writer_round_trip.bmp";
    ASSERT_TRUE(write_bmp(path, picture));
    ASSERT_TRUE(load_bmp_image(path.c_str(), 5));
    const Image& image = images[5];
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 8; ++x) {
            // The game's image keeps rows bottom first, so image row r must equal picture row 7 -
            // r.
            const uint8_t* p = image.pixels + (row * 8 + x) * 3;
            const Rgb& drawn = picture.at(x, 7 - row);
            ASSERT_EQ((Rgb{p[0], p[1], p[2]}), drawn) << "column " << x << ", row " << row << " from the bottom";
        }
}

// A 24-bit row of width 6 is 18 bytes, not a multiple of 4, so the writer refuses it. An empty
// picture is refused too.
TEST(BmpWriter, RefusesWidthsThatWouldNeedRowPadding) {
    const std::string path = std::string(TEST_SCRATCH_DIR) + "/writer_refused.bmp";
    EXPECT_FALSE(write_bmp(path, Picture(6, 6)));
    EXPECT_FALSE(write_bmp(path, Picture(0, 0)));
}

}  // namespace
