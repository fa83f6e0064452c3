// The pictures and the sound the build writes beside the game, read back
// the way the game reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/bmp_reader.h"
#include "assets/image.h"
#include "world/world.h"

namespace {

struct DataPicture {
    const char* file;
    int slot;
};

// Every picture the game loads at start, with its image slot.
const DataPicture PICTURES[] = {
    {"bmp_floor/brickold2.bmp", 0},
    {"bmp_floor/grass1.bmp", 1},
    {"bmp_scr/intro1.bmp", 3},
    {"bmp_unit/unit_blood.bmp", 9},
    {"bmp_unit/unit_mage.bmp", 10},
    {"bmp_unit/unit_mage_eye.bmp", 30},
    {"bmp_unit/unit_floating_eye.bmp", 31},
    {"bmp_unit/unit_minotor.bmp", 32},
    {"bmp_unit/unit_dragon.bmp", 33},
    {"bmp_unit/unit_medusa.bmp", 34},
    {"bmp_unit/unit_mantis.bmp", 35},
    {"bmp_unit/unit_ogre.bmp", 36},
    {"bmp_unit/unit_squeletton_floating.bmp", 37},
    {"bmp_unit/unit_serpent_fire.bmp", 38},
    {"bmp_unit/unit_rust_monster.bmp", 39},
    {"bmp_unit/unit_giant_worm.bmp", 40},
    {"bmp_unit/unit_squeletton.bmp", 41},
    {"bmp_unit/unit_dragon_basilic.bmp", 42},
    {"bmp_unit/unit_dragon_hydra.bmp", 43},
    {"bmp_unit/unit_catapult.bmp", 44},
    {"bmp_land/mine.bmp", 90},
};

const int FIGURE_SLOTS[] = {9, 10, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 90};

std::string data_path(const std::string& file) { return std::string(GAME_DATA_DIR) + "/" + file; }

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

struct Pixel {
    int r, g, b;
};

// Pixel at column x, row y counted from the bottom, as the game stores it.
Pixel pixel(const Image& image, int x, int y) {
    const uint8_t* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 3;
    return {p[0], p[1], p[2]};
}
bool is_black(Pixel p) { return p.r == 0 && p.g == 0 && p.b == 0; }
bool is_title_key(Pixel p) { return p.r == 255 && p.g == 0 && p.b == 246; }
int difference(Pixel a, Pixel b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Loads every picture into a fresh image table, as the game's start-up does.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        images = new Image[image_capacity]{};
        for (const DataPicture& p : PICTURES)
            ASSERT_TRUE(load_bmp_image(data_path(p.file).c_str(), p.slot)) << p.file;
    }
    void TearDown() override { release_world(); }
};

TEST_F(GameDataTest, EveryPictureLoadsSquareIntoItsSlotAndNothingElseIsFilled) {
    int filled = 0;
    for (int slot = 0; slot < image_capacity; ++slot)
        if (images[slot].pixels) ++filled;
    EXPECT_EQ(filled, 21);
    for (const DataPicture& p : PICTURES) {
        const Image& image = images[p.slot];
        EXPECT_EQ(image.channels, 3) << p.file;
        EXPECT_EQ(image.width, image.height) << p.file;
        EXPECT_GT(image.width, 0) << p.file;
        EXPECT_EQ(image.width % 4, 0) << p.file;
    }
    EXPECT_EQ(images[0].width, 64);
    EXPECT_EQ(images[1].width, 64);
    EXPECT_LE(images[3].width, 256);
}

// The game's reader is lenient about some header fields; the files must
// still be the plain layout: pixels at 54, a 40-byte info header, no
// compression, packed rows, and the sizes written truthfully.
TEST(GameDataFiles, HeadersAreThePlainTwentyFourBitLayout) {
    for (const DataPicture& p : PICTURES) {
        SCOPED_TRACE(p.file);
        const std::vector<uint8_t> bytes = read_file(data_path(p.file));
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        const uint32_t width = u32_at(bytes, 18), height = u32_at(bytes, 22);
        EXPECT_EQ(width, height);
        EXPECT_EQ(u32_at(bytes, 2), bytes.size());
        EXPECT_EQ(u32_at(bytes, 10), 54u);
        EXPECT_EQ(u32_at(bytes, 14), 40u);
        EXPECT_EQ(u16_at(bytes, 26), 1u);
        EXPECT_EQ(u16_at(bytes, 28), 24u);
        EXPECT_EQ(u32_at(bytes, 30), 0u);
        EXPECT_EQ(bytes.size(), 54u + width * height * 3);
    }
}

TEST_F(GameDataTest, FiguresStandOnBlackWithSolidDistinctShapes) {
    for (int slot : FIGURE_SLOTS) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const Image& image = images[slot];
        const int n = image.width;
        ASSERT_EQ(n, 32);
        EXPECT_TRUE(is_black(pixel(image, 0, n - 1)));
        EXPECT_TRUE(is_black(pixel(image, n - 1, n - 1)));
        EXPECT_TRUE(is_black(pixel(image, 0, 0)));
        EXPECT_TRUE(is_black(pixel(image, n - 1, 0)));
        int drawn = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (!is_black(pixel(image, x, y))) ++drawn;
        // Big enough to be seen when drawn a few dozen pixels tall, and
        // still a figure rather than a filled square.
        EXPECT_GT(drawn, n * n / 6);
        EXPECT_LT(drawn, n * n * 9 / 10);
    }
    // No two figures are the same picture or near copies of each other.
    for (size_t a = 0; a < std::size(FIGURE_SLOTS); ++a)
        for (size_t b = a + 1; b < std::size(FIGURE_SLOTS); ++b) {
            const Image& ia = images[FIGURE_SLOTS[a]];
            const Image& ib = images[FIGURE_SLOTS[b]];
            int differing = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    if (difference(pixel(ia, x, y), pixel(ib, x, y)) > 30) ++differing;
            EXPECT_GT(differing, 32 * 32 / 5) << "slots " << FIGURE_SLOTS[a] << " and " << FIGURE_SLOTS[b];
        }
}

// Standing figures touch the ground: their lowest drawn row is the bottom
// row of the picture or one above it, so they do not hover. Flying and
// floating figures and the corpse are exempt.
TEST_F(GameDataTest, StandingFiguresReachTheGround) {
    for (int slot : {10, 30, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44, 90}) {
        const Image& image = images[slot];
        int lowest = -1;
        for (int y = 0; y < image.width && lowest < 0; ++y)
            for (int x = 0; x < image.width; ++x)
                if (!is_black(pixel(image, x, y))) {
                    lowest = y;
                    break;
                }
        EXPECT_GE(lowest, 0) << "slot " << slot;
        EXPECT_LE(lowest, 1) << "slot " << slot;
    }
}

// How much the texture jumps where its last column meets its first (or its
// top row its bottom), against the mean step between neighbouring columns
// (rows) inside it. Each line is first smoothed along itself over nine
// pixels, so single grass blades count little and a shift of shade or
// pattern across the edge counts fully.
double seam_ratio(const Image& image, bool across_columns) {
    const int n = image.width;
    auto at = [&](int line, int i) {
        i = (i % n + n) % n;
        return across_columns ? pixel(image, line, i) : pixel(image, i, line);
    };
    auto step = [&](int a, int b) {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            int da[3] = {}, db[3] = {};
            for (int k = -4; k <= 4; ++k) {
                const Pixel pa = at(a, i + k), pb = at(b, i + k);
                da[0] += pa.r, da[1] += pa.g, da[2] += pa.b;
                db[0] += pb.r, db[1] += pb.g, db[2] += pb.b;
            }
            sum += (std::abs(da[0] - db[0]) + std::abs(da[1] - db[1]) + std::abs(da[2] - db[2])) / 9.0;
        }
        return sum / n;
    };
    double inner = 0;
    for (int line = 0; line + 1 < n; ++line) inner += step(line, line + 1);
    inner /= n - 1;
    return inner > 0 ? step(n - 1, 0) / inner : 1e9;
}

TEST_F(GameDataTest, FloorTexturesTileWithoutSeams) {
    for (int slot : {0, 1}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const Image& image = images[slot];
        // A texture that is one flat colour would pass the seam test
        // trivially; these have grain.
        EXPECT_GT(difference(pixel(image, 3, 5), pixel(image, 40, 21)) +
                      difference(pixel(image, 17, 50), pixel(image, 60, 9)), 0);
        EXPECT_LT(seam_ratio(image, true), 2.0) << "left and right edges";
        EXPECT_LT(seam_ratio(image, false), 2.0) << "top and bottom edges";
    }
}

TEST_F(GameDataTest, TitleIsMostlySeeThroughWithSolidLettering) {
    const Image& title = images[3];
    const int n = title.width;
    int see_through = 0, solid_in_lower_half = 0, solid_in_upper_half = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const Pixel p = pixel(title, x, y);
            if (is_black(p) || is_title_key(p)) {
                ++see_through;
            } else if (y < n / 2) {
                ++solid_in_lower_half;
            } else {
                ++solid_in_upper_half;
            }
        }
    EXPECT_GT(see_through, n * n / 2);
    // The lettering and the emblem above it carry real weight.
    EXPECT_GT(solid_in_upper_half + solid_in_lower_half, n * n / 15);
    EXPECT_GT(solid_in_upper_half, n * n / 30);
    // Shown at (200, 200), the title lies under the victory line written at
    // heights 268 to 279 and the new-game hint at 248 to 259: its rows 40 to
    // 85 from the bottom stay clear so that neither is hidden or muddled.
    for (int y = 40; y <= 85; ++y)
        for (int x = 0; x < n; ++x) {
            const Pixel p = pixel(title, x, y);
            ASSERT_TRUE(is_black(p) || is_title_key(p)) << "row " << y << ", column " << x;
        }
    // The picture's edges stay clear, so it shows no frame over the scene.
    for (int i = 0; i < n; ++i) {
        const Pixel edges[] = {pixel(title, i, 0), pixel(title, i, n - 1), pixel(title, 0, i), pixel(title, n - 1, i)};
        for (const Pixel& p : edges) ASSERT_TRUE(is_black(p) || is_title_key(p)) << "at " << i;
    }
}

TEST(GameDataSound, ExplosionIsShortLoudPcmThatFadesOut) {
    const std::vector<uint8_t> wav = read_file(data_path("sound/explosion3b.wav"));
    ASSERT_GE(wav.size(), 44u);
    ASSERT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    ASSERT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
    int channels = 0, bits = 0, format = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const std::string id(wav.begin() + at, wav.begin() + at + 4);
        const uint32_t size = u32_at(wav, at + 4);
        ASSERT_LE(at + 8 + size, wav.size()) << "chunk " << id << " runs past the end";
        if (id == "fmt ") {
            format = u16_at(wav, at + 8);
            channels = u16_at(wav, at + 10);
            rate = u32_at(wav, at + 12);
            bits = u16_at(wav, at + 22);
        } else if (id == "data") {
            for (uint32_t i = 0; i + 1 < size; i += 2)
                samples.push_back(static_cast<int16_t>(u16_at(wav, at + 8 + i)));
        }
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(format, 1);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
    ASSERT_TRUE(rate == 22050 || rate == 44100) << rate;
    const double seconds = static_cast<double>(samples.size()) / rate;
    EXPECT_GE(seconds, 0.5);
    EXPECT_LE(seconds, 2.0);

    int peak = 0;
    double first_quarter = 0, last_quarter = 0;
    const size_t quarter = samples.size() / 4;
    for (size_t i = 0; i < samples.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        const double energy = static_cast<double>(samples[i]) * samples[i];
        if (i < quarter) first_quarter += energy;
        if (i >= samples.size() - quarter) last_quarter += energy;
    }
    EXPECT_GT(peak, 16000) << "loud enough to hear";
    EXPECT_GT(first_quarter, 20 * last_quarter) << "a bang that dies away";
    EXPECT_LT(std::abs(static_cast<int>(samples.back())), 64) << "ends without a click";
}

}  // namespace
