#include "assets/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/temp_folder.h"

namespace {

const char* const NAME = "bmp_unit/unit_mage.bmp";

// Runs each test inside a fresh current directory, with a second fresh
// folder standing for the executable's folder.
class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(cwd_.path());
        set_executable_folder(exe_.path().c_str());
    }
    void TearDown() override {
        std::filesystem::current_path(saved_cwd_);
        set_executable_folder(nullptr);
    }

    std::string find(const char* name, size_t room = 4096) {
        std::vector<char> out(room, 'x');
        found_ = find_data_file(name, out.data(), out.size());
        return std::string(out.data());
    }

    std::filesystem::path saved_cwd_;
    TempFolder cwd_;
    TempFolder exe_;
    bool found_ = false;
};

TEST_F(DataFilesTest, CurrentDirectoryComesFirst) {
    cwd_.write(NAME, {1});
    exe_.write(NAME, {2});
    EXPECT_EQ(find(NAME), NAME);
    EXPECT_TRUE(found_);
}

TEST_F(DataFilesTest, ExecutableFolderIsNext) {
    const std::string beside = exe_.write(NAME, {2});
    EXPECT_EQ(find(NAME), beside);
    EXPECT_TRUE(found_);

    // A trailing separator on the folder makes no double slash.
    set_executable_folder((exe_.path().string() + "/").c_str());
    EXPECT_EQ(find(NAME), beside);
}

// An install under any prefix: <prefix>/bin/keldmark reads
// <prefix>/share/keldmark, after the current folder and bin/ itself.
TEST_F(DataFilesTest, InstalledDataBesideTheExecutablesFolderIsThird) {
    const std::filesystem::path bin = exe_.path() / "bin";
    std::filesystem::create_directories(bin);
    set_executable_folder(bin.c_str());
    const std::string installed = exe_.write((std::string("share/keldmark/") + NAME).c_str(), {3});
    EXPECT_EQ(find(NAME), (exe_.path() / "share/keldmark" / NAME).string());
    EXPECT_TRUE(found_);
    EXPECT_EQ(find(NAME), installed);
    const std::string beside = exe_.write((std::string("bin/") + NAME).c_str(), {2});
    EXPECT_EQ(find(NAME), beside);
    cwd_.write(NAME, {1});
    EXPECT_EQ(find(NAME), NAME);
}

// The folder chosen at build time is searched last: alone it is found, and
// every other place in the order comes before it.
TEST_F(DataFilesTest, FolderChosenAtBuildTimeIsLast) {
    const std::filesystem::path built_in = KELDMARK_TEST_BUILT_IN_DATA;
    std::filesystem::remove_all(built_in);
    std::filesystem::create_directories(built_in / "bmp_unit");
    std::ofstream(built_in / NAME) << "4";
    EXPECT_EQ(find(NAME), (built_in / NAME).string());
    EXPECT_TRUE(found_);
    const std::filesystem::path bin = exe_.path() / "bin";
    std::filesystem::create_directories(bin);
    set_executable_folder(bin.c_str());
    const std::string installed = exe_.write((std::string("share/keldmark/") + NAME).c_str(), {3});
    EXPECT_EQ(find(NAME), installed);
    const std::string beside = exe_.write((std::string("bin/") + NAME).c_str(), {2});
    EXPECT_EQ(find(NAME), beside);
    cwd_.write(NAME, {1});
    EXPECT_EQ(find(NAME), NAME);
    std::filesystem::remove_all(built_in);
}

TEST_F(DataFilesTest, DescribesTheFoldersInTheOrderTheyAreSearched) {
    const std::filesystem::path bin = exe_.path() / "bin";
    set_executable_folder((bin.string() + "/").c_str());
    char text[8192];
    describe_data_folders(text, sizeof text);
    const std::string expected = "the current folder (" + std::filesystem::current_path().string() + "), " +
                                 bin.string() + "/, " + (exe_.path() / "share/keldmark").string();
    EXPECT_EQ(std::string(text).substr(0, expected.size()), expected);
    // The folder chosen at build time comes last.
    const std::string rest = std::string(text).substr(expected.size());
    EXPECT_EQ(rest, std::string(", ") + KELDMARK_TEST_BUILT_IN_DATA);

    // Without an executable folder: the current folder, then the build's.
    set_executable_folder(nullptr);
    describe_data_folders(text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("the current folder (", 0), 0u) << text;
    EXPECT_EQ(std::string(text).find(exe_.path().string()), std::string::npos) << text;

    // A short buffer gets a cut but terminated line.
    char small[12];
    describe_data_folders(small, sizeof small);
    EXPECT_STREQ(small, "the current");
}

TEST_F(DataFilesTest, MissingFileGivesTheNameRelativeToTheCurrentDirectory) {
    EXPECT_EQ(find(NAME), NAME);
    EXPECT_FALSE(found_);
    // A folder of that name is not a data file.
    std::filesystem::create_directories(exe_.path() / NAME);
    EXPECT_EQ(find(NAME), NAME);
    EXPECT_FALSE(found_);
}

TEST_F(DataFilesTest, ForgottenExecutableFolderIsNotSearched) {
    exe_.write(NAME, {2});
    set_executable_folder(nullptr);
    find(NAME);
    EXPECT_FALSE(found_);
}

TEST_F(DataFilesTest, PathsTooLongAreNotFoundAndNeverCut) {
    const std::string beside = exe_.write(NAME, {2});
    // Room for the name but not for the folder in front of it.
    std::string out = find(NAME, beside.size());
    EXPECT_FALSE(found_);
    EXPECT_EQ(out, NAME);
    // No room even for the name: the result is empty, not a cut name.
    out = find(NAME, 8);
    EXPECT_FALSE(found_);
    EXPECT_EQ(out, "");
    // Exactly enough room.
    out = find(NAME, beside.size() + 1);
    EXPECT_TRUE(found_);
    EXPECT_EQ(out, beside);

    // A folder longer than any path is forgotten; one that only overflows
    // when joined is skipped.
    const std::string huge(5000, 'd');
    set_executable_folder(huge.c_str());
    find(NAME);
    EXPECT_FALSE(found_);
    const std::string almost = "/" + std::string(4090, 'd');
    set_executable_folder(almost.c_str());
    find(NAME);
    EXPECT_FALSE(found_);
}

TEST_F(DataFilesTest, NullArgumentsFindNothing) {
    cwd_.write(NAME, {1});
    char out[64] = "unchanged";
    EXPECT_FALSE(find_data_file(NAME, nullptr, 64));
    EXPECT_FALSE(find_data_file(NAME, out, 0));
    EXPECT_STREQ(out, "unchanged");
    EXPECT_FALSE(find_data_file(nullptr, out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(find_data_file("", out, sizeof out));
}

}  // namespace
