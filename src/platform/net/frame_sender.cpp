#include "platform/net/frame_sender.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/net/lockstep.h"
#include "platform/net/order_history.h"
#include "platform/net/watch_hashes.h"

namespace {

struct Watcher {
    ENetPeer* peer;          // nullptr: a free place
    bool welcomed;
    bool parting;            // told it is out of step: nothing more for it until its goodbye
    bool was_with_game;      // once acknowledged within WATCH_AHEAD_FRAMES of the game
    uint32_t sent_until;     // frames below this went out
    uint32_t acked;          // the latest frame it acknowledged
    int64_t acked_at_ms;     // when that acknowledgement (or the welcome) came
    // Its hash of a frame this side had not run yet when it came (0: none):
    // compared once this side has.
    uint32_t pending_frame;
    uint64_t pending_hash;
};

ENetHost* enet = nullptr;
const char* program = "keldmark";
Watcher watchers[WATCHERS_MAX];
bool game_running = false;
int64_t game_seed = 0;
uint8_t game_delay = 0;
uint8_t game_level = 0;
// Big (a FRAMES message holds 64 frames of both empires): one, not on the stack.
NetMessage frames_message;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void send(ENetPeer* peer, const NetMessage& message) {
    static uint8_t bytes[NET_MAX_MESSAGE_BYTES];
    const size_t n = encode_net_message(message, bytes);
    ENetPacket* packet = enet_packet_create(bytes, n, ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

Watcher* find(const ENetPeer* peer) {
    for (Watcher& w : watchers)
        if (w.peer != nullptr && w.peer == peer) return &w;
    return nullptr;
}

void describe(const ENetPeer* peer, char* out, size_t size) {
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    std::snprintf(out, size, "%s:%u", ip, unsigned(peer->address.port));
}

void let_go(Watcher& w, WatchEnd why, const char* line) {
    if (line != nullptr) {
        char who[96];
        describe(w.peer, who, sizeof who);
        std::fprintf(stderr, "%s: dropped watcher %s: %s\n", program, who, line);
    }
    if (why == WATCH_END_GAME_OVER) enet_peer_disconnect_later(w.peer, why);
    else enet_peer_disconnect(w.peer, why);
    w = Watcher{};
}

void welcome(Watcher& w) {
    NetMessage m{};
    m.kind = NET_WELCOME;
    set_own_version(m);
    m.seed = game_seed;
    m.input_delay = game_delay;
    m.computer_level = game_level;
    m.secret = 0;  // a watcher can never take a player's place
    send(w.peer, m);
    w.welcomed = true;
    w.sent_until = 1;
    w.acked = 0;
    w.acked_at_ms = now_ms();
}

// Sends what the history holds beyond what went out, up to `limit`.
void send_frames(Watcher& w, uint32_t limit) {
    const uint32_t held = order_history_frames();
    while (w.sent_until <= held && w.sent_until <= limit) {
        uint32_t count = held - w.sent_until + 1;
        if (count > uint32_t(NET_MAX_FRAMES_FRAMES)) count = NET_MAX_FRAMES_FRAMES;
        if (w.sent_until + count - 1 > limit) count = limit - w.sent_until + 1;
        frames_message.kind = NET_FRAMES;
        frames_message.first_frame = w.sent_until;
        frames_message.frame_count = int(count);
        if (!order_history_read(w.sent_until, int(count), frames_message.frames)) return;
        send(w.peer, frames_message);
        w.sent_until += count;
    }
}

// A watcher whose state parted from the game's is told this side's hash
// of the frame (sent before the goodbye, which would drop it) and let go.
void compare_hash(Watcher& w, uint32_t frame, uint64_t hash) {
    const WatcherHashCheck check = check_watcher_hash(frame, hash);
    w.pending_frame = 0;
    if (check.verdict == WatcherHash::not_known) {
        w.pending_frame = frame;
        w.pending_hash = hash;
    }
    if (check.verdict != WatcherHash::differs) return;
    NetMessage own{};
    own.kind = NET_HASH;
    own.frame = frame;
    own.hash = check.own;
    send(w.peer, own);
    char who[96];
    describe(w.peer, who, sizeof who);
    std::fprintf(stderr, "%s: dropped watcher %s: out of step at frame %" PRIu32 " (state hash 0x%016" PRIx64
                 " there, 0x%016" PRIx64 " here)\n", program, who, frame, hash, check.own);
    // The goodbye once the hash is through: a goodbye at once would throw it away.
    enet_peer_disconnect_later(w.peer, WATCH_END_OUT_OF_STEP);
    w.parting = true;
    w.pending_frame = 0;
}

}  // namespace

void watchers_reset(ENetHost* host, const char* name) {
    enet = host;
    program = name;
    for (Watcher& w : watchers) w = Watcher{};
    game_running = false;
    hash_book_clear();
}

bool is_watcher(const ENetPeer* peer) { return find(peer) != nullptr; }

int watcher_count() {
    int n = 0;
    for (const Watcher& w : watchers) n += w.peer != nullptr ? 1 : 0;
    return n;
}

void watcher_hello(ENetPeer* peer, const NetMessage&) {
    char who[96];
    describe(peer, who, sizeof who);
    if (find(peer) != nullptr) {
        std::fprintf(stderr, "%s: dropped watcher %s: said hello twice\n", program, who);
        enet_peer_disconnect(peer, WATCH_END_DROPPED);
        watcher_gone(peer);
        return;
    }
    for (Watcher& w : watchers) {
        if (w.peer != nullptr) continue;
        w = Watcher{};
        w.peer = peer;
        if (game_running)
            std::fprintf(stderr, "%s: %s watches (%d watching) from frame %" PRIu32 " of the game on\n", program, who,
                         watcher_count(), order_history_frames() + 1);
        else
            std::fprintf(stderr, "%s: %s watches (%d watching)\n", program, who, watcher_count());
        if (game_running) welcome(w);
        return;
    }
    std::fprintf(stderr, "%s: refused a watcher from %s: %d are watching already\n", program, who, WATCHERS_MAX);
    NetMessage m{};
    m.kind = NET_REFUSE;
    m.refusal = NET_REFUSED_WATCHERS;
    set_own_version(m);
    send(peer, m);
    enet_peer_disconnect_later(peer, 0);
}

void watcher_hears(ENetPeer* peer, const NetMessage& m) {
    Watcher* w = find(peer);
    if (w == nullptr || w->parting) return;
    switch (m.kind) {
        case NET_HASH:
            // Its acknowledgement: a frame it ran, after the one before.
            if (!w->welcomed || m.frame <= w->acked || m.frame >= w->sent_until)
                return let_go(*w, WATCH_END_DROPPED, "acknowledged frames it was never sent");
            w->acked = m.frame;
            w->acked_at_ms = now_ms();
            return compare_hash(*w, m.frame, m.hash);
        case NET_PING: {
            NetMessage pong = m;
            pong.kind = NET_PONG;
            send(peer, pong);
            return;
        }
        case NET_PONG: return;
        case NET_ORDERS: return let_go(*w, WATCH_END_DROPPED, "sent orders, and a watcher gives none");
        default: {
            char why[80];
            std::snprintf(why, sizeof why, "sent what a watcher does not send (kind %d)", int(m.kind));
            return let_go(*w, WATCH_END_DROPPED, why);
        }
    }
}

void watcher_gone(ENetPeer* peer) {
    if (Watcher* w = find(peer)) *w = Watcher{};
}

void watchers_game_began(int64_t seed, uint8_t input_delay, uint8_t computer_level) {
    game_running = true;
    game_seed = seed;
    game_delay = input_delay;
    game_level = computer_level;
    for (Watcher& w : watchers)
        if (w.peer != nullptr && !w.welcomed && !w.parting) welcome(w);
}

void watchers_note_own_hash(uint32_t frame, uint64_t hash) {
    hash_book_note(frame, hash);
    for (Watcher& w : watchers)
        if (w.peer != nullptr && w.pending_frame == frame) compare_hash(w, w.pending_frame, w.pending_hash);
}

void watchers_service() {
    if (!game_running) return;
    const int64_t now = now_ms();
    const uint32_t held = order_history_frames();
    for (Watcher& w : watchers) {
        if (w.peer == nullptr || !w.welcomed || w.parting) continue;
        if (w.peer->state != ENET_PEER_STATE_CONNECTED) continue;
        // With the game once it ran frames near the newest (a window takes
        // a while to open, and a late watcher to catch up).
        if (w.acked != 0 && held - w.acked <= WATCH_AHEAD_FRAMES) w.was_with_game = true;
        // It owes an acknowledgement (a hash period and more went out
        // unacknowledged) and sends none.
        const bool owes = w.sent_until - 1 >= w.acked + LOCKSTEP_HASH_PERIOD;
        if ((owes && now - w.acked_at_ms > WATCH_STALL_MS) ||
            (w.was_with_game && held - w.acked > WATCH_BEHIND_FRAMES)) {
            let_go(w, WATCH_END_BEHIND, "fell too far behind");
            continue;
        }
        send_frames(w, w.acked + WATCH_AHEAD_FRAMES);
    }
}

void watchers_finish(int64_t deadline_ms) {
    if (enet == nullptr) return;
    bool any = false;
    for (Watcher& w : watchers) {
        if (w.peer == nullptr) continue;
        if (w.peer->state != ENET_PEER_STATE_CONNECTED) {
            w = Watcher{};
            continue;
        }
        if (w.welcomed) send_frames(w, order_history_frames());
        enet_peer_disconnect_later(w.peer, WATCH_END_GAME_OVER);
        any = true;
    }
    if (!any) return;
    // ENet says goodbye once the frames queued before it are through.
    ENetEvent event;
    while (now_ms() < deadline_ms && enet_host_service(enet, &event, 20) >= 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) watcher_gone(event.peer);
        if (watcher_count() == 0) break;
    }
    for (Watcher& w : watchers) w = Watcher{};
    game_running = false;
}
