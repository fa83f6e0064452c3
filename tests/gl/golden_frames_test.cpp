// Golden frames: whole frames of seeded games with the game's own pictures,
// drawn offscreen on Mesa's software renderer, each compared with the hash
// of its pixels recorded in golden_frames/frames.txt. A PNG of each recorded
// frame lies beside it for review.
//
// The frames pin what the player sees: the camera's order of rotations, the
// figures standing and lying, the text of both fonts, the help screen, a
// victory and the summary shown after one. Each game but the summary's is
// set up without playing the computer's decisions, so those frames show the
// drawing, not the course of a game; the summary needs a game played out.
//
// After an intended change of the drawing or of the pictures, re-record with
//     scripts/record-golden-frames.sh
// and say in the commit why the frames changed. On another renderer (or
// another Mesa version) the pixels may differ by rounding: the tests then say
// so and compare nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board_map_input.h"
#include "platform/game_frame.h"
#include "platform/local_input.h"
#include "game_fixture.h"
#include "render/frame.h"
#include "sim/frame_rules.h"
#include "sim/gold_and_victory.h"
#include "summary/empire_colours.h"
#include "world/new_game.h"

namespace {

namespace fs = std::filesystem;

const fs::path GOLDEN_DIR = GOLDEN_FRAMES_DIR;   // tests/gl/golden_frames in the sources
const fs::path ACTUAL_DIR = ACTUAL_FRAMES_DIR;   // frames that differ, written by a failing run
const char* const RECORD_COMMAND = "scripts/record-golden-frames.sh";

// ------------------------------------------------------------------ pixels

// The window read back as RGB, top row first (as a PNG stores it).
std::vector<uint8_t> read_window_rgb() {
    std::vector<uint8_t> rgba(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> rgb(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 3);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const uint8_t* in = &rgba[static_cast<size_t>(SCREEN_HEIGHT - 1 - y) * SCREEN_WIDTH * 4];
        uint8_t* out = &rgb[static_cast<size_t>(y) * SCREEN_WIDTH * 3];
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            out[3 * x] = in[4 * x];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x + 2];
        }
    }
    return rgb;
}

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const uint8_t* p, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            h ^= p[k];
            h *= 0x100000001b3ull;
        }
    }
    void add(const std::string& s) { add(reinterpret_cast<const uint8_t*>(s.data()), s.size() + 1); }
};

std::string hex(uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

std::string pixels_hash(const std::vector<uint8_t>& rgb) {
    Fnv f;
    f.add(rgb.data(), rgb.size());
    return hex(f.h);
}

// A PNG of an RGB picture, top row first: one IDAT, no filtering.
bool write_png(const fs::path& path, const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> raw;
    raw.reserve(rgb.size() + height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgb.begin() + static_cast<ptrdiff_t>(y) * width * 3;
        raw.insert(raw.end(), row, row + width * 3);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packed_size);

    std::ofstream out(path, std::ios::binary);
    auto put32 = [&out](uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.write(b, 4);
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(static_cast<uint32_t>(data.size()));
        out.write(type, 4);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        // (zlib answers 0 for a null buffer, which an empty vector may give)
        if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
        put32(static_cast<uint32_t>(crc));
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<uint8_t> header(13, 0);
    for (int k = 0; k < 4; ++k) {
        header[k] = static_cast<uint8_t>(width >> (24 - 8 * k));
        header[4 + k] = static_cast<uint8_t>(height >> (24 - 8 * k));
    }
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return static_cast<bool>(out);
}

// Reads back a PNG as write_png writes it (8-bit RGB, unfiltered rows);
// empty for anything else.
std::vector<uint8_t> read_png(const fs::path& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
    auto get32 = [&file](size_t at) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<uint8_t>(file[at + k]);
        return v;
    };
    std::string packed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = get32(at);
        if (at + 12 + length > file.size()) return {};
        const std::string type = file.substr(at + 4, 4);
        if (type == "IHDR" && (get32(at + 8) != uint32_t(width) || get32(at + 12) != uint32_t(height) ||
                               file[at + 16] != 8 || file[at + 17] != 2))
            return {};
        if (type == "IDAT") packed += file.substr(at + 8, length);
        at += 12 + length;
    }
    const size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> raw((row + 1) * height);
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        raw_size != raw.size())
        return {};
    std::vector<uint8_t> rgb;
    rgb.reserve(row * height);
    for (int y = 0; y < height; ++y) {
        const auto start = raw.begin() + static_cast<ptrdiff_t>(y * (row + 1));
        if (*start != 0) return {};
        rgb.insert(rgb.end(), start + 1, start + 1 + static_cast<ptrdiff_t>(row));
    }
    return rgb;
}

// Where two frames differ: how many pixels, and the box around them (window
// pixels, y from the top).
std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return "the recorded PNG could not be read";
    int count = 0, left = SCREEN_WIDTH, right = -1, top = SCREEN_HEIGHT, bottom = -1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const size_t k = (static_cast<size_t>(y) * SCREEN_WIDTH + x) * 3;
            if (a[k] == b[k] && a[k + 1] == b[k + 1] && a[k + 2] == b[k + 2]) continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    std::ostringstream out;
    out << count << " pixels differ from the recorded PNG";
    if (count > 0) out << ", within x " << left << " to " << right << " and y " << top << " to " << bottom << " (from the top)";
    return out.str();
}

// ------------------------------------------------------- the recorded file

// What the frames were recorded with, and their hashes by name.
struct GoldenFile {
    bool found = false;
    std::string renderer, version, pictures;
    std::map<std::string, std::string> frames;
};

GoldenFile read_golden_file() {
    GoldenFile g;
    std::ifstream in(GOLDEN_DIR / "frames.txt");
    if (!in) return g;
    g.found = true;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "renderer") g.renderer = value;
        else if (key == "version") g.version = value;
        else if (key == "pictures") g.pictures = value;
        else if (key == "frame") g.frames[value.substr(0, value.find(' '))] = value.substr(value.find(' ') + 1);
    }
    return g;
}

std::string gl_string(GLenum which) {
    const GLubyte* s = glGetString(which);
    return s ? reinterpret_cast<const char*>(s) : "(none)";
}

// The game's pictures the frames are drawn with, by name and content.
std::string pictures_hash(const fs::path& data) {
    std::vector<fs::path> files;
    for (const char* folder : {"bmp_floor", "bmp_scr", "bmp_unit", "bmp_land"})
        for (const auto& entry : fs::directory_iterator(data / folder))
            if (entry.path().extension() == ".bmp") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    Fnv f;
    for (const fs::path& file : files) {
        f.add(fs::relative(file, data).generic_string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        f.add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    return hex(f.h);
}

// Record mode (KELDMARK_RECORD_GOLDEN_FRAMES=1): every frame's PNG is
// written into the golden folder and frames.txt is rewritten at the end.
bool recording() {
    const char* v = std::getenv("KELDMARK_RECORD_GOLDEN_FRAMES");
    return v != nullptr && std::string(v) == "1";
}

struct Recorded {
    std::string renderer, version, pictures;
    std::map<std::string, std::string> frames;
};
Recorded recorded;

class WriteGoldenFile : public ::testing::Environment {
public:
    void TearDown() override {
        if (!recording() || recorded.frames.empty()) return;
        std::ofstream out(GOLDEN_DIR / "frames.txt");
        out << "# Golden frames of tests/gl/golden_frames_test.cpp: the FNV-1a hash of each frame's\n"
               "# RGB pixels, top row first, and the renderer and pictures they were drawn with.\n"
               "# Written by "
            << RECORD_COMMAND << "; do not edit by hand.\n"
            << "renderer " << recorded.renderer << "\n"
            << "version " << recorded.version << "\n"
            << "pictures " << recorded.pictures << "\n";
        for (const auto& [name, hash] : recorded.frames) out << "frame " << name << " " << hash << "\n";
        std::printf("golden frames: wrote %zu frames to %s\n", recorded.frames.size(),
                    (GOLDEN_DIR / "frames.txt").c_str());
    }
};
const auto* const golden_environment = ::testing::AddGlobalTestEnvironment(new WriteGoldenFile);

// ------------------------------------------------------------ the games

// Frame numbers away from every periodic rule: a game is set to one of
// these, so no computer decision, wandering or count runs before the frame
// unless a case asks for it.
constexpr int32_t QUIET_FRAME = 3100;  // past the title picture's 3000 frames

void hold_for_one_rules_frame(int key) {
    scripted_platform.keys_held[key] = true;
    play_frame();
    scripted_platform.keys_held[key] = false;
}

// Every living unit within `reach` cells of the view centre lies dead.
void kill_units_near_centre(int reach) {
    for (int i = 0; i < unit_count; ++i) {
        Unit& u = units[i];
        if (u.active != 1 || u.unit_type == UNIT_MINE) continue;
        if (std::abs(int(u.map_x) - map_sx) + std::abs(int(u.map_y) - map_sy) > reach) continue;
        u.dead = 1;
        u.hp = 0.0f;
    }
}

struct GoldenCase {
    const char* name;
    int64_t seed;                  // calendar time the new game is seeded with
    std::function<void()> set_up;  // after the new game, before the drawn frame
};

const GoldenCase CASES[] = {
    // The first frame of a game: title picture, status lines, 1000.50 gold.
    {"start_view", 1733990400, [] {}},
    // The same game past the title, from the usual camera.
    {"status_view", 1733990400, [] { frame_counter = QUIET_FRAME; }},
    // Low over the ground: the figures stand up against the horizon.
    {"tilted", 1733990400,
     [] {
         frame_counter = QUIET_FRAME;
         view_tilt = -70.0f;
         view_zoom = -18.0f;
     }},
    {"turned", 1733990400,
     [] {
         frame_counter = QUIET_FRAME;
         view_turn = 35.0f;
     }},
    // Space with the pointer at x = 100 spins the view by 56.25 degrees; the
    // figures turn back against it.
    {"spun", 1733990400,
     [] {
         frame_counter = QUIET_FRAME - 1;
         mouse_x = 100;
         hold_for_one_rules_frame(VK_SPACE);
         mouse_x = 320;
     }},
    {"zoomed_in", 1733990400,
     [] {
         frame_counter = QUIET_FRAME;
         view_zoom = -9.0f;
     }},
    {"zoomed_out", 1733990400,
     [] {
         frame_counter = QUIET_FRAME;
         view_zoom = -48.0f;
     }},
    // Every rotation at once, near the map's corner.
    {"tilted_turned_spun_at_corner", 2024,
     [] {
         frame_counter = QUIET_FRAME;
         map_sx = 6;
         map_sy = 57;
         view_tilt = -35.0f;
         view_turn = -25.0f;
         view_spin = 140.0f;
         view_zoom = -24.0f;
     }},
    // F2, F3 and F4: small, normal and large figures.
    {"small_figures", 777,
     [] {
         frame_counter = QUIET_FRAME - 1;
         hold_for_one_rules_frame(VK_F2);
         view_tilt = -60.0f;
         view_zoom = -20.0f;
     }},
    {"normal_figures", 777,
     [] {
         frame_counter = QUIET_FRAME - 1;
         hold_for_one_rules_frame(VK_F4);
         hold_for_one_rules_frame(VK_F3);
         view_tilt = -60.0f;
         view_zoom = -20.0f;
     }},
    {"large_figures", 777,
     [] {
         frame_counter = QUIET_FRAME - 1;
         hold_for_one_rules_frame(VK_F4);
         view_tilt = -60.0f;
         view_zoom = -20.0f;
     }},
    // Corpses lie flat just above the ground, with empty health bars.
    {"corpses", 31337,
     [] {
         frame_counter = QUIET_FRAME;
         kill_units_near_centre(12);
         view_tilt = -40.0f;
         view_turn = 20.0f;
         view_zoom = -20.0f;
     }},
    {"help_screen", 1733990400,
     [] {
         frame_counter = QUIET_FRAME - 1;
         hold_for_one_rules_frame(VK_H);
     }},
    // The computer's leader dies; the count of the drawn frame (a multiple
    // of 30, plus one) finds the computer without units.
    {"victory", 1733990400,
     [] {
         frame_counter = 3120;
         units[EMPIRE_COMPUTER].dead = 1;
         units[EMPIRE_COMPUTER].hp = 0.0f;
         map_sx = 32;
         map_sy = 52;
     }},
    // Backspace held at a count of the units: the next frame has the
    // player's leader at the centre of the view.
    {"jumped_to_leader", 1733990400,
     [] {
         frame_counter = 3120;
         hold_for_one_rules_frame(VK_BACK);
     }},
    // The board map in the top-right corner, as the window starts: the
    // ground, every living unit's dot, the leader ringed as the selection,
    // the outline of the cells around the view centre.
    {"board_map", 1733990400,
     [] {
         frame_counter = QUIET_FRAME;
         board_map_shown = true;
     }},
    // The same with the colours that stay apart for colour-blind eyes: the
    // flags and the map's dots in blue, crimson and yellow.
    {"safe_colours", 1733990400,
     [] {
         frame_counter = QUIET_FRAME;
         board_map_shown = true;
         use_palette(ColourPalette::safe);
     }},
    // How the game went: an unattended game played until the computer wins
    // (after some 10,000 frames), then Tab in the drawn frame.
    {"summary_screen", 7,
     [] {
         while (!game_is_won() && frame_counter < 20000) play_frame();
         key_down[VK_TAB] = 1;
     }},
};

// Failure lines name the case, not its bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

// The game's own pictures (drawn at build time by tools/make_assets) in the
// fixture's data folder.
class GoldenFrameTest : public GameGlTest, public ::testing::WithParamInterface<GoldenCase> {
protected:
    void write_pictures() override {
        const fs::path from = GAME_DATA_DIR;
        for (const char* folder : {"bmp_floor", "bmp_scr", "bmp_unit", "bmp_land"}) {
            std::error_code error;
            fs::copy(from / folder, fs::current_path() / folder, fs::copy_options::recursive, error);
            if (error) ADD_FAILURE() << "cannot copy the game's pictures from " << (from / folder) << ": "
                                     << error.message() << " (the build makes them: target game_data)";
        }
    }

    void SetUp() override {
        GameGlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(start_messages, "") << "every picture of the game must load";
        reset_program_state();
        reset_input_state();
        mouse_x = 320;
        mouse_y = 240;
        reset_summary_view();
        reset_board_map_view(false);
        use_palette(ColourPalette::standard);
        scripted_platform.calendar_time = GetParam().seed;
        new_game();
    }

    void TearDown() override {
        reset_board_map_view(false);
        use_palette(ColourPalette::standard);
        GameGlTest::TearDown();
    }
};

TEST_P(GoldenFrameTest, PixelsAreTheRecordedOnes) {
    const GoldenCase& c = GetParam();
    const std::string renderer = gl_string(GL_RENDERER);
    const std::string version = gl_string(GL_VERSION);
    const std::string pictures = pictures_hash(fs::current_path());

    c.set_up();
    ASSERT_TRUE(run_frame());
    const std::vector<uint8_t> rgb = read_window_rgb();
    const std::string hash = pixels_hash(rgb);

    if (recording()) {
        recorded.renderer = renderer;
        recorded.version = version;
        recorded.pictures = pictures;
        recorded.frames[c.name] = hash;
        ASSERT_TRUE(write_png(GOLDEN_DIR / (std::string(c.name) + ".png"), rgb, SCREEN_WIDTH, SCREEN_HEIGHT));
        return;
    }

    const GoldenFile golden = read_golden_file();
    ASSERT_TRUE(golden.found) << "no " << (GOLDEN_DIR / "frames.txt") << ": record it with " << RECORD_COMMAND;
    if (golden.renderer != renderer || golden.version != version) {
        GTEST_SKIP() << "golden frames were recorded on \"" << golden.renderer << "\" (GL " << golden.version
                     << "); this is \"" << renderer << "\" (GL " << version
                     << "), whose rounding may differ: nothing compared";
    }
    const auto expected = golden.frames.find(c.name);
    ASSERT_NE(expected, golden.frames.end())
        << "frame " << c.name << " is not in " << (GOLDEN_DIR / "frames.txt") << ": record it with " << RECORD_COMMAND;
    if (expected->second == hash) return;

    fs::create_directories(ACTUAL_DIR);
    const fs::path actual = ACTUAL_DIR / (std::string(c.name) + ".png");
    const fs::path recorded_png = GOLDEN_DIR / (std::string(c.name) + ".png");
    write_png(actual, rgb, SCREEN_WIDTH, SCREEN_HEIGHT);
    ADD_FAILURE() << "frame " << c.name << " differs from the recorded one: pixels hash " << hash << ", recorded "
                  << expected->second << "; " << difference(read_png(recorded_png, SCREEN_WIDTH, SCREEN_HEIGHT), rgb)
                  << ".\n  recorded frame: " << recorded_png << "\n  this frame:     " << actual
                  << (golden.pictures != pictures
                          ? "\n  The game's pictures differ from those the frames were recorded with (pictures " +
                                pictures + ", recorded " + golden.pictures + ")."
                          : std::string())
                  << "\n  If the change is intended, re-record with " << RECORD_COMMAND
                  << " and say why in the commit.";
}

INSTANTIATE_TEST_SUITE_P(Frames, GoldenFrameTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

// The hashes tell frames apart: no two golden frames are alike, so each
// case shows something the others do not.
TEST(GoldenFrames, NoTwoRecordedFramesAreAlike) {
    const GoldenFile golden = read_golden_file();
    if (!golden.found) GTEST_SKIP() << "nothing recorded yet";
    std::map<std::string, std::string> by_hash;
    for (const auto& [name, hash] : golden.frames) {
        const auto [earlier, fresh] = by_hash.emplace(hash, name);
        EXPECT_TRUE(fresh) << name << " has the same pixels as " << earlier->second;
    }
    EXPECT_EQ(golden.frames.size(), std::size(CASES)) << "every case has a recorded frame and no other";
}

// The PNGs for review show exactly the recorded frames.
TEST(GoldenFrames, EachPngShowsTheRecordedFrame) {
    const GoldenFile golden = read_golden_file();
    if (!golden.found) GTEST_SKIP() << "nothing recorded yet";
    for (const auto& [name, hash] : golden.frames) {
        const fs::path png = GOLDEN_DIR / (name + ".png");
        const std::vector<uint8_t> rgb = read_png(png, SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_FALSE(rgb.empty()) << "cannot read " << png << ": re-record with " << RECORD_COMMAND;
        EXPECT_EQ(pixels_hash(rgb), hash) << png << " does not show the recorded frame " << name
                                          << ": re-record with " << RECORD_COMMAND;
    }
}

}  // namespace
