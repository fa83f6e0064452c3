/*
 * Watches a two-player game from outside: the watcher connects to the game's host over ENet, is
 * sent every frame's orders and runs them itself without giving any of its own. net_watch or
 * net_watch_code resets the shared state in start_watching, makes the ENet host and hands off to
 * watch_host, which sends a watcher's hello and waits for the welcome. net_watch_begin_game then
 * installs watch_exchange, so the game's frame loop pulls each frame through frame_ready,
 * take_frame and frame_done. Incoming NET_FRAMES go into the order history, take_frame reads them
 * back in blocks into the cache, and every hash period frame_done sends the state hash and keeps a
 * copy in sent_hashes. All state lives in file-level variables, so there is one watch at a time,
 * and net_watch_close ends it.
 */
#include "platform/net/net_watch.h"

#include <enet/enet.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/game_frame.h"
#include "platform/net/frame_sender.h"
#include "platform/net/lockstep.h"
#include "platform/net/meet_client.h"
#include "platform/net/net_messages.h"
#include "platform/net/order_history.h"
#include "platform/net/raw_datagrams.h"
#include "platform/replay/seam_tap.h"
#include "sim/computer_levels.h"
#include "sim/state_hash.h"
#include "world/new_game.h"
#include "world/world.h"

namespace {

// CONNECT_LIMIT_MS bounds the wait only until ENet connects. GIVE_UP_MS is then set as the peer's
// timeout, so a host that stays silent for 20 seconds is dropped.
constexpr int64_t CONNECT_LIMIT_MS = 10000;
constexpr enet_uint32 GIVE_UP_MS = 20000;
// Frames read from the history at once.
constexpr int CACHE_FRAMES = 64;

// The one watch in progress; start_watching replaces it with a zeroed one.
struct Watch {
    const char* program;
    ENetHost* host;
    ENetPeer* peer;         // the game's host; nullptr once it is gone
    WatchWelcome welcome;
    // Set to 1 by the welcome; take_frame advances it, so next - 1 is always the last frame run.
    uint32_t next;          // the frame that runs next
    bool host_gone;
    uint32_t end_reason;    // ENet's disconnect data from the host
    bool bad;               // the host sent what no host sends
    // end_text is built by net_watch_end_text and returned to callers. bad_text keeps the first
    // reason given to host_misbehaves, cut short by snprintf if it is too long.
    char end_text[200];
    char bad_text[96];
    // The host's hash of a frame whose hash here differed, sent before it
    // lets this watcher go (frame 0: none came).
    uint32_t parted_frame;
    uint64_t parted_hash;
    bool met;               // found through a meeting server: raw datagrams on the socket
};

// The hashes this side sent lately, by (frame / period) % SENT_HASHES: the
// host's answer that one differs names the frame.
constexpr uint32_t SENT_HASHES = 64;
// A slot keeps the frame along with the hash, so a slot overwritten later can be recognised:
// frames f and f + 64 × LOCKSTEP_HASH_PERIOD share one slot.
struct SentHash {
    uint32_t frame;
    uint64_t hash;
};
SentHash sent_hashes[SENT_HASHES];

Watch watch = {};
// Frames cache_first .. cache_first + cache_count - 1, read from the history.
FrameOrders cache[CACHE_FRAMES];
// cache_count 0 means the cache is empty: next_in_cache is then false for every frame.
uint32_t cache_first = 0;
int cache_count = 0;
// One decode target, reused for each incoming message.
NetMessage received;

// Steady clock, so deadlines do not move when the wall clock is changed.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Does nothing once the host is gone. The static buffer is reused on every call. The packet is
// destroyed here only when enet_peer_send refuses it; once it is accepted, ENet frees it.
void send(const NetMessage& message) {
    if (watch.peer == nullptr) return;
    static uint8_t bytes[NET_MAX_MESSAGE_BYTES];
    const size_t n = encode_net_message(message, bytes);
    ENetPacket* packet = enet_packet_create(bytes, n, ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(watch.peer, 0, packet) != 0) enet_packet_destroy(packet);
}

// The host said what no host says to a watcher: the watching stops there.
void host_misbehaves(const char* why) {
    // Only the first reason is kept; later calls change nothing.
    if (watch.bad) return;
    watch.bad = true;
    std::snprintf(watch.bad_text, sizeof watch.bad_text, "%s", why);
    // The peer is dropped at once, with no goodbye. host_gone makes net_watch_over true once the
    // frames already held have run.
    if (watch.peer != nullptr) enet_peer_disconnect_now(watch.peer, 0);
    watch.peer = nullptr;
    watch.host_gone = true;
}

void hear(const ENetPacket* packet) {
    if (const char* why = decode_net_message(packet->data, packet->dataLength, received)) return host_misbehaves(why);
    switch (received.kind) {
        case NET_FRAMES:
            // Frames must follow on from those held: with 100 held, only first_frame 101 is
            // accepted.
            if (received.first_frame != order_history_frames() + 1)
                return host_misbehaves("frames out of turn");
            for (int i = 0; i < received.frame_count; ++i)
                if (!order_history_add(received.first_frame + uint32_t(i), received.frames[i]))
                    return host_misbehaves("more frames than this side can keep");
            return;
        case NET_PING: {
            // The whole ping is echoed back with only its kind changed, so whatever the host put
            // in it comes back untouched.
            NetMessage pong = received;
            pong.kind = NET_PONG;
            return send(pong);
        }
        case NET_PONG: return;
        case NET_HASH:
            // The host's own hash of a frame this side's differed at.
            if (received.frame == 0 || received.frame >= watch.next)
                return host_misbehaves("a hash of a frame this side did not run");
            // Kept for net_watch_end_text; a later NET_HASH replaces an earlier one.
            watch.parted_frame = received.frame;
            watch.parted_hash = received.hash;
            return;
        default: return host_misbehaves("a message a watcher is not sent");
    }
}

void serve(const ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_RECEIVE:
            hear(event.packet);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            // A disconnect from any other peer, such as the meeting server's, is ignored.
            if (event.peer != watch.peer) break;
            watch.peer = nullptr;
            watch.host_gone = true;
            // The host's disconnect data, later compared with the WATCH_END_ codes.
            watch.end_reason = event.data;
            break;
        default: break;
    }
}

// True when next lies in cache_first .. cache_first + cache_count - 1.
bool next_in_cache() { return watch.next >= cache_first && watch.next < cache_first + uint32_t(cache_count); }

bool frame_ready() {
    // Checks without touching the network first, then serves it once with no wait, so the game
    // loop is never blocked; false means the frame has not arrived yet.
    if (next_in_cache() || order_history_frames() >= watch.next) return true;
    net_watch_service(0);
    return order_history_frames() >= watch.next;
}

// The watcher's own input makes no orders: the frame is the host's.
void take_frame(const EmpireOrders&, FrameOrders& frame) {
    if (!next_in_cache()) {
        // Refills from next onward with what is held, up to the cache's size: with 200 frames held
        // and next 150, count is 51; with 300 held it is capped at 64.
        int count = int(order_history_frames() - watch.next + 1);
        if (count > CACHE_FRAMES) count = CACHE_FRAMES;
        cache_first = watch.next;
        // If the read fails, the cache stays empty and the frame is left as the caller passed it.
        cache_count = order_history_read(watch.next, count, cache) ? count : 0;
    }
    // Ready was asked first; an empty cache would be this side's own fault.
    if (next_in_cache()) frame = cache[watch.next - cache_first];
    ++watch.next;
}

// Every hash period the host hears how far this side ran.
void frame_done() {
    // take_frame has already advanced next, so this is the frame just run.
    const uint32_t frame = watch.next - 1;
    if (frame % LOCKSTEP_HASH_PERIOD != 0 || watch.peer == nullptr) return;
    NetMessage m{};
    m.kind = NET_HASH;
    m.frame = frame;
    m.hash = game_state_hash();
    // Stored before sending, so that the host's later NET_HASH for this frame can be shown beside
    // this side's hash.
    sent_hashes[(frame / LOCKSTEP_HASH_PERIOD) % SENT_HASHES] = {frame, m.hash};
    send(m);
}

// Installed by net_watch_begin_game and removed by net_watch_close.
const OrderExchange watch_exchange = {frame_ready, take_frame, frame_done};

// Closes the watch as well, so callers only need to return false.
void fail(const char* shown, const char* why) {
    std::fprintf(stderr, "%s: cannot watch %s: %s\n", watch.program, shown, why);
    net_watch_close();
}

// A fresh watch, with ENet started. False, after one line, when it cannot be.
bool start_watching(const char* program) {
    watch = Watch{};
    watch.program = program;
    cache_count = 0;
    // Empty slots hold frame 0, and the NET_HASH check in hear never accepts frame 0, so they
    // never match.
    for (SentHash& sent : sent_hashes) sent = SentHash{};
    order_history_reset();
    static bool started = false;
    // ENet is initialised once per process and reused for later watches.
    if (!started && enet_initialize() != 0) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return false;
    }
    started = true;
    return true;
}

// Connects to the game's host at `address` and waits for its welcome.
bool watch_host(const ENetAddress& address, const char* shown, const char* program, WatchWelcome* welcome) {
    // One channel, which is the channel 0 that send uses.
    watch.peer = enet_host_connect(watch.host, &address, 1, 0);
    if (watch.peer == nullptr) {
        fail(shown, "no connection could be made");
        return false;
    }
    std::fprintf(stderr, "%s: connecting to %s to watch (trying for %d seconds)...\n", program, shown,
                 int(CONNECT_LIMIT_MS / 1000));
    std::fflush(stderr);
    const int64_t deadline = now_ms() + CONNECT_LIMIT_MS;
    bool connected = false;
    // Once connected, the welcome may wait for the game to begin.
    while (connected || now_ms() < deadline) {
        ENetEvent event;
        const int got = enet_host_service(watch.host, &event, 50);
        if (got < 0) break;
        if (got == 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected = true;
            // The minimum and maximum timeouts are both GIVE_UP_MS, so a silent host is dropped
            // after 20 seconds.
            enet_peer_timeout(event.peer, 0, GIVE_UP_MS, GIVE_UP_MS);
            NetMessage hello{};
            hello.kind = NET_HELLO;
            hello.role = NET_ROLE_WATCHER;
            set_own_version(hello);
            send(hello);
            std::fprintf(stderr, "%s: connected to %s; waiting for the game to begin\n", program, shown);
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            watch.peer = nullptr;
            fail(shown, connected ? "the host closed the connection" : "nobody answered");
            return false;
        }
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        NetMessage m;
        const char* bad = decode_net_message(event.packet->data, event.packet->dataLength, m);
        // Destroyed straight after decoding, so none of the returns below leaks it.
        enet_packet_destroy(event.packet);
        if (bad != nullptr) {
            char why[128];
            std::snprintf(why, sizeof why, "the host sent bad data (%s)", bad);
            fail(shown, why);
            return false;
        }
        // Only the "too many watchers" refusal gets its own message.
        if (m.kind == NET_REFUSE && m.refusal == NET_REFUSED_WATCHERS) {
            char why[96];
            std::snprintf(why, sizeof why, "%d are watching that game already, as many as it takes", WATCHERS_MAX);
            fail(shown, why);
            return false;
        }
        NetMessage own{};
        set_own_version(own);
        const bool same = m.protocol == own.protocol && std::strcmp(m.game_version, own.game_version) == 0;
        // Any other refusal, or a welcome from a different version or protocol, is reported as a
        // version mismatch.
        if (m.kind == NET_REFUSE || (m.kind == NET_WELCOME && !same)) {
            char why[160];
            std::snprintf(why, sizeof why, "the host runs keldmark %s (protocol %u), this is keldmark %s (protocol %u)",
                          m.game_version, unsigned(m.protocol), own.game_version, unsigned(own.protocol));
            fail(shown, why);
            return false;
        }
        // Any other message before the welcome is passed over.
        if (m.kind != NET_WELCOME) continue;
        // The decoder checked the level; a watcher never learns the secret.
        if (m.secret != 0) {
            fail(shown, "the host's welcome is not a watcher's");
            return false;
        }
        watch.welcome.seed = m.seed;
        watch.welcome.input_delay = m.input_delay;
        watch.welcome.computer_level = m.computer_level;
        // The game runs from frame 1, whatever frame the host has reached.
        watch.next = 1;
        *welcome = watch.welcome;
        // The host's level, as a guest takes it: a recording started before
        // the game begins holds it.
        computer_level[EMPIRE_PLAYER] = LEVEL_NONE;
        // Empire 0 is given no computer level and the other empire takes the host's, the same as
        // net_watch_begin_game sets later.
        computer_level[EMPIRE_COMPUTER] = m.computer_level;
        std::fprintf(stderr, "%s: watching %s, input delay %d frames, the computer at %s\n", program, shown,
                     int(m.input_delay), computer_level_name(m.computer_level));
        return true;
    }
    fail(shown, "nobody answered within 10 seconds");
    return false;
}

}  // namespace

bool net_watch(const char* address_text, uint16_t port, const char* program, WatchWelcome* welcome) {
    if (!start_watching(program)) return false;
    char shown[300];
    std::snprintf(shown, sizeof shown, "%s:%u", address_text, unsigned(port));
    // A leading bracket or any colon is taken as an IPv6 address and rejected.
    if (address_text[0] == '[' || std::strchr(address_text, ':') != nullptr) {
        std::fprintf(stderr,
                     "%s: cannot watch %s: IPv6 addresses are not supported yet; use an IPv4 address (as "
                     "192.168.1.20)\n",
                     program, address_text);
        return false;
    }
    ENetAddress address{};
    address.port = port;
    if (enet_address_set_host(&address, address_text) != 0) {
        std::fprintf(stderr, "%s: cannot watch %s: no such host\n", program, address_text);
        return false;
    }
    // No address is given, so the host does not listen; it has room for one peer on one channel.
    watch.host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (watch.host == nullptr) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return false;
    }
    return watch_host(address, shown, program, welcome);
}

bool net_watch_code(const char* server, uint16_t server_port, const char* code, const char* program,
                    WatchWelcome* welcome) {
    if (!start_watching(program)) return false;
    // Any free port, bound now: the meeting server tells the host which, and
    // the host's punches come back to it.
    ENetAddress any{};
    // Port 0 lets the system choose a free port.
    any.host = ENET_HOST_ANY;
    any.port = 0;
    watch.host = enet_host_create(&any, 1, 1, 0, 0);
    if (watch.host == nullptr) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return false;
    }
    // The meeting exchange shares this socket, which is why net_watch_close ends the meeting and
    // uninstalls the raw datagrams when met is set.
    install_raw_datagrams(watch.host);
    watch.met = true;
    std::fprintf(stderr, "%s: asking the meeting server %s:%u for the game of %s to watch it...\n", program, server,
                 unsigned(server_port), code);
    std::fflush(stderr);
    ENetAddress address{};
    // On success this fills address with the host's address and port, which the messages below
    // show beside the code.
    if (!meet_watcher_find(watch.host, server, server_port, code, program, &address)) {
        net_watch_close();
        return false;
    }
    char shown[64];
    char ip[32] = "?";
    enet_address_get_host_ip(&address, ip, sizeof ip);
    std::snprintf(shown, sizeof shown, "%s (%s:%u)", code, ip, unsigned(address.port));
    return watch_host(address, shown, program, welcome);
}

void net_watch_begin_game() {
    // Seen from empire 0; both empires' orders come from the host.
    local_empire = 0;
    computer_level[EMPIRE_PLAYER] = LEVEL_NONE;
    computer_level[EMPIRE_COMPUTER] = watch.welcome.computer_level;
    set_order_exchange(&watch_exchange);
    empty_unit_slots();
    // The welcome's seed goes through tap_calendar_seconds before it seeds the new game.
    new_game_seeded(tap_calendar_seconds(watch.welcome.seed));
}

void net_watch_service(int wait_ms) {
    if (watch.host == nullptr) return;
    ENetEvent event;
    // A negative wait is treated as 0. The first call may wait up to wait_ms; later events are
    // only drained, with no waiting.
    int got = enet_host_service(watch.host, &event, enet_uint32(wait_ms < 0 ? 0 : wait_ms));
    while (got > 0) {
        serve(event);
        // Stops if the ENet host has been destroyed while an event was being served.
        if (watch.host == nullptr) return;
        got = enet_host_check_events(watch.host, &event);
    }
}

int net_watch_input_delay() { return watch.welcome.input_delay; }

uint32_t net_watch_frames_received() { return order_history_frames(); }

uint32_t net_watch_next_frame() { return watch.next; }

// Over only when the host is gone and every held frame has run: with 500 frames held, once next
// reaches 501.
bool net_watch_over() { return watch.host_gone && order_history_frames() < watch.next; }

bool net_watch_over_or_gone() { return watch.host_gone; }

// A host that closed with WATCH_END_GAME_OVER ended the game; any other reason, or bad data, means
// this watcher was let go.
bool net_watch_let_go() { return watch.host_gone && (watch.bad || watch.end_reason != WATCH_END_GAME_OVER); }

void net_watch_test_send_orders() {
    NetMessage m{};
    m.kind = NET_ORDERS;
    m.first_frame = watch.next;
    m.frame_count = 1;
    m.orders[0] = idle_orders(true);
    send(m);
}

const char* net_watch_end_text() {
    if (!watch.host_gone) {
        watch.end_text[0] = '\0';
        return watch.end_text;
    }
    // The last frame this side ran.
    const uint32_t last = watch.next - 1;
    if (watch.bad)
        std::snprintf(watch.end_text, sizeof watch.end_text, "stopped watching after frame %" PRIu32
                      ": the host sent bad data (%s)", last, watch.bad_text);
    else if (watch.end_reason == WATCH_END_BEHIND)
        std::snprintf(watch.end_text, sizeof watch.end_text,
                      "the host dropped this watcher after frame %" PRIu32 ": it fell too far behind the game",
                      last);
    else if (watch.end_reason == WATCH_END_OUT_OF_STEP && watch.parted_frame != 0) {
        // The slot is the one frame_done wrote for this frame; if it holds another frame, this
        // side's hash is shown as not kept.
        const SentHash& own = sent_hashes[(watch.parted_frame / LOCKSTEP_HASH_PERIOD) % SENT_HASHES];
        char here[32] = "not kept";
        if (own.frame == watch.parted_frame) std::snprintf(here, sizeof here, "0x%016" PRIx64, own.hash);
        std::snprintf(watch.end_text, sizeof watch.end_text,
                      "the host dropped this watcher after frame %" PRIu32 ": out of step with the game at frame %"
                      PRIu32 " (state hash %s here, 0x%016" PRIx64 " there)", last, watch.parted_frame, here,
                      watch.parted_hash);
    } else if (watch.end_reason == WATCH_END_OUT_OF_STEP)
        std::snprintf(watch.end_text, sizeof watch.end_text,
                      "the host dropped this watcher after frame %" PRIu32 ": out of step with the game", last);
    else if (watch.end_reason == WATCH_END_DROPPED)
        std::snprintf(watch.end_text, sizeof watch.end_text,
                      "the host dropped this watcher after frame %" PRIu32 ": it sent what a watcher may not", last);
    else
        std::snprintf(watch.end_text, sizeof watch.end_text, "the game ended after frame %" PRIu32, last);
    return watch.end_text;
}

void net_watch_close() {
    if (watch.host == nullptr) return;
    // Cleared first, so the game stops pulling frames from a watch that is closing.
    set_order_exchange(nullptr);
    if (watch.peer != nullptr && watch.peer->state == ENET_PEER_STATE_CONNECTED) {
        enet_peer_disconnect(watch.peer, 0);
        // Waits up to 500 ms, serving the network every 20 ms, for the host to confirm the
        // goodbye; packets that arrive meanwhile are freed.
        const int64_t deadline = now_ms() + 500;
        ENetEvent event;
        while (now_ms() < deadline && enet_host_service(watch.host, &event, 20) >= 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
        }
    } else if (watch.peer != nullptr) {
        // A peer that is not connected is reset without a goodbye.
        enet_peer_reset(watch.peer);
    }
    if (watch.met) {
        meet_end();
        uninstall_raw_datagrams(watch.host);
    }
    enet_host_destroy(watch.host);
    watch.host = nullptr;
    watch.peer = nullptr;
}
