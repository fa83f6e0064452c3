// The start-of-game sound: loaded and given an audio device on the first
// new game, then restarted from its beginning by every later one. Playing
// happens on SDL's audio thread; starting only rewinds, so nothing is
// allocated while frames run. Whatever goes wrong (no file, a bad file, no
// audio device) is said once on stderr and the game goes on in silence.
#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "assets/data_files.h"
#include "platform/seam.h"
#include "platform/replay/seam_tap.h"
#include "platform/sdl/sdl_shell.h"

namespace {

constexpr const char* sound_file = "sound/explosion3b.wav";

enum class SoundState { untried, ready, failed };

SoundState state = SoundState::untried;
SDL_AudioDeviceID device = 0;
Uint8* samples = nullptr;
Uint32 sample_bytes = 0;
Uint32 played_bytes = 0;  // guarded by the device lock
Uint8 silence = 0;
bool audio_started = false;

void feed_device(void*, Uint8* stream, int length) {
    const Uint32 wanted = static_cast<Uint32>(length);
    const Uint32 left = sample_bytes - played_bytes;
    const Uint32 taken = std::min(wanted, left);
    if (taken > 0) std::memcpy(stream, samples + played_bytes, taken);
    if (taken < wanted) std::memset(stream + taken, silence, wanted - taken);
    played_bytes += taken;
}

// Audio back ends (ALSA above all) print pages of their own when there is
// no sound card; the game says it in one line instead.
class QuietStderr {
public:
    QuietStderr() {
#if defined(__unix__)
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        if (null_fd >= 0) close(null_fd);
#endif
    }
    ~QuietStderr() {
#if defined(__unix__)
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
#endif
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

bool fail(const char* what, const char* path) {
    std::fprintf(stderr, "keldmark: no start sound: %s %s%s%s\n", what, path, SDL_GetError()[0] ? ": " : "",
                 SDL_GetError());
    state = SoundState::failed;
    return false;
}

bool prepare_sound() {
    char path[4096];
    if (!find_data_file(sound_file, path, sizeof path)) {
        SDL_ClearError();
        fail("cannot find", sound_file);
        report_data_folders_once(stderr);
        return false;
    }
    SDL_AudioSpec wanted;
    if (SDL_LoadWAV(path, &wanted, &samples, &sample_bytes) == nullptr) return fail("cannot read", path);
    played_bytes = sample_bytes;  // nothing to play until started
    // Short buffers (20 to 40 ms) so that the sound starts with the game.
    wanted.samples = 64;
    while (wanted.samples < 8192 && wanted.samples * 50 < wanted.freq) wanted.samples *= 2;
    wanted.callback = feed_device;
    wanted.userdata = nullptr;
    SDL_AudioSpec obtained;
    {
        QuietStderr quiet;
        audio_started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (audio_started) device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (!audio_started) return fail("no audio for", path);
    if (device == 0) {
        fail("no audio device for", path);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);  // nothing will play: stop its threads
        audio_started = false;
        return false;
    }
    silence = obtained.silence;
    SDL_PauseAudioDevice(device, 0);
    state = SoundState::ready;
    return true;
}

}  // namespace

void play_start_sound() {
    // A game catching up on its recording passes its new games by in silence.
    if (!tap_sounds()) return;
    if (state == SoundState::failed) return;
    if (state == SoundState::untried && !prepare_sound()) return;
    SDL_LockAudioDevice(device);
    played_bytes = 0;
    SDL_UnlockAudioDevice(device);
}

void release_start_sound() {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    if (samples != nullptr) SDL_FreeWAV(samples);
    samples = nullptr;
    sample_bytes = played_bytes = 0;
    if (audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_started = false;
    state = SoundState::untried;
}

bool start_sound_playable() { return state == SoundState::ready; }

unsigned start_sound_position() {
    if (device == 0) return 0;
    SDL_LockAudioDevice(device);
    const unsigned position = played_bytes;
    SDL_UnlockAudioDevice(device);
    return position;
}
