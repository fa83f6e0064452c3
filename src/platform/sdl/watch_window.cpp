/*
 * Drives a watcher's game from frames that arrive from the host. start_watch_window starts the
 * watched recording and the network game. Before each frame the loop calls watch_frame_may_run,
 * which services the connection and decides whether a frame may run: when far behind it runs
 * frames unseen in short passes and shows a progress bar, and otherwise it waits, showing a still
 * notice after a quiet spell or once the game is over. File-scope timers and flags carry this
 * state from one call to the next. end_watch_window closes the connection and turns the host's
 * letting go into the exit status.
 */
#include "platform/sdl/watch_window.h"

#include <SDL.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/net/net_watch.h"
#include "platform/replay/replay.h"
#include "platform/replay/seam_tap.h"
#include "platform/sdl/replay_session.h"
#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/window_events.h"
#include "render/frame.h"
#include "render/gl_scaled_frame.h"

namespace {

// Further behind than this, frames run unseen behind the progress bar.
constexpr uint32_t CATCH_UP_FROM_FRAMES = 120;
// A pass of catching up runs frames for at most this long, so the window
// stays responsive.
constexpr int64_t CATCH_UP_PASS_MS = 50;
// Waiting must last this long before the waiting notice is drawn, and still frames are redrawn at
// most once per STILL_FRAME_MS.
constexpr int64_t QUIET_WAIT_MS = 500;
constexpr int64_t STILL_FRAME_MS = 100;

// A waiting_since_ms of 0 means no wait is under way.
int64_t last_still_ms = 0;
int64_t waiting_since_ms = 0;
bool said_end = false;
bool caught_up = false;     // said once
int64_t opened_ms = 0;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void present() {
    if (frame_enlarged) show_scaled_frame(frame_placement);
    SDL_GL_SwapWindow(main_window);
}

void show_still(const char* line1, const char* line2) {
    set_frame_notice(line1, line2);
    const int64_t now = now_ms();
    // The notice is set even when the redraw is skipped, so the next drawn frame carries it; a
    // minimized window draws nothing.
    if (now - last_still_ms < STILL_FRAME_MS || !window_active) return;
    last_still_ms = now;
    draw_still_frame();
    present();
}

// For example, with 300 frames received, next frame 150 is far behind (300 >= 270), and so is 180;
// at 181 catching up stops, up to 120 frames short.
bool far_behind() { return net_watch_frames_received() >= net_watch_next_frame() + CATCH_UP_FROM_FRAMES; }

// Runs frames unseen for a moment, then shows how far it got.
void catch_up_a_while() {
    const int64_t until = now_ms() + CATCH_UP_PASS_MS;
    tap_catching_up(true);
    while (far_behind() && now_ms() < until) {
        replay_begin_frame();
        run_unseen_frame();
        net_watch_service(0);
    }
    tap_catching_up(false);
    // Taken as the frames run so far, one below the next frame's number.
    const uint32_t done = net_watch_next_frame() - 1;
    const uint32_t total = net_watch_frames_received();
    char line[96];
    std::snprintf(line, sizeof line, "Catching up with the game: frame %" PRIu32 " of %" PRIu32, done, total);
    if (!window_active) return;
    draw_progress_frame(line, done, total);
    present();
}

}  // namespace

void start_watch_window() {
    const ReplaySession session = session_at_current_levels(REPLAY_WATCHED, 0, uint8_t(net_watch_input_delay()));
    start_network_recording(session);
    net_watch_begin_game();
    set_frame_notice(nullptr, nullptr);
    set_frame_banner(nullptr);
    opened_ms = now_ms();
}

bool watch_frame_may_run() {
    net_watch_service(0);
    if (far_behind()) {
        catch_up_a_while();
        return false;
    }
    // Reported once, the first time the watcher is past frame 1 and not far behind.
    if (!caught_up && net_watch_next_frame() > 1) {
        caught_up = true;
        std::fprintf(stderr, "keldmark: with the game at frame %" PRIu32 " (%.1f s after the window opened)\n",
                     net_watch_next_frame() - 1, double(now_ms() - opened_ms) / 1000.0);
    }
    if (next_frame_ready()) {
        // Only a wait that was under way had put up a notice to clear.
        if (waiting_since_ms != 0) set_frame_notice(nullptr, nullptr);
        waiting_since_ms = 0;
        return true;
    }
    if (net_watch_over()) {
        if (!said_end) {
            said_end = true;
            std::fprintf(stderr, "keldmark: %s\n", net_watch_end_text());
        }
        show_still(net_watch_end_text(), "ESC quits.");
        // Keeps the loop from spinning while nothing more can come.
        SDL_Delay(10);
        return false;
    }
    const int64_t now = now_ms();
    if (waiting_since_ms == 0) waiting_since_ms = now;
    if (now - waiting_since_ms >= QUIET_WAIT_MS) show_still("Waiting for the host's next frames...", "ESC quits.");
    net_watch_service(2);
    return false;
}

int end_watch_window() {
    const bool let_go = net_watch_let_go();
    net_watch_close();
    return let_go ? 1 : 0;
}
