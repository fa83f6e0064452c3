// The start-of-game sound: a synthesised explosion, 16-bit PCM mono.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int SOUND_RATE = 22050;

// About 1.2 seconds of samples; always the same for the same build.
std::vector<int16_t> synthesise_explosion();
// RIFF/WAVE file, PCM, mono, 16 bits, SOUND_RATE samples per second.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples);
