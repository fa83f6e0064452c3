// Fuzz target of the replay reader: any bytes are checked, loaded and, when
// they load, played through the player to their last frame, with the key
// tests and new games a frame may ask for. The world is allocated once, so
// that the state hashes at the ends of blocks have a game to hash; memory
// stays flat, since every loaded replay is freed again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/input_state.h"
#include "platform/seam.h"
#include "platform/replay/replay.h"
#include "world/world.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "replay reader fault: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

bool make_world() {
    allocate_world();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool world_ready = make_world();
    (void)world_ready;
    char checked_error[256] = "";
    char loaded_error[256] = "";
    const bool checked = check_replay_bytes(data, size, checked_error, sizeof checked_error);
    const bool loaded = load_replay_bytes(data, size, loaded_error, sizeof loaded_error);
    check(checked == loaded, "checking and loading disagree");
    if (!loaded) {
        check(loaded_error[0] != '\0', "a refusal without a reason");
        check(!replay_playing(), "a refused file plays");
        return 0;
    }
    const uint32_t frames = replay_status().frames;
    check(frames > 0 && frames <= size, "more frames than bytes");
    start_replay_playing();
    calendar_seconds();  // the first game's seed
    uint32_t played = 0;
    while (replay_begin_frame()) {
        ++played;
        check(played <= frames, "more frames played than the file holds");
        check(mouse_buttons[MOUSE_LEFT] <= 1 && mouse_buttons[MOUSE_RIGHT] <= 1, "a button beyond 1");
        // A frame's usual key tests, and a new game now and then.
        for (int key : {VK_SPACE, VK_F1, VK_F2, VK_H, VK_SHIFT}) key_held(key);
        if (key_held(VK_F1)) calendar_seconds();
    }
    check(played == frames, "fewer frames played than the file holds");
    check(replay_status().ended, "the end not noted");
    stop_replay_playing();
    return 0;
}
