// Program entry and the main loop: one event per pass, and a frame on every
// pass that finds no event waiting.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "assets/data_files.h"
#include "platform/game_options.h"
#include "platform/input_state.h"
#include "platform/camera_keys.h"
#include "platform/sdl/frame_pacing.h"
#include "platform/sdl/replay_session.h"
#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/window_events.h"
#include "platform/window.h"
#include "render/frame.h"
#include "replay/replay.h"
#include "world/world.h"

namespace {

// Pictures and sound are also looked for beside the executable.
void remember_executable_folder() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) return;
    static char folder[4096];
    std::snprintf(folder, sizeof folder, "%s", base);
    SDL_free(base);
    const size_t length = std::strlen(folder);
    if (length > 1 && folder[length - 1] == '/') folder[length - 1] = '\0';
    set_executable_folder(folder);
}

int display_refresh_hz() {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(main_window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

double milliseconds_between(Uint64 from, Uint64 to) {
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

int program_main() {
    remember_executable_folder();
    if (!open_main_window("KELDMARK", screen_width, screen_height, 16)) {
        // The window layer has told the user why.
        end_replay_session();
        return 1;
    }

    FramePacing pacing;
    start_frame_pacing(pacing, vsync_accepted, display_refresh_hz());
    Uint64 last_present = SDL_GetPerformanceCounter();

    bool done = showing_replay();
    if (done) show_replay_in_window();
    while (!done) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            handle_window_event(event);
            if (quit_requested) done = true;
            continue;
        }
        replay_begin_frame();  // records this pass's input
        const bool drawing = window_active;
        if ((drawing && !run_frame()) || key_down[VK_ESCAPE]) {
            done = true;
            continue;
        }
        const int wait_ms =
            wait_before_present(pacing, milliseconds_between(last_present, SDL_GetPerformanceCounter()));
        if (wait_ms > 0) SDL_Delay(static_cast<Uint32>(wait_ms));
        SDL_GL_SwapWindow(main_window);
        const Uint64 now = SDL_GetPerformanceCounter();
        note_present_interval(pacing, milliseconds_between(last_present, now), drawing);
        last_present = now;
        apply_camera_keys();
    }

    end_replay_session();
    close_main_window();
    return 0;
}

int main(int argc, char** argv) {
    GameOptions options;
    switch (read_game_command_line(argc, argv, options, stdout)) {
        case GameStart::play: break;
        case GameStart::usage_error: return 2;
        case GameStart::help_shown:
        case GameStart::version_shown: return 0;
    }
    if (!begin_replay_session(options)) return 1;
    SDL_SetMainReady();
    return program_main();
}
