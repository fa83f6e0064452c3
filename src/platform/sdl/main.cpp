// Program entry and the main loop: one event per pass, and a frame on every
// pass that finds no event waiting.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "assets/data_files.h"
#include "platform/game_options.h"
#include "platform/board_map_input.h"
#include "platform/input_state.h"
#include "platform/camera_keys.h"
#include "platform/game_frame.h"
#include "platform/net/lan_find.h"
#include "platform/net/net_session.h"
#include "platform/sdl/frame_pacing.h"
#include "platform/sdl/network_window.h"
#include "platform/net/net_watch.h"
#include "platform/sdl/replay_session.h"
#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/window_events.h"
#include "platform/settings_file.h"
#include "platform/window.h"
#include "render/frame.h"
#include "render/gl_scaled_frame.h"
#include "platform/replay/replay.h"
#include "summary/empire_colours.h"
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

// While a continued game catches up on its recording: after half a second
// the window shows how far it is, and stays responsive to its close button.
int64_t catch_up_started_ns = 0;

bool show_catching_up(uint32_t played, uint32_t total) {
    constexpr int64_t QUIET_NS = 500000000;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) return false;
        if (event.type == SDL_WINDOWEVENT) handle_window_event(event);
    }
    if (steady_pacer_clock.now_ns() - catch_up_started_ns < QUIET_NS) return true;
    char line[96];
    std::snprintf(line, sizeof line, "Catching up with the recorded game: frame %u of %u", played, total);
    draw_progress_frame(line, played, total);
    if (frame_enlarged) show_scaled_frame(frame_placement);
    SDL_GL_SwapWindow(main_window);
    return true;
}

// The buffer swap waits for the display only where that keeps the rate.
bool use_vsync_for(int fps) {
    if (display_matches_rate(display_refresh_hz(), fps) && SDL_GL_SetSwapInterval(1) == 0) return true;
    SDL_GL_SetSwapInterval(0);
    return false;
}

}  // namespace

// The window's pacer, in one known place (the window tests read its rate
// from the running game's memory).
FramePacing window_pacing;

int program_main(const GameOptions& options) {
    remember_executable_folder();
    use_palette(options.colours);
    // The window starts with the board map shown; N hides it.
    board_map_shown = true;
    choose_window_size(static_cast<int>(options.scale), options.fullscreen);
    if (!open_main_window("KELDMARK", screen_width, screen_height, 16)) {
        // The window layer has told the user why.
        end_replay_session();
        return 1;
    }

    if (!start_window_network(options)) {
        end_replay_session();
        close_main_window();
        return 1;
    }

    const int fps = static_cast<int>(options.fps);
    FramePacing& pacing = window_pacing;
    start_frame_pacing(pacing, fps, use_vsync_for(fps), steady_pacer_clock.now_ns());

    catch_up_started_ns = steady_pacer_clock.now_ns();
    // One coming back dials its host again, after another drop, as long.
    net_set_rejoin_wait(options.network.rejoin_wait);
    if (continuing_game() && (!catch_up_in_window(show_catching_up) || !come_back_in_window())) {
        end_replay_session();
        close_main_window();
        return 1;
    }
    // Enter while a replay is shown hands the game to the person.
    bool done = showing_replay() && !show_replay_in_window(pacing, steady_pacer_clock);
    while (!done) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            handle_window_event(event);
            if (quit_requested) done = true;
            continue;
        }
        // A network game's frame waits for both sides' orders.
        if (window_network_on() && !network_frame_may_run()) {
            if (key_down[VK_ESCAPE] && !network_took_escape()) done = true;
            continue;
        }
        replay_begin_frame();  // records this pass's input
        const bool drawing = window_active;
        if (frame_runs_now()) {
            if (drawing) run_frame();
            else run_unseen_frame();
        }
        if (key_down[VK_ESCAPE] && !(window_network_on() && network_took_escape())) {
            done = true;
            continue;
        }
        if (frame_enlarged) show_scaled_frame(frame_placement);
        wait_for_frame_deadline(pacing, steady_pacer_clock);
        SDL_GL_SwapWindow(main_window);
        note_present(pacing, steady_pacer_clock.now_ns(), drawing);
        apply_camera_keys();
    }

    const int status = end_window_network();
    end_replay_session();
    close_main_window();
    return status;
}

// The settings file first, then the command line over it.
int main(int argc, char** argv) {
    GameOptions options;
    char settings[4096];
    if (settings_file_path(settings, sizeof settings)) read_settings_file(settings, options, stderr);
    switch (read_game_command_line(argc, argv, options, stdout)) {
        case GameStart::play: break;
        case GameStart::usage_error: return 2;
        case GameStart::help_shown:
        case GameStart::version_shown: return 0;
    }
    if (options.network.find) return list_lan_games(options.network.port, "keldmark");
    // The computer's level; a guest takes the host's from the welcome, a
    // replay or a continued game the recorded one.
    computer_level[EMPIRE_COMPUTER] = options.computer;
    // A guest joins before its window opens: a host that does not answer,
    // or refuses, is told on one line; without an address, the one game
    // found on the LAN.
    if (options.network.join) {
        // A guest whose host drops dials it again as long as a host waits.
        net_set_rejoin_wait(options.network.rejoin_wait);
        NetworkChoice& join = options.network;
        if (join.address[0] == '\0' &&
            !find_the_lan_game(join.port, "keldmark", join.address, sizeof join.address, &join.port))
            return 1;
        int64_t seed = 0;
        const NetworkChoice& choice = options.network;
        const bool joined = choice.join_code ? net_join_code(choice.meet_server, choice.meet_port, choice.code,
                                                             "keldmark", &seed)
                                             : net_join(choice.address, choice.port, "keldmark", &seed);
        if (!joined) return 1;
    }
    // A watcher, likewise, is welcomed before its window opens.
    if (options.network.watch) {
        WatchWelcome welcome{};
        const NetworkChoice& choice = options.network;
        const bool watching = choice.watch_code ? net_watch_code(choice.meet_server, choice.meet_port, choice.code,
                                                                 "keldmark", &welcome)
                                                : net_watch(choice.address, choice.port, "keldmark", &welcome);
        if (!watching) return 1;
    }
    if (!begin_replay_session(options)) return 1;
    SDL_SetMainReady();
    return program_main(options);
}
