#include "platform/sdl/network_window.h"

#include <SDL.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/game_frame.h"
#include "platform/game_options.h"
#include "platform/input_state.h"
#include "platform/net/net_session.h"
#include "platform/net/rejoin_rules.h"
#include "platform/continue_game.h"
#include "sim/state_hash.h"
#include "platform/replay/replay.h"
#include "platform/sdl/replay_session.h"
#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/watch_window.h"
#include "platform/sdl/window_events.h"
#include "platform/seam.h"
#include "render/frame.h"
#include "render/gl_scaled_frame.h"

namespace {

// Late orders are waited for quietly this long before the window says so.
constexpr int64_t QUIET_WAIT_MS = 500;
// A still frame is drawn again at most this often while waiting.
constexpr int64_t STILL_FRAME_MS = 100;
// How long the news of a player who left stays on the screen.
constexpr int64_t NEWS_MS = 6000;

enum class Phase : uint8_t { off, host_waiting, playing, watching };

struct WindowNetwork {
    Phase phase;
    bool host;
    unsigned port;
    int64_t waiting_since_ms;    // 0: not waiting
    int64_t last_still_ms;
    int64_t news_until_ms;       // the other player's leaving is shown until then
    bool told_left;
    bool waiting_shown;          // the waiting line is on the screen
    bool meeting;                // the host registered with a meeting server
    bool escape_taken;           // ESC stopped the wait for a guest: it quits only once let go
};

WindowNetwork net = {};

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The game as it stands, shown again with the notice, now and then.
void show_still(const char* line1, const char* line2) {
    set_frame_notice(line1, line2);
    const int64_t now = now_ms();
    if (now - net.last_still_ms < STILL_FRAME_MS) return;
    net.last_still_ms = now;
    if (!window_active) return;
    draw_still_frame();
    if (frame_enlarged) show_scaled_frame(frame_placement);
    SDL_GL_SwapWindow(main_window);
}

void begin_game() {
    // The levels: the host's own, which the guest took from its welcome.
    ReplaySession recorded = session_at_current_levels(net.host ? REPLAY_NETWORK_HOST : REPLAY_NETWORK_GUEST,
                                                       uint8_t(net.host ? 0 : 1), uint8_t(net_input_delay()));
    // The way back into this game after a drop, and the secret that proves it.
    recorded.way_back = net_way_back();
    start_network_recording(recorded);
    net_begin_game();
    set_frame_notice(nullptr, nullptr);
    set_frame_banner(nullptr);
    // Met through a server: how the two connected, for a few seconds.
    if (net_connection_text()[0] != '\0') {
        set_frame_notice(net_connection_text(), nullptr);
        net.news_until_ms = now_ms() + NEWS_MS;
    }
    net.phase = Phase::playing;
}

bool host_waits() {
    if (net_host_wait(calendar_seconds(), 10) == NetWait::started) {
        begin_game();
        return false;
    }
    char line[96];
    if (net.meeting && net_invite_code() != nullptr && !net_invite_code_expired()) {
        // The code, large, and already on the clipboard.
        set_frame_banner(net_invite_code());
        show_still("Give the other player this invite code (it is on the clipboard).", "ESC quits.");
        return false;
    }
    set_frame_banner(nullptr);
    if (net.meeting) {
        std::snprintf(line, sizeof line, "The invite code has expired; waiting on port %u.", net.port);
    } else {
        std::snprintf(line, sizeof line, "Waiting for another player on port %u.", net.port);
    }
    show_still(line, "ESC quits.");
    return false;
}

// The news of the other side, while it is fresh.
void show_news() {
    const NetStatus status = net_status();
    if (status.other_left && !net.told_left) {
        net.told_left = true;
        net.news_until_ms = now_ms() + NEWS_MS;
        set_frame_notice("The other player left.",
                         net.host ? "The computer plays empire 1 again." : "Empire 0 stands idle.");
    }
    if (net.news_until_ms != 0 && now_ms() > net.news_until_ms) {
        net.news_until_ms = 0;
        set_frame_notice(nullptr, nullptr);
    }
}

// While coming back dials the host (up to some seconds): the window keeps
// answering, shows where it stands, and a close request or ESC gives up.
bool serve_window_while_dialling() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handle_window_event(event);
        const char* why = quit_requested ? "the window was closed" : key_down[VK_ESCAPE] ? "ESC was pressed" : nullptr;
        if (why != nullptr) {
            std::fprintf(stderr, "keldmark: gave up coming back into the game: %s\n", why);
            return false;
        }
    }
    const int64_t now = now_ms();
    if (now - net.last_still_ms < STILL_FRAME_MS || !window_active) return true;
    net.last_still_ms = now;
    draw_progress_frame("Coming back into the game... ESC gives up.", 1, 1);
    if (frame_enlarged) show_scaled_frame(frame_placement);
    SDL_GL_SwapWindow(main_window);
    return true;
}

// The host's recording caught up: it waits on its port for its guest, as
// a host whose guest dropped; or, when it cannot, goes on alone, the
// computer commanding empire 1.
bool host_comes_back(const ReplaySession& recorded, uint32_t held, int64_t first_seed) {
    if (!net_host_come_back(recorded, held, first_seed, "keldmark")) {
        net_close();
        set_order_exchange(nullptr);
        std::fprintf(stderr, "keldmark: playing on alone after frame %" PRIu32 "; the computer plays empire 1\n",
                     held);
        return true;
    }
    net = WindowNetwork{};
    net.host = true;
    net.phase = Phase::playing;
    set_frame_notice(nullptr, nullptr);
    return true;
}

}  // namespace

bool come_back_in_window() {
    ReplaySession recorded;
    uint32_t held = 0;
    int64_t first_seed = 0;
    if (!coming_back_into_game(&recorded, &held, &first_seed)) return true;
    if (recorded.kind == REPLAY_NETWORK_HOST) return host_comes_back(recorded, held, first_seed);
    const ReplayWayBack& way = recorded.way_back;
    uint32_t join = 0;
    uint64_t join_hash = 0;
    net_set_dial_hook(serve_window_while_dialling);
    const bool back = net_come_back(way, held, "keldmark", &join, &join_hash);
    net_set_dial_hook(nullptr);
    if (!back) {
        net_close();
        return false;
    }
    // The frames missed, without drawing, then the hashes where both meet.
    play_missed_frames_after(held);
    for (uint32_t frame = held; frame < join;) {
        replay_begin_frame();
        if (run_unseen_pass()) ++frame;
    }
    set_order_exchange(nullptr);
    if (game_state_hash() != join_hash) {
        std::fprintf(stderr, "keldmark: came back out of step: at frame %" PRIu32 " the state hash is 0x%016" PRIx64
                     " here, 0x%016" PRIx64 " there\n", join, game_state_hash(), join_hash);
        net_close();
        return false;
    }
    std::fprintf(stderr, "keldmark: came back into the game at frame %" PRIu32 " (%" PRIu32 " frames missed)\n",
                 join, join - held);
    net_resume_game(join);
    net = WindowNetwork{};
    net.host = false;
    net.phase = Phase::playing;
    set_frame_notice(nullptr, nullptr);
    return true;
}

bool start_window_network(const GameOptions& options) {
    net = WindowNetwork{};
    if (options.network.watch) {
        start_watch_window();
        net.phase = Phase::watching;
        return true;
    }
    if (!options.network.host && !options.network.join) return true;
    net.host = options.network.host;
    net.port = options.network.port;
    if (net.host) {
        PlayerName name;
        own_player_name(options.name, name);
        net_host_name(name.text);
        const NetworkChoice& choice = options.network;
        net.meeting = choice.meet_server[0] != '\0';
        net_set_rejoin_wait(choice.rejoin_wait);
        // Met through a server, the default port may be taken by another game.
        const bool opened = net.meeting && !choice.port_given ? net_host_open_or_any(choice.port, "keldmark")
                                                               : net_host_open(choice.port, "keldmark");
        if (!opened) return false;
        if (net.meeting && !net_host_meet(choice.meet_server, choice.meet_port)) return false;
        if (net.meeting) SDL_SetClipboardText(net_invite_code());
        net.port = net_host_port();
        std::fprintf(stderr, "keldmark: waiting for another player on port %u\n", net.port);
        net.phase = Phase::host_waiting;
        return true;
    }
    net_guest_ready();
    begin_game();
    return true;
}

bool window_network_on() { return net.phase != Phase::off; }

bool network_took_escape() {
    if (!net.escape_taken) return false;
    if (key_down[VK_ESCAPE]) return true;
    net.escape_taken = false;
    return false;
}

bool network_frame_may_run() {
    // The ESC that stopped the wait is let go: the next one quits. (The
    // main loop asks network_took_escape only while the key is down.)
    if (net.escape_taken && !key_down[VK_ESCAPE]) net.escape_taken = false;
    if (net.phase == Phase::host_waiting) return host_waits();
    if (net.phase == Phase::watching) return watch_frame_may_run();
    if (next_frame_ready()) {
        // Only the waiting line goes: news shown meanwhile (how the two
        // connected) stays its time.
        if (net.waiting_shown && !net.told_left) set_frame_notice(nullptr, nullptr);
        net.waiting_since_ms = 0;
        net.waiting_shown = false;
        show_news();
        return true;
    }
    const NetStatus status = net_status();
    if (status.out_of_step) {
        char line[96];
        char why[224];
        std::snprintf(line, sizeof line, "Out of step with the other player at frame %" PRIu32 ".",
                      status.desync_frame);
        // Once the other side's state came: the first field that differs,
        // and where the report is (its name only; stderr has the path).
        if (status.desync_named) {
            const char* name = status.desync_report;
            if (name != nullptr && std::strrchr(name, '/') != nullptr) name = std::strrchr(name, '/') + 1;
            std::snprintf(line, sizeof line, "%s", status.desync_line);
            std::snprintf(why, sizeof why, "Out of step; report %s. ESC quits.",
                          name != nullptr ? name : "not written (see the terminal)");
        } else {
            std::snprintf(why, sizeof why, "The game has stopped. ESC quits.");
        }
        show_still(line, why);
        net_service(20);
        return false;
    }
    // The other side's connection dropped: the game pauses while the guest
    // may come back (the host waits, the guest dials the host again); ESC
    // stops waiting (and only that: the key then does not quit).
    if (status.waiting_return) {
        if (key_down[VK_ESCAPE]) {
            net.escape_taken = true;
            net_stop_waiting();
            net_service(0);
            return false;
        }
        const RejoinWaitLines lines = status.redialing ? rejoin_redial_lines(status.return_seconds_left)
                                                       : rejoin_wait_lines(status.return_seconds_left);
        show_still(lines.first, lines.second);
        net.waiting_shown = true;
        // A guest met through a meeting server asks it again for a few
        // seconds at a time: the window answers meanwhile, and ESC there
        // stops the waiting (and does not quit either).
        net_set_dial_hook(serve_window_while_dialling);
        net_service(2);
        net_set_dial_hook(nullptr);
        if (key_down[VK_ESCAPE]) net.escape_taken = true;
        return false;
    }
    const int64_t now = now_ms();
    if (net.waiting_since_ms == 0) net.waiting_since_ms = now;
    if (now - net.waiting_since_ms >= QUIET_WAIT_MS) {
        show_still("Waiting for the other player...", "ESC quits.");
        net.waiting_shown = true;
    }
    net_service(2);
    return false;
}

int end_window_network() {
    if (net.phase == Phase::off) return 0;
    if (net.phase == Phase::watching) {
        net.phase = Phase::off;
        return end_watch_window();
    }
    const bool out_of_step = net_status().out_of_step;
    net_close();
    net.phase = Phase::off;
    return out_of_step ? 1 : 0;
}
