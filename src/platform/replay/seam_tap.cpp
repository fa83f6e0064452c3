#include "platform/replay/seam_tap.h"

#include "platform/replay/replay.h"
#include "platform/replay/replay_parts.h"

bool tap_key_held(int virtual_key, bool live_answer) {
    if (replay_playing()) return player_key_answer(virtual_key);
    if (replay_recording()) recorder_note_key(virtual_key, live_answer);
    return live_answer;
}

int64_t tap_calendar_seconds(int64_t live_seconds) {
    if (replay_playing()) return player_seed(live_seconds);
    if (replay_recording()) recorder_note_seed(live_seconds);
    return live_seconds;
}

void tap_frame_orders(FrameOrders& orders) {
    if (replay_playing()) player_frame_orders(orders);
    else if (replay_recording()) recorder_note_orders(orders);
}

bool tap_sleeps() { return !(replay_playing() && replay_fast()); }

bool tap_window_moves() { return !replay_playing(); }

bool replay_begin_frame() {
    if (replay_playing()) return player_begin_frame();
    if (replay_recording()) recorder_begin_frame();
    return true;
}
