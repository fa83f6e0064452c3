// The settings file: where it is, what it sets, one line on stderr for each
// bad line while the rest applies, and the command line over it.
#include "platform/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Rewinds first because the stream sits at its end after being written; then reads 512 bytes at a
// time until fread returns 0.
std::string read_all(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

// Each test gets a fresh folder from mkdtemp; path_ names a file in it that exists only once write
// is called, which the missing-file test relies on.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/keldmark-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/keldmark.conf";
    }
    // The file goes first because rmdir removes only an empty folder; remove on a file never
    // written just fails.
    void TearDown() override {
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    // The temporary ofstream truncates the file and closes at the end of the statement, so the
    // text is on disk before the next read.
    void write(const std::string& text) { std::ofstream(path_) << text; }
    // Reads the file; returns what went to stderr.
    std::string read(GameOptions& options, int* bad = nullptr) {
        // A real FILE* catches what read_settings_file reports; its return value is the count of
        // bad lines.
        std::FILE* err = std::tmpfile();
        const int count = read_settings_file(path_.c_str(), options, err);
        if (bad != nullptr) *bad = count;
        const std::string said = read_all(err);
        std::fclose(err);
        return said;
    }
    std::string folder_;
    std::string path_;
};

// Blank lines and # comments count as neither bad nor settings. The second read reuses the same
// options, and its last line, with no newline, still applies.
TEST_F(SettingsFile, EachKeyApplies) {
    write("# my settings\n\nscale = 3\nfullscreen = yes\nfps = 0\nrecord = yes\n");
    GameOptions options;
    int bad = -1;
    EXPECT_EQ(read(options, &bad), "");
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(options.scale, 3);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.fps, 0);
    EXPECT_FALSE(options.record.off);

    write("scale = auto\nfullscreen = no\nfps = 144\nrecord = off");  // no newline at the end
    EXPECT_EQ(read(options), "");
    EXPECT_EQ(options.scale, GAME_SCALE_AUTO);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_EQ(options.fps, 144);
    EXPECT_TRUE(options.record.off);
}

TEST_F(SettingsFile, EachBadLineIsNamedOnceAndTheRestStillApplies) {
    write("scale = 7\nfps = 30\nvolume = 11\nfullscreen = sometimes\nrecord = yes\nscale 2\n"
          "help = yes\n" + std::string(5000, 'x') + "\nfps = -1\nscale = 2\n");
    GameOptions options;
    options.record.off = true;  // so that the good record line is seen to apply
    int bad = 0;
    const std::string said = read(options, &bad);
    const std::string p = "keldmark: " + path_;
    EXPECT_EQ(said, p + ":1: scale needs 1 to 6 or 'auto', not '7'\n" +
                        p + ":3: unknown setting 'volume'\n" +
                        p + ":4: fullscreen needs yes or no, not 'sometimes'\n" +
                        p + ":6: 'scale 2' is not 'name = value'\n" +
                        p + ":7: unknown setting 'help'\n" +
                        p + ":8: line too long\n" +
                        p + ":9: fps needs a rate from 0 to 1000, not '-1'\n");
    EXPECT_EQ(bad, 7);
    EXPECT_EQ(options.fps, 30);
    EXPECT_EQ(options.scale, 2);
    EXPECT_FALSE(options.record.off);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_FALSE(options.help);
}

// The computer's level in the file; a bad one is named and the level stays;
// the command line wins over the file.
TEST_F(SettingsFile, ComputerLevel) {
    write("computer = easy\n");
    GameOptions options;
    EXPECT_EQ(read(options), "");
    EXPECT_EQ(options.computer, LEVEL_EASY);

    write("computer = hard\ncomputer = brutal\ncomputer =\n");
    int bad = 0;
    EXPECT_EQ(read(options, &bad), "keldmark: " + path_ + ":2: computer needs easy, normal or hard, not 'brutal'\n" +
                                       "keldmark: " + path_ + ":3: computer needs easy, normal or hard, not ''\n");
    EXPECT_EQ(bad, 2);
    EXPECT_EQ(options.computer, LEVEL_HARD);

    // The command line is read after the file into the same options, so its value replaces the
    // file's.
    const char* argv[] = {"keldmark", "--computer", "normal"};
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(int(read_game_command_line(3, argv, options, out)), int(GameStart::play));
    std::fclose(out);
    EXPECT_EQ(options.computer, LEVEL_NORMAL);
}

// Nothing is written before the first read, so the file is missing: no message, no bad lines, and
// the defaults scale 1 and fps 60 stand.
TEST_F(SettingsFile, AMissingFileIsNoFaultAndTheCommandLineWins) {
    GameOptions options;
    int bad = -1;
    EXPECT_EQ(read(options, &bad), "");
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(options.scale, 1);
    EXPECT_EQ(options.fps, 60);

    write("scale = 4\nfps = 30\nfullscreen = yes\n");
    read(options);
    // Both forms are accepted: the value as the next argument and the value after '='.
    const char* argv[] = {"keldmark", "--scale", "2", "--fps=50"};
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(int(read_game_command_line(4, argv, options, out)), int(GameStart::play));
    std::fclose(out);
    EXPECT_EQ(options.scale, 2);
    EXPECT_EQ(options.fps, 50);
    EXPECT_TRUE(options.fullscreen) << "what the command line does not give stays as the file says";
}

// XDG_CONFIG_HOME is used only when set, non-empty and absolute; otherwise HOME/.config. With
// neither variable set, no path is found.
TEST(SettingsFilePath, FromXdgConfigHomeOrHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        bool found;
        const char* path;
    };
    const Case cases[] = {
        {"/cfg", "/home/p", true, "/cfg/keldmark/keldmark.conf"},
        {nullptr, "/home/p", true, "/home/p/.config/keldmark/keldmark.conf"},
        {"", "/home/p", true, "/home/p/.config/keldmark/keldmark.conf"},
        {"relative", "/home/p", true, "/home/p/.config/keldmark/keldmark.conf"},
        {nullptr, nullptr, false, ""},
    };
    // setenv can invalidate pointers that getenv returned, so the old values are copied into
    // strings before any change.
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    const std::string xdg_before = saved_xdg ? saved_xdg : "";
    const std::string home_before = saved_home ? saved_home : "";
    for (const Case& c : cases) {
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1); else unsetenv("XDG_CONFIG_HOME");
        if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
        char path[256] = "";
        EXPECT_EQ(settings_file_path(path, sizeof path), c.found) << (c.xdg ? c.xdg : "(unset)");
        if (c.found) {
            EXPECT_STREQ(path, c.path);
        }
    }
    // Puts the environment back as it was, including unset, so later tests see the original
    // values.
    if (saved_xdg) setenv("XDG_CONFIG_HOME", xdg_before.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (saved_home) setenv("HOME", home_before.c_str(), 1); else unsetenv("HOME");
}

// Finds the scale entry in the option table by name, then checks its parser directly. The value
// starts at -9, so a parse that sets nothing shows up.
TEST(GameOptionsScale, AutoOrOneToSix) {
    const CommandOption* scale = nullptr;
    for (size_t i = 0; i < game_option_count; ++i)
        if (std::string(game_option_table[i].name) == "scale") scale = &game_option_table[i];
    ASSERT_NE(scale, nullptr);
    for (const char* good : {"auto", "1", "6"}) {
        int64_t value = -9;
        EXPECT_TRUE(scale->parse(*scale, good, &value)) << good;
        EXPECT_EQ(value, std::string(good) == "auto" ? GAME_SCALE_AUTO : std::atoi(good));
    }
    // Rejected: out of range, the wrong case, trailing text and an empty value.
    for (const char* bad : {"0", "7", "Auto", "2x", ""}) {
        int64_t value = -9;
        EXPECT_FALSE(scale->parse(*scale, bad, &value)) << bad;
    }
}

}  // namespace
