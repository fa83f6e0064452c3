#include "platform/sdl/replay_session.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "overlay/gl_overlay_transfer.h"
#include "overlay/hud.h"
#include "overlay/text.h"
#include "platform/camera_keys.h"
#include "platform/command_line.h"
#include "platform/game_frame.h"
#include "platform/game_options.h"
#include "platform/input_state.h"
#include "platform/local_input.h"
#include "platform/sdl/frame_pacing.h"
#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/window_events.h"
#include "render/frame.h"
#include "render/frame_steps.h"
#include "render/gl_scaled_frame.h"
#include "platform/replay/replay.h"
#include "sim/frame_rules.h"
#include "world/world.h"

namespace {

bool showing = false;
char replay_path[4096];
// The recording of a network game waits for the game to start.
bool recording_deferred = false;
bool record_exclusive = false;
char record_path[4096];
int64_t record_start_time = 0;

// The viewer's own input: Escape, F, Tab once the replay has ended, and the
// window's close. The game's flags are left alone (each frame sets them
// from the replay).
void take_viewer_event(const SDL_Event& event, bool* done) {
    if (event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT) {
        handle_window_event(event);
        if (quit_requested) *done = true;
        return;
    }
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return;
    if (event.key.keysym.sym == SDLK_ESCAPE) *done = true;
    if (event.key.keysym.sym == SDLK_f) set_replay_fast(!replay_fast());
    if (event.key.keysym.sym == SDLK_TAB && replay_status().ended) flip_summary();
}

void describe_end(char* line1, size_t size1, char* line2, size_t size2) {
    const ReplayStatus& s = replay_status();
    if (replay_matches()) {
        std::snprintf(line1, size1, "Replay ended after %" PRIu32 " frames.", s.frames_played);
        std::snprintf(line2, size2, "All %" PRIu32 " state hashes matched. ESC quits, Tab shows the summary.",
                      s.hashes_checked);
        return;
    }
    const int64_t frame = s.first_mismatch >= 0 && (s.first_misfit < 0 || s.first_mismatch < s.first_misfit)
                              ? s.first_mismatch
                              : s.first_misfit;
    std::snprintf(line1, size1, "Replay ended after %" PRIu32 " frames.", s.frames_played);
    std::snprintf(line2, size2, "It stopped matching at frame %" PRId64 ". ESC quits, Tab shows the summary.", frame);
}

}  // namespace

bool begin_replay_session(const GameOptions& options) {
    if (options.replay.text[0] != '\0') {
        char error[256];
        if (!load_replay_file(options.replay.text, error, sizeof error)) {
            std::fprintf(stderr, "keldmark: cannot play the replay %s: %s\n", options.replay.text, error);
            return false;
        }
        std::snprintf(replay_path, sizeof replay_path, "%s", options.replay.text);
        if (std::strcmp(replay_status().game_version, keldmark_version()) != 0)
            std::fprintf(stderr, "keldmark: note: %s was recorded by keldmark %s, this is %s\n", replay_path,
                         replay_status().game_version, keldmark_version());
        start_replay_playing();
        showing = true;
        return true;
    }
    if (options.no_record || options.record.off) return true;
    record_start_time = static_cast<int64_t>(std::time(nullptr));
    if (options.record.file.text[0] != '\0') {
        std::snprintf(record_path, sizeof record_path, "%s", options.record.file.text);
    } else {
        char error[256];
        if (!default_replay_path(record_start_time, record_path, sizeof record_path, error, sizeof error)) {
            std::fprintf(stderr, "keldmark: cannot record the replay: %s; the game goes on without recording\n",
                         error);
            return true;
        }
        record_exclusive = true;
    }
    if (options.network.host || options.network.join) {
        recording_deferred = true;
        return true;
    }
    start_replay_recording(record_path, record_exclusive, record_start_time, "keldmark");
    return true;
}

void start_network_recording(const ReplaySession& session) {
    if (!recording_deferred) return;
    recording_deferred = false;
    start_replay_recording(record_path, record_exclusive, record_start_time, "keldmark", session);
}

bool showing_replay() { return showing; }

void show_replay_in_window(FramePacing& pacing, const PacerClock& clock) {
    // Fast playback shows a frame at most once in this many nanoseconds.
    constexpr int64_t FAST_PRESENT_NS = 1000000000 / 60;
    int64_t last_present = clock.now_ns();
    bool done = false;
    bool ended = false;
    char line1[96];
    char line2[96];
    while (!done) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            take_viewer_event(event, &done);
            continue;
        }
        if (ended) {
            draw_still_frame();
            if (frame_enlarged) show_scaled_frame(frame_placement);
            SDL_GL_SwapWindow(main_window);
            SDL_Delay(50);
            continue;
        }
        if (!replay_begin_frame()) {
            ended = true;
            describe_end(line1, sizeof line1, line2, sizeof line2);
            set_frame_notice(line1, line2);
            std::fprintf(stderr, "keldmark: replay %s: %s %s\n", replay_path, line1, line2);
            continue;
        }
        // The recorded pass of the main loop, as the loop ran it.
        const bool drawing = window_active;
        if (drawing) run_frame();
        else if (frames_run_while_minimised()) run_unseen_frame();
        if (!replay_fast()) wait_for_frame_deadline(pacing, clock);
        const int64_t now = clock.now_ns();
        if (!replay_fast() || now - last_present >= FAST_PRESENT_NS) {
            if (frame_enlarged) show_scaled_frame(frame_placement);
            SDL_GL_SwapWindow(main_window);
            note_present(pacing, clock.now_ns(), drawing);
            last_present = now;
        }
        if (key_down[VK_ESCAPE] == 0) apply_camera_keys();
    }
}

void end_replay_session() {
    if (showing) {
        stop_replay_playing();
        return;
    }
    finish_replay_recording(nullptr);
}
