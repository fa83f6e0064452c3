#include "explosion_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "little_endian.h"
#include "picture.h"

std::vector<int16_t> synthesise_explosion() {
    constexpr double PI = 3.14159265358979323846;
    const int count = SOUND_RATE * 12 / 10;
    std::vector<double> mix(count);
    NoiseSource rng(0xB00Bu);
    double body = 0, body2 = 0, rumble = 0, previous_noise = 0, phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / SOUND_RATE;
        const double noise = rng.signed_unit();
        // Crack: bright, differentiated noise over the first few hundredths.
        const double crack = (noise - previous_noise) * 0.5 * std::exp(-t / 0.018);
        previous_noise = noise;
        // Blast: noise through a two-pole low-pass whose cut-off falls, so
        // the roar darkens as it fades.
        const double cutoff = 0.02 + 0.5 * std::exp(-t / 0.09);
        body += (noise - body) * cutoff;
        body2 += (body - body2) * cutoff;
        const double attack = std::min(1.0, t / 0.004);
        const double blast = body2 * attack * std::exp(-t / 0.28) * 2.2;
        // Rumble: a low tone sliding from 62 Hz to 34 Hz with heavy noise.
        rumble += (noise - rumble) * 0.01;
        phase += 2 * PI * (34 + 28 * std::exp(-t / 0.3)) / SOUND_RATE;
        const double low = (std::sin(phase) * 0.55 + rumble * 6.0) * attack * std::exp(-t / 0.42);
        mix[i] = crack + blast + low * 0.7;
    }
    double peak = 1e-9;
    for (double& v : mix) {
        v = std::tanh(v * 1.6);  // soft clipping, as a loud blast would
        peak = std::max(peak, std::fabs(v));
    }
    std::vector<int16_t> samples(count);
    const int fade = SOUND_RATE / 20;
    for (int i = 0; i < count; ++i) {
        double v = mix[i] / peak * 0.9;
        if (i >= count - fade) v *= static_cast<double>(count - 1 - i) / fade;
        samples[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return samples;
}

namespace {

void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool write_wav(const std::string& path, const std::vector<int16_t>& samples) {
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    put_tag(out, "RIFF");
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, SOUND_RATE);
    put_u32(out, SOUND_RATE * 2);  // bytes per second
    put_u16(out, 2);               // bytes per sample frame
    put_u16(out, 16);              // bits per sample
    put_tag(out, "data");
    put_u32(out, data_bytes);
    for (int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
