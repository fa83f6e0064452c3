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
#include "platform/continue_game.h"
#include "platform/game_frame.h"
#include "platform/game_options.h"
#include "platform/input_state.h"
#include "platform/local_input.h"
#include "platform/net/order_history.h"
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
bool continuing = false;
// --continue of a guest's network game cut short: it comes back into the
// game, its recorded frames kept as the order history the host's fills up.
bool coming_back = false;
uint32_t frames_held = 0;
ReplaySession session_kept;
int64_t first_seed_kept = 0;
char replay_path[4096];
// Where this run records (when it does): a file named, or a new one in the
// replays folder. A network game's recording waits for the game to start; a
// replay shown is recorded into a file of no name, kept if it is taken over.
bool recording_wanted = false;
bool recording_deferred = false;
bool record_in_replays_folder = false;
char record_path[4096];
int64_t record_start_time = 0;

// Picks the file a new recording goes into; false (after one line on
// stderr) when there is none.
bool choose_record_file() {
    if (!record_in_replays_folder) return true;
    char error[256];
    if (default_replay_path(static_cast<int64_t>(std::time(nullptr)), record_path, sizeof record_path, error,
                            sizeof error))
        return true;
    std::fprintf(stderr, "keldmark: cannot record the replay: %s; the game goes on without recording\n", error);
    return false;
}

// The session of a game played alone, at the levels it is set to.
void start_recording(const ReplaySession& session = session_at_current_levels()) {
    if (recording_wanted && choose_record_file())
        start_replay_recording(record_path, record_in_replays_folder, record_start_time, "keldmark", session);
}

// --continue [FILE]: the game to continue, loaded and checked.
bool load_game_to_continue(const OptionText& file) {
    char error[1024];
    if (file.text[0] != '\0') {
        std::snprintf(replay_path, sizeof replay_path, "%s", file.text);
    } else if (!newest_game_to_continue(replay_path, sizeof replay_path, error, sizeof error)) {
        std::fprintf(stderr, "keldmark: nothing to continue: %s\n", error);
        return false;
    }
    if (!load_replay_file(replay_path, error, sizeof error)) {
        std::fprintf(stderr, "keldmark: cannot continue %s: %s\n", replay_path, error);
        return false;
    }
    const ReplaySession& recorded = replay_status().session;
    if (recorded.kind == REPLAY_NETWORK_GUEST && recorded.way_back.kind != REPLAY_WAY_BACK_NONE) {
        if (const char* why = why_not_coming_back()) {
            std::fprintf(stderr, "keldmark: cannot continue %s: %s\n", replay_path, why);
            stop_replay_playing();
            return false;
        }
        coming_back = true;
        session_kept = recorded;
        return true;
    }
    if (const char* why = why_not_continuable()) {
        std::fprintf(stderr, "keldmark: cannot continue %s: %s\n", replay_path, why);
        stop_replay_playing();
        return false;
    }
    // A host's game cut short is taken back where its guest reaches it
    // again: on its port, or through the same meeting server.
    if (recorded.kind == REPLAY_NETWORK_HOST && !replay_status().finished_file &&
        recorded.way_back.kind != REPLAY_WAY_BACK_NONE) {
        coming_back = true;
        session_kept = recorded;
    }
    return true;
}

// The recording played to its end as catch_up_replay does, each frame's
// orders kept as the network game keeps them.
bool catch_up_keeping_orders(bool (*progress)(uint32_t played, uint32_t total)) {
    constexpr uint32_t PROGRESS_EVERY = 4096;
    order_history_reset();
    frames_held = 0;
    set_replay_fast(true);
    uint32_t passes = 0;
    while (replay_matches() && replay_begin_frame()) {
        if (run_unseen_pass()) order_history_add(++frames_held, last_frame_orders());
        if (progress != nullptr && ++passes % PROGRESS_EVERY == 0 &&
            !progress(replay_status().frames_played, replay_status().frames))
            return false;
    }
    return replay_matches();
}

// Enter while a replay is shown: the person plays on from this frame, and
// what was recorded while it played is kept as a new run. False, with the
// reason as the frame's notice, when this replay cannot be taken over.
bool take_over_replay() {
    if (const char* why = why_not_continuable()) {
        set_frame_notice("This replay cannot be taken over:", why);
        return false;
    }
    if (replay_recording() && choose_record_file() && keep_replay_recording(record_path, record_in_replays_folder))
        std::fprintf(stderr, "keldmark: took over %s after %" PRIu32 " frames, recording into %s\n", replay_path,
                     replay_status().frames_played, record_path);
    play_on_live();
    set_frame_notice(nullptr, nullptr);
    set_frame_corner_line(nullptr);
    showing = false;
    return true;
}

// What the keys do, in the corner while the replay plays and on the end
// line after it.
constexpr const char* END_KEYS = "Enter plays on, Tab summary, ESC quits";

void show_replay_keys() {
    set_frame_corner_line(replay_fast() ? "Replay (fast)  F normal  Enter play on  ESC quit"
                                        : "Replay  F fast  Enter play on  ESC quit");
}

enum class ViewerStep : uint8_t { watch, quit, take_over };

// The viewer's own input: Escape, F, Enter, Tab once the replay has ended,
// and the window's close. The game's flags are left alone (each frame sets
// them from the replay).
ViewerStep take_viewer_event(const SDL_Event& event) {
    if (event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT) {
        handle_window_event(event);
        return quit_requested ? ViewerStep::quit : ViewerStep::watch;
    }
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) return ViewerStep::watch;
    switch (event.key.keysym.sym) {
        case SDLK_ESCAPE: return ViewerStep::quit;
        case SDLK_f:
            set_replay_fast(!replay_fast());
            if (!replay_status().ended) show_replay_keys();
            return ViewerStep::watch;
        case SDLK_TAB:
            if (replay_status().ended) flip_summary();
            return ViewerStep::watch;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return ViewerStep::take_over;
        default: return ViewerStep::watch;
    }
}

void describe_end(char* line1, size_t size1, char* line2, size_t size2) {
    const ReplayStatus& s = replay_status();
    if (replay_matches()) {
        std::snprintf(line1, size1, "Replay ended after %" PRIu32 " frames.", s.frames_played);
        std::snprintf(line2, size2, "All %" PRIu32 " state hashes matched. %s", s.hashes_checked, END_KEYS);
        return;
    }
    const int64_t frame = s.first_mismatch >= 0 && (s.first_misfit < 0 || s.first_mismatch < s.first_misfit)
                              ? s.first_mismatch
                              : s.first_misfit;
    std::snprintf(line1, size1, "Replay ended after %" PRIu32 " frames.", s.frames_played);
    std::snprintf(line2, size2, "Stopped matching at frame %" PRId64 ". %s", frame, END_KEYS);
}

}  // namespace

bool begin_replay_session(const GameOptions& options) {
    recording_wanted = !options.no_record && !options.record.off;
    record_start_time = static_cast<int64_t>(std::time(nullptr));
    record_in_replays_folder = options.record.file.text[0] == '\0';
    if (!record_in_replays_folder) std::snprintf(record_path, sizeof record_path, "%s", options.record.file.text);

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
        // Recorded into a file of no name while it plays, kept if taken over;
        // at the replay's levels, which a game taken over goes on with.
        adopt_replay_levels();
        if (recording_wanted)
            start_replay_recording(nullptr, false, record_start_time, "keldmark", session_at_current_levels());
        start_replay_playing();
        showing = true;
        return true;
    }
    if (options.continue_game.on) {
        if (!load_game_to_continue(options.continue_game.file)) return false;
        // A continued game goes on at the levels it was recorded at.
        adopt_replay_levels();
        // Coming back, the new file is the guest's side of the whole game.
        if (coming_back) start_recording(replay_status().session);
        else start_recording();
        start_replay_playing();
        continuing = true;
        return true;
    }
    if (options.network.host || options.network.join || options.network.watch) {
        recording_deferred = true;
        return true;
    }
    start_recording();
    return true;
}

void start_network_recording(const ReplaySession& session) {
    if (!recording_deferred) return;
    recording_deferred = false;
    start_recording(session);
}

bool showing_replay() { return showing; }

bool show_replay_in_window(FramePacing& pacing, const PacerClock& clock) {
    // Fast playback shows a frame at most once in this many nanoseconds.
    constexpr int64_t FAST_PRESENT_NS = 1000000000 / 60;
    int64_t last_present = clock.now_ns();
    bool ended = false;
    char line1[96];
    char line2[96];
    show_replay_keys();
    for (;;) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            switch (take_viewer_event(event)) {
                case ViewerStep::quit: return false;
                case ViewerStep::take_over:
                    if (take_over_replay()) return true;
                    break;
                case ViewerStep::watch: break;
            }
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
            set_frame_corner_line("Replay");
            std::fprintf(stderr, "keldmark: replay %s: %s %s\n", replay_path, line1, line2);
            continue;
        }
        // The recorded pass of the main loop, as the loop ran it.
        const bool drawing = window_active;
        if (frame_runs_now()) {
            if (drawing) run_frame();
            else run_unseen_frame();
        }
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

bool continuing_game() { return continuing; }

bool coming_back_into_game(ReplaySession* recorded, uint32_t* frames, int64_t* first_seed) {
    if (!coming_back) return false;
    *recorded = session_kept;
    *first_seed = first_seed_kept;
    *frames = frames_held;
    return true;
}

bool catch_up_in_window(bool (*progress)(uint32_t played, uint32_t total)) {
    continuing = false;
    const bool caught_up = coming_back ? catch_up_keeping_orders(progress) : catch_up_replay(progress);
    if (!caught_up) {
        if (!replay_matches())
            std::fprintf(stderr, "keldmark: cannot continue %s: this game does not play it the same way\n",
                         replay_path);
        stop_replay_playing();
        return false;
    }
    std::fprintf(stderr, "keldmark: continued %s after %" PRIu32 " frames\n", replay_path,
                 replay_status().frames_played);
    first_seed_kept = replay_status().first_seed;
    play_on_live();
    return true;
}

void end_replay_session() {
    // A replay shown and not taken over leaves nothing behind.
    if (showing) {
        stop_replay_playing();
        return;
    }
    finish_replay_recording(nullptr);
}
