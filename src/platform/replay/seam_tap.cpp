#include "platform/replay/seam_tap.h"

#include "platform/replay/replay.h"
#include "platform/replay/replay_parts.h"

// While a replay plays its answers replace the live ones; whatever is
// answered is recorded, so that a game continued from a recording (or taken
// over from a replay) is recorded whole, old part and new.

bool tap_key_held(int virtual_key, bool live_answer) {
    const bool answer = replay_playing() ? player_key_answer(virtual_key) : live_answer;
    if (replay_recording()) recorder_note_key(virtual_key, answer);
    return answer;
}

int64_t tap_calendar_seconds(int64_t live_seconds) {
    const int64_t seconds = replay_playing() ? player_seed(live_seconds) : live_seconds;
    if (replay_recording()) recorder_note_seed(seconds);
    return seconds;
}

void tap_frame_orders(FrameOrders& orders) {
    if (replay_playing()) player_frame_orders(orders);
    if (replay_recording()) recorder_note_orders(orders);
}

namespace {
bool catching_up = false;
}  // namespace

void tap_catching_up(bool on) { catching_up = on; }

bool tap_sleeps() { return !catching_up && !(replay_playing() && replay_fast()); }

bool tap_window_moves() { return !replay_playing(); }

bool tap_sounds() { return !catching_up && !(replay_playing() && replay_fast()); }

bool replay_begin_frame() {
    // The player sets the input flags first; the recorder takes them.
    const bool more = replay_playing() ? player_begin_frame() : true;
    if (more && replay_recording()) recorder_begin_frame();
    return more;
}

bool replay_frame_runs_rules() { return player_frame_rules_run(); }
