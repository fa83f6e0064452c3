/*
 * Tests the game's start sound: it is loaded from sound/explosion3b.wav, played through SDL audio
 * on the dummy driver, and restarted by each call to play_start_sound. A missing file, an
 * unreadable file or a failed audio device is each written to stderr once, however many times the
 * sound is started. Each test runs with a scratch folder of its own as the current folder. Tear
 * down releases the sound and quits SDL, so each test loads it afresh.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/data_files.h"
#include "platform/sdl/sdl_shell.h"
#include "platform/seam.h"

namespace fs = std::filesystem;

namespace {

// One second of 8-bit mono sound at 8000 Hz, as a WAV file.
std::vector<char> tiny_wav() {
    // The RIFF size 36 + samples is 4 for WAVE, 24 for the fmt chunk and 8 for the data header,
    // plus one byte per sample.
    const uint32_t samples = 8000;
    std::vector<char> out;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF"); put32(36 + samples); tag("WAVE");
    // PCM (1), one channel, 8000 Hz, a byte rate of 8000 × 1 × 1, one-byte blocks and 8 bits.
    tag("fmt "); put32(16); put16(1); put16(1); put32(8000); put32(8000); put16(1); put16(8);
    tag("data"); put32(samples);
    // 8-bit WAV samples are unsigned around 128; the value switches between 168 and 88 every 8
    // samples, a 500 Hz square wave.
    for (uint32_t i = 0; i < samples; ++i) out.push_back(static_cast<char>(128 + ((i / 8) % 2 ? 40 : -40)));
    return out;
}

// Each case runs in a scratch folder of its own, which is where the game
// looks first; the other folders are not set.
class StartSound : public ::testing::Test {
protected:
    void SetUp() override {
        old_folder_ = fs::current_path();
        // The random seed and the test name keep repeated or concurrent runs from sharing a
        // folder.
        folder_ = fs::temp_directory_path() / ("keldmark-sound-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "sound");
        fs::current_path(folder_);
        set_executable_folder("");
        // The dummy driver lets audio open without a sound device.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        // The sound is released before SDL quits, and the old folder is made current again before
        // the scratch folder is removed.
        release_start_sound();
        SDL_Quit();
        fs::current_path(old_folder_);
        fs::remove_all(folder_);
    }
    void write_sound(const std::vector<char>& bytes) {
        std::ofstream(folder_ / "sound" / "explosion3b.wav", std::ios::binary).write(bytes.data(), bytes.size());
    }
    // Splits on '\n'; a trailing newline adds no empty entry, and empty text gives none.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    // Starts the sound `times` times (as that many new games would) and
    // returns what was written on stderr.
    static std::string start_times(int times) {
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < times; ++i) play_start_sound();
        return ::testing::internal::GetCapturedStderr();
    }

    fs::path old_folder_, folder_;
};

TEST_F(StartSound, PlaysAndEveryNewGameStartsItAgain) {
    write_sound(tiny_wav());
    EXPECT_EQ(start_times(1), "");
    ASSERT_TRUE(start_sound_playable());
    // The audio thread works through the samples in real time, or slower on
    // a busy machine: a generous limit.
    unsigned position = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // 800 samples are 0.1 s at 8000 Hz.
    while (position < 800 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        position = start_sound_position();
    }
    ASSERT_GE(position, 800u);
    EXPECT_EQ(start_times(1), "");
    // A second start puts the position lower than the one reached.
    EXPECT_LT(start_sound_position(), position);  // back at the beginning
}

TEST_F(StartSound, MissingFileIsSaidOnceAndChangesNothingElse) {
    // With the installed data folder holding the file, the sound would be found there and never be
    // missing.
    if (fs::exists(fs::path(KELDMARK_DATA_DIR) / "sound" / "explosion3b.wav")) {
        GTEST_SKIP() << "the game is installed on this machine, so the sound is always found";
    }
    forget_data_folders_report();
    const auto said = lines(start_times(3));
    // The file, then once where it was looked for.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NE(said[0].find("cannot find sound/explosion3b.wav"), std::string::npos) << said[0];
    // rfind at position 0 returns 0 only when the line begins with this text.
    EXPECT_EQ(said[1].rfind("keldmark: looked for pictures and sound in these folders, in order: the current folder (" +
                                fs::current_path().string() + ")",
                            0),
              0u)
        << said[1];
    EXPECT_FALSE(start_sound_playable());
}

TEST_F(StartSound, BadFileIsSaidOnce) {
    // The file begins with RIFF but the rest is not a WAV, so loading fails. Three starts still
    // give one line.
    write_sound(std::vector<char>{'R', 'I', 'F', 'F', 1, 2, 3, 'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    const auto said = lines(start_times(3));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cannot read"), std::string::npos) << said[0];
    EXPECT_FALSE(start_sound_playable());
}

TEST_F(StartSound, NoAudioIsSaidOnce) {
    write_sound(tiny_wav());
    // Set after SetUp so that opening the audio device fails while the file itself is fine.
    SDL_setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    const auto said = lines(start_times(3));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("no audio"), std::string::npos) << said[0];
    EXPECT_FALSE(start_sound_playable());
}

// Release leaves nothing playable; the next start loads the file again without a message.
TEST_F(StartSound, ReleasedSoundLoadsAgain) {
    write_sound(tiny_wav());
    EXPECT_EQ(start_times(1), "");
    release_start_sound();
    EXPECT_FALSE(start_sound_playable());
    EXPECT_EQ(start_times(1), "");
    EXPECT_TRUE(start_sound_playable());
}

}  // namespace
