/*
 * Runs the BMP loader's two entry points, from memory and from a path, over a table of built files
 * that each must load, be refused or be cut short. Before each case a known 3 x 3 picture fills
 * one slot, so a refusal (false, with the same buffer still there) can be told apart from a
 * cut-short file (false, with the slot emptied). Loaded pictures are checked pixel by pixel
 * against the builder's colour formulas. Further tests cover slot bounds, null inputs, unreadable
 * paths and file permissions.
 */
#include "assets/bmp_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/bmp_builder.h"
#include "assets/image.h"
#include "assets/temp_folder.h"

namespace {

// A file that passes the header checks but lacks pixel bytes leaves the slot empty, while a
// refused file must leave it exactly as it was.
enum class Outcome { loads, refused, emptied };

const char* outcome_name(Outcome o) {
    switch (o) {
        case Outcome::loads: return "loads";
        case Outcome::refused: return "refused, slot untouched";
        case Outcome::emptied: return "cut short, slot emptied";
    }
    return "?";
}

// side is read only for loads, where the picture must come back side by side.
struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    Outcome outcome;
    int side = 0;  // for pictures that load
};

// The default file is 54 header bytes plus 48 pixel bytes; every n used here stops short of the
// 54-byte header.
std::vector<uint8_t> prefix(size_t n) {
    std::vector<uint8_t> b = make_bmp({});
    b.resize(n);
    return b;
}

// Other fields keep their defaults, so the builder writes pixels only when both sides are equal
// and lie between 1 and 256.
BmpSpec with_dims(int32_t w, int32_t h) {
    BmpSpec s;
    s.width = w;
    s.height = h;
    return s;
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    // The bytes are built when the case is added, so a spec can be changed and reused for the next
    // case without altering earlier ones.
    auto add = [&](std::string name, const BmpSpec& s, Outcome o, int side = 0) {
        cases.push_back({std::move(name), make_bmp(s), o, side});
    };

    for (size_t n : {0u, 1u, 2u, 53u}) cases.push_back({std::to_string(n) + "-byte file", prefix(n), Outcome::refused});
    {
        BmpSpec s;
        s.sig1 = 'A';
        add("signature BA", s, Outcome::refused);
        s.sig0 = 'M';
        s.sig1 = 'B';
        add("signature MB", s, Outcome::refused);
    }
    // Only 24 bits per pixel is accepted; every other depth here, 32 included, is refused.
    for (uint16_t bits : {0, 1, 8, 16, 32, 0xFFFF, 0x0118}) {
        BmpSpec s;
        s.bits = bits;
        add("bits per pixel " + std::to_string(bits), s, Outcome::refused);
    }
    for (uint32_t compression : {1u, 3u}) {
        BmpSpec s;
        s.compression = compression;
        add("compression " + std::to_string(compression), s, Outcome::refused);
    }
    {
        BmpSpec s;
        // The default 40-byte header and the 124-byte one below load, but 12 is refused.
        s.info_size = 12;
        add("12-byte core info header", s, Outcome::refused);
    }

    // Sizes that cannot be represented or that no reader can draw.
    add("width and height 0", with_dims(0, 0), Outcome::refused);
    add("width and height -1", with_dims(-1, -1), Outcome::refused);
    add("width and height INT_MIN", with_dims(INT_MIN, INT_MIN), Outcome::refused);
    add("width 0", with_dims(0, 4), Outcome::refused);
    add("height 0", with_dims(4, 0), Outcome::refused);
    add("width -1", with_dims(-1, 4), Outcome::refused);
    add("height INT_MIN", with_dims(4, INT_MIN), Outcome::refused);
    {
        BmpSpec s = with_dims(4, -4);
        // The builder sees 4 by -4 as not square and would write no pixels, so forcing a 4-row
        // body leaves the negative height as the only reason to refuse.
        s.data_side = 4;
        add("negative height (top-down rows)", s, Outcome::refused);
    }
    add("65536 x 65536 (byte count overflows 32 bits)", with_dims(65536, 65536), Outcome::refused);
    // 0x55555556 * 3 = 0x100000002, whose low 32 bits are 2.
    add("0x55555556 x 1 (byte count wraps to 2)", with_dims(0x55555556, 1), Outcome::refused);
    add("0x55555556 square", with_dims(0x55555556, 0x55555556), Outcome::refused);
    add("16384 x 16384 in a 54-byte file", with_dims(16384, 16384), Outcome::refused);
    // The cap is 4096 per side: 4097 is refused at the header, while 4096 passes it and then
    // empties the slot for lack of pixels.
    add("4097 x 4097, just over the cap", with_dims(4097, 4097), Outcome::refused);
    add("4096 x 4096 at the cap, no pixel data", with_dims(4096, 4096), Outcome::emptied);
    {
        BmpSpec s = with_dims(4, 8);
        // An 8 x 8 body gives enough bytes for either shape, so the unequal sides alone cause the
        // refusal.
        s.data_side = 8;
        add("not square, 4 x 8", s, Outcome::refused);
        s = with_dims(8, 4);
        s.data_side = 8;
        add("not square, 8 x 4", s, Outcome::refused);
    }

    // The pixel-data offset.
    for (uint32_t offset : {0u, 53u}) {
        BmpSpec s;
        s.offset = offset;
        add("offset " + std::to_string(offset), s, Outcome::refused);
    }
    {
        BmpSpec s;
        // The default file is 102 bytes, so this offset is 103, whereas an offset equal to the
        // file length (54 in a 54-byte file, below) passes the header and empties the slot.
        s.offset = static_cast<uint32_t>(make_bmp({}).size()) + 1;
        add("offset one past the end", s, Outcome::refused);
        s.offset = 0xFFFFFFFF;
        add("offset 0xFFFFFFFF", s, Outcome::refused);
        s.offset = 54;
        s.data_side = 0;
        add("offset at the very end, no pixel data", s, Outcome::emptied);
    }
    {
        BmpSpec s;
        s.offset = 60;
        s.gap_bytes = 6;
        // The reader must follow the offset across the six filler bytes.
        add("offset 60 after a gap", s, Outcome::loads, 4);
        s = BmpSpec{};
        s.info_size = 124;
        // The 14-byte file header plus the 124-byte info header gives 138, and 84 filler bytes
        // carry the 54 written bytes up to it.
        s.offset = 138;
        s.gap_bytes = 84;
        add("124-byte info header, offset 138", s, Outcome::loads, 4);
    }

    // Pixel data cut short.
    for (int side : {4, 5}) {
        BmpSpec s = with_dims(side, side);
        // With no padding on the last row, the dropped byte is a pixel byte: for side 5, four
        // 16-byte rows plus 15 bytes make 79, cut to 78.
        s.pad_last_row = false;
        s.drop_bytes = 1;
        add(std::to_string(side) + " x " + std::to_string(side) + ", pixel data one byte short", s, Outcome::emptied);
    }
    {
        BmpSpec s = with_dims(6, 6);
        s.drop_bytes = 3 * 20;  // rows are 18 bytes padded to 20
        add("6 x 6, half the rows missing", s, Outcome::emptied);
    }

    // Good pictures: every width from 1 to 16, padded rows for most.
    for (int side = 1; side <= 16; ++side) {
        // Rows of sides 4, 8, 12 and 16 need no padding; the others, such as side 5 with 15-byte
        // rows padded to 16, make the reader skip it.
        add(std::to_string(side) + " x " + std::to_string(side) + ", padded rows", with_dims(side, side), Outcome::loads,
            side);
    }
    {
        BmpSpec s = with_dims(7, 7);
        // The last row may stop at its pixel bytes: six rows of 24 plus 21 bytes still load.
        s.pad_last_row = false;
        add("7 x 7, last row without its padding", s, Outcome::loads, 7);
        s = BmpSpec{};
        s.extra_bytes = 100;
        add("extra bytes after the pixels", s, Outcome::loads, 4);
        s = with_dims(5, 5);
        // The header's file size, image size and colour count must all be ignored.
        s.file_size_field = 3;
        s.image_size_field = 0xFFFFFFFF;
        s.colours_used = 0xFFFFFFFF;
        add("lying file size, image size and colour count", s, Outcome::loads, 5);
    }
    return cases;
}

// Pixels are expected as RGB with the bottom row first and no padding: pixel (c, r) starts at (r *
// side + c) * 3, so (1, 2) in a 4 x 4 picture is at 27, though the file stores it blue first.
void expect_builder_picture(const Image& image, int side) {
    ASSERT_EQ(image.width, side);
    ASSERT_EQ(image.height, side);
    ASSERT_EQ(image.channels, 3);
    ASSERT_NE(image.pixels, nullptr);
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const uint8_t* p = image.pixels + (r * side + c) * 3;
            ASSERT_EQ(p[0], test_red(c, r)) << "column " << c << " row " << r;
            ASSERT_EQ(p[1], test_green(c, r)) << "column " << c << " row " << r;
            ASSERT_EQ(p[2], test_blue(c, r)) << "column " << c << " row " << r;
        }
    }
}

class BmpReaderTest : public ::testing::Test {
protected:
    static constexpr int SLOT = 37;
    static constexpr int SENTINEL_SIDE = 3;

    // The trailing () value-initialises every entry, which the test of an untouched empty slot
    // depends on.
    void SetUp() override { images = new Image[image_capacity](); }
    void TearDown() override {
        // Loaded pixel buffers are released with std::free, as release_world does.
        for (int i = 0; i < image_capacity; ++i) std::free(images[i].pixels);
        delete[] images;
        images = nullptr;
    }

    // Puts a known 3 x 3 picture in the slot so that "untouched" can be told
    // apart from "emptied".
    void load_sentinel() {
        const std::vector<uint8_t> b = make_bmp(with_dims(SENTINEL_SIDE, SENTINEL_SIDE));
        ASSERT_TRUE(load_bmp_from_memory(b.data(), b.size(), SLOT));
        // Keeping the pointer lets the untouched check demand the same buffer, not just the same
        // colours.
        sentinel_pixels_ = images[SLOT].pixels;
    }

    void expect_sentinel_untouched() {
        EXPECT_EQ(images[SLOT].pixels, sentinel_pixels_);
        expect_builder_picture(images[SLOT], SENTINEL_SIDE);
    }

    void expect_slot_empty() {
        EXPECT_EQ(images[SLOT].pixels, nullptr);
        EXPECT_EQ(images[SLOT].width, 0);
        EXPECT_EQ(images[SLOT].height, 0);
        EXPECT_EQ(images[SLOT].channels, 0);
    }

    void expect_outcome(bool result, const Case& c) {
        switch (c.outcome) {
            case Outcome::loads:
                EXPECT_TRUE(result);
                expect_builder_picture(images[SLOT], c.side);
                break;
            case Outcome::refused:
                EXPECT_FALSE(result);
                expect_sentinel_untouched();
                break;
            case Outcome::emptied:
                EXPECT_FALSE(result);
                expect_slot_empty();
                break;
        }
    }

    TempFolder folder_;
    uint8_t* sentinel_pixels_ = nullptr;
};

TEST_F(BmpReaderTest, EveryFileFromMemoryHasItsOutcome) {
    for (const Case& c : all_cases()) {
        SCOPED_TRACE(c.name + " -> " + outcome_name(c.outcome));
        // Reloaded for every case, since the case before may have emptied or replaced the slot.
        load_sentinel();
        expect_outcome(load_bmp_from_memory(c.bytes.data(), c.bytes.size(), SLOT), c);
    }
}

TEST_F(BmpReaderTest, EveryFileOnDiskHasItsOutcome) {
    int n = 0;
    for (const Case& c : all_cases()) {
        SCOPED_TRACE(c.name + " -> " + outcome_name(c.outcome));
        // Each case gets its own file name, so no earlier case's file is read by mistake.
        const std::string path = folder_.write("case" + std::to_string(n++) + ".bmp", c.bytes);
        load_sentinel();
        expect_outcome(load_bmp_image(path.c_str(), SLOT), c);
    }
}

TEST_F(BmpReaderTest, A64By64PictureHoldsBottomLeftPixelFirst) {
    const std::string path = folder_.write("unit.bmp", make_bmp(with_dims(64, 64)));
    ASSERT_TRUE(load_bmp_image(path.c_str(), 10));
    const Image& image = images[10];
    // 64 * 64 * 3 = 12288 bytes; 192-byte rows need no padding.
    ASSERT_EQ(image.width * image.height * image.channels, 12288);
    EXPECT_EQ(image.pixels[0], test_red(0, 0));
    EXPECT_EQ(image.pixels[1], test_green(0, 0));
    EXPECT_EQ(image.pixels[2], test_blue(0, 0));
    // The last pixel in memory is the top-right one.
    EXPECT_EQ(image.pixels[12285], test_red(63, 63));
    // Pixel (63, 63) starts at (63 * 64 + 63) * 3 = 12285, so its blue byte is 12287.
    EXPECT_EQ(image.pixels[12287], test_blue(63, 63));
}

TEST_F(BmpReaderTest, LoadingIntoAFullSlotReplacesThePicture) {
    const std::vector<uint8_t> big = make_bmp(with_dims(8, 8));
    const std::vector<uint8_t> small = make_bmp(with_dims(4, 4));
    ASSERT_TRUE(load_bmp_from_memory(big.data(), big.size(), SLOT));
    const std::string path = folder_.write("small.bmp", small);
    ASSERT_TRUE(load_bmp_image(path.c_str(), SLOT));  // the old pixels are released (leak check)
    expect_builder_picture(images[SLOT], 4);
}

TEST_F(BmpReaderTest, RefusedHeaderLeavesAnEmptySlotEmpty) {
    BmpSpec s;
    s.bits = 32;
    const std::string path = folder_.write("deep.bmp", make_bmp(s));
    // No sentinel is loaded, so the slot is still as SetUp left it and must stay empty.
    EXPECT_FALSE(load_bmp_image(path.c_str(), SLOT));
    expect_slot_empty();
}

TEST_F(BmpReaderTest, SlotsOutsideTheTableAreRefused) {
    const std::vector<uint8_t> b = make_bmp({});
    const std::string path = folder_.write("ok.bmp", b);
    // -1 and INT_MIN fall below the table, and image_capacity and INT_MAX fall at or past its end.
    for (int slot : {-1, INT_MIN, image_capacity, INT_MAX}) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(load_bmp_from_memory(b.data(), b.size(), slot));
        EXPECT_FALSE(load_bmp_image(path.c_str(), slot));
    }
    EXPECT_TRUE(load_bmp_image(path.c_str(), image_capacity - 1));

    Image* table = images;
    images = nullptr;
    EXPECT_FALSE(load_bmp_from_memory(b.data(), b.size(), 0));
    EXPECT_FALSE(load_bmp_image(path.c_str(), 0));
    // Restored so TearDown frees the table and the picture just loaded into its last slot.
    images = table;
}

TEST_F(BmpReaderTest, NullInputsAreRefused) {
    load_sentinel();
    // A null buffer is refused even when the size is nonzero.
    EXPECT_FALSE(load_bmp_from_memory(nullptr, 1000, SLOT));
    EXPECT_FALSE(load_bmp_image(nullptr, SLOT));
    expect_sentinel_untouched();
}

TEST_F(BmpReaderTest, PathsThatAreNoReadableFileAreRefusedAndNothingIsCreated) {
    load_sentinel();
    const std::filesystem::path missing = folder_.path() / "missing.bmp";
    EXPECT_FALSE(load_bmp_image(missing.c_str(), SLOT));
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opening must never create the file";

    std::filesystem::create_directory(folder_.path() / "bmp_unit");
    EXPECT_FALSE(load_bmp_image((folder_.path() / "bmp_unit").c_str(), SLOT));

    // A named pipe with no writer must not hang the loader.
    const std::filesystem::path pipe = folder_.path() / "pipe.bmp";
    // Under POSIX, a blocking open of a FIFO for reading waits for a writer, so this call must
    // still return.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(load_bmp_image(pipe.c_str(), SLOT));
    expect_sentinel_untouched();
}

TEST_F(BmpReaderTest, FileWithoutReadPermissionIsRefused) {
    const std::string path = folder_.write("locked.bmp", make_bmp({}));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Permission bits do not stop a privileged user, so the refusal cannot be checked then.
    if (access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "this user can read any file (root)";
    load_sentinel();
    EXPECT_FALSE(load_bmp_image(path.c_str(), SLOT));
    expect_sentinel_untouched();
}

TEST_F(BmpReaderTest, ReadOnlyFileLoads) {
    const std::string path = folder_.write("read_only.bmp", make_bmp(with_dims(6, 6)));
    // Read permission alone is enough, so the loader must not ask to write.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(load_bmp_image(path.c_str(), SLOT));
    expect_builder_picture(images[SLOT], 6);
}

}  // namespace
