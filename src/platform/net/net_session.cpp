#include "platform/net/net_session.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/game_frame.h"
#include "platform/net/desync_report.h"
#include "platform/net/frame_sender.h"
#include "platform/net/lan_discovery.h"
#include "platform/net/link_delay.h"
#include "platform/net/lockstep.h"
#include "platform/net/order_history.h"
#include "platform/net/meet_client.h"
#include "platform/net/net_messages.h"
#include "platform/net/rejoin_rules.h"
#include "platform/net/raw_datagrams.h"
#include "platform/replay/replay.h"
#include "platform/replay/seam_tap.h"
#include "sim/computer_levels.h"
#include "sim/state_hash.h"
#include "sim/state_snapshot.h"
#include "world/new_game.h"
#include "world/world.h"

namespace {

// Without a word from it for this long, the other side is gone. ENet
// answers every reliable send and pings a quiet peer twice a second, so a
// live side is never silent half as long. ENet's own give-up waits for its
// resends, which back off to several seconds apart: it is only the last
// resort, and this side counts the silence itself.
constexpr enet_uint32 SILENCE_LIMIT_MS = 10000;
constexpr enet_uint32 ENET_GIVE_UP_MS = 2 * SILENCE_LIMIT_MS;
// A guest's whole handshake must come within this.
constexpr int64_t HANDSHAKE_LIMIT_MS = 10000;
// A guest says hello as soon as it is connected; a connection that says
// nothing is let go after this.
constexpr int64_t HELLO_LIMIT_MS = 3000;
constexpr int ROUND_TRIP_SAMPLES = 4;
// Peers the host keeps at once: the guest, the watchers and strangers being
// refused. Strangers (connected, neither the guest nor a watcher) hold at
// most the places left but two: one is the guest's, one is free for whoever
// connects next, the oldest stranger making way for it. One address holds at most two places besides the
// guest's. A stream of connects cannot keep the guest out.
constexpr size_t HOST_PEERS = 16;
constexpr size_t STRANGER_PLACES = HOST_PEERS - 2 - WATCHERS_MAX;
constexpr size_t PEERS_PER_ADDRESS = 2;
constexpr double FRAME_MS = 1000.0 / 60.0;
// The LAN questions a waiting host answers in a second, from everyone: a
// flood of questions (forged or not) gets no more answers than this.
constexpr int LAN_ANSWERS_PER_SECOND = 20;
// A guest whose host dropped dials it again this often while it may come
// back; a dial that has not connected by then is given up for the next.
constexpr int64_t REDIAL_EVERY_MS = 1000;

enum class Stage : uint8_t { closed, host_waiting, guest_joining, playing };

struct Session {
    Stage stage;
    bool is_host;
    const char* program;
    ENetHost* host;
    ENetPeer* other;             // the one other player, once chosen
    int64_t other_since_ms;      // when it connected
    bool welcomed;               // host: the welcome went out
    bool other_ready;            // host: the guest is ready
    int pings_answered;
    uint32_t worst_round_trip_ms;
    uint32_t round_trips_ms[ROUND_TRIP_SAMPLES];  // host: the pings' round trips, as they came
    int delay;
    int64_t seed;
    uint8_t computer_level;      // the host's level, sent with the welcome
    bool refused;                // guest: the host said no (already told)
    bool told_left;              // the other side's leaving was said
    bool other_closed;           // it closed the connection itself
    enet_uint32 served_at;       // the latest service of the network
    enet_uint32 busy_until;      // the end of the latest long pause in serving it
    NetStatus status;
    uint32_t desync_at;          // tests only
    char connection[96];         // met through a server: how the two connected
    uint32_t lan_game;           // host: drawn at random, named in LAN answers
    int64_t lan_second_ms;       // host: when the current second of answers began
    int lan_answers;             // host: answers in that second
    char desync_field[48];       // tests only: the field changed, or "" for a treasury
    LinkDelay link;              // host: what the link asks of the input delay
    uint32_t resends_seen;       // host: ENet's count of its resends, at the last sample
    uint64_t secret;             // the game's, drawn by the host and sent with the welcome
    // How this side finds the game again after a drop (kept in its recording).
    char way_address[256];       // guest: the host's address, or the meeting server's
    uint16_t way_port;
    char way_code[16];           // met through a server: the invite code
    // Coming back after a drop (rejoin_rules.h): the host pauses for up to
    // rejoin_wait_s while the guest who dropped may come back.
    int64_t rejoin_wait_s;
    bool waiting_return;
    int64_t wait_since_ms;
    bool wait_over;
    char wait_why[80];
    // The guest, while it pauses and dials its host again after a drop
    // (waiting_return is set too): the host's address, the connection
    // being tried and when it was dialled.
    bool redialing;
    ENetAddress redial_to;
    ENetPeer* dialing;
    int64_t dialed_at_ms;
    bool dial_connected;
    // Two sides meeting again after a drop, while frames before the meeting
    // frame still run with the orders one side sent the other. The host
    // runs the frames it took from a guest ahead through its lockstep, then
    // sends its state hash there and play resumes. The guest, whose lockstep
    // starts again at the meeting at once, runs frames meet_first ..
    // meet_frame (the next being meet_next) with meet_frames, then checks
    // the hash.
    uint32_t meet_frame;         // 0: no meeting
    bool meet_ready;             // the frames are in
    uint32_t meet_first;
    uint32_t meet_next;
    uint64_t meet_hash;          // guest: the host's hash at meet_frame
    uint32_t meet_sent;          // host: frames it sent the returner
    uint32_t meet_taken_next;    // host: the next frame it takes from a returner ahead
    char meet_who[96];           // host: the returner's address
    // A host that came back itself (net_host_come_back): the orders it made
    // for frames up to this before it dropped are lost with that process,
    // and the guest's account of them is taken (0: none lost).
    uint32_t own_orders_lost_to;
};

Session session = {};
int64_t chosen_rejoin_wait_s = 0;
// Tests only: the delay the game starts at stays (a game compared with
// another of the same start delay must not follow its link).
bool delay_kept_for_test = false;
PlayerName host_name = {"player"};

// The one coming back may wait up to the handshake's limit for the host:
// its window keeps answering meanwhile, and may give up.
bool (*dial_hook)() = nullptr;
int64_t dial_served_ms = 0;
constexpr int64_t DIAL_HOOK_EVERY_MS = 50;

// This side's state at each frame whose hash is compared, kept as the
// hashes are (lockstep.h), so that it can be sent when the other side's hash
// of that frame, arriving later, differs.
struct KeptState {
    uint32_t frame;
    StateSnapshot state;
};
KeptState kept_states[4];
// This side's state on its way, and what the two states showed.
NetMessage state_message;
// Frames on their way to one coming back, or to the host that asked.
NetMessage frames_message;
// The frames of a meeting (Session::meet_frame): both empires' orders.
FrameOrders meet_frames[NET_MAX_FRAMES_FRAMES];

// One coming back into its game after a drop: the handshake that a new
// process (net_come_back, its game rebuilt from its recording) and a guest
// dialling again from the game in memory (the redial) share. The frames
// the host sends go into the order history (a new process runs them behind
// the progress bar) or, in the game, into meet_frames.
struct ComeBack {
    uint64_t secret;
    uint32_t held;      // frames 1 .. held ran on this side
    bool in_game;
    bool welcomed;
    uint32_t received;  // frames after held that came
    uint32_t asked_next;  // the host asks for frames this side ran further: the next one asked (0: none yet)
    bool sent_ahead;    // all the frames the host asked for went
};
ComeBack back;
DesyncReport desync_report;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The dial hook, about every DIAL_HOOK_EVERY_MS; false once it gives up.
bool dialling_goes_on() {
    if (dial_hook == nullptr) return true;
    const int64_t now = now_ms();
    if (now - dial_served_ms < DIAL_HOOK_EVERY_MS) return true;
    dial_served_ms = now;
    return dial_hook();
}

void describe(const ENetAddress& address, char* out, size_t size) {
    char ip[64] = "?";
    enet_address_get_host_ip(&address, ip, sizeof ip);
    std::snprintf(out, size, "%s:%u", ip, unsigned(address.port));
}

void send(ENetPeer* peer, const NetMessage& message) {
    uint8_t bytes[NET_MAX_MESSAGE_BYTES];
    const size_t n = encode_net_message(message, bytes);
    if (message.kind == NET_ORDERS) {
        ++session.status.order_messages_sent;
        session.status.order_bytes_sent += n;
    }
    ENetPacket* packet = enet_packet_create(bytes, n, ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

void send_kind(ENetPeer* peer, NetKind kind) {
    NetMessage m{};
    m.kind = kind;
    send(peer, m);
}

void refuse(ENetPeer* peer, NetRefusal why) {
    NetMessage m{};
    m.kind = NET_REFUSE;
    m.refusal = why;
    set_own_version(m);
    send(peer, m);
    enet_peer_disconnect_later(peer, 0);
}

bool same_version(const NetMessage& m) {
    NetMessage own{};
    set_own_version(own);
    return m.protocol == own.protocol && std::strcmp(m.game_version, own.game_version) == 0;
}

// "keldmark 1.1 (protocol 1)"
void version_text(const NetMessage& m, char* out, size_t size) {
    std::snprintf(out, size, "keldmark %s (protocol %u)", m.game_version, unsigned(m.protocol));
}

// The versions a refusal names: the other side's, and this one's.
struct Versions {
    char theirs[64];
    char ours[64];
};
Versions versions_of(const NetMessage& theirs) {
    Versions v;
    NetMessage own{};
    set_own_version(own);
    version_text(theirs, v.theirs, sizeof v.theirs);
    version_text(own, v.ours, sizeof v.ours);
    return v;
}

// Before the game: the one who joined is gone, and the next may come.
void forget_candidate() {
    session.other = nullptr;
    session.welcomed = false;
    session.other_ready = false;
    session.pings_answered = 0;
    session.worst_round_trip_ms = 0;
}

// Why the other side went, said once this side plays a frame without it
// (a side that closes first hears nothing of it).
char gone_why[80];

void say_other_side_gone() {
    if (session.told_left || !session.status.other_left) return;
    if (lockstep.next_frame <= session.status.left_at_frame) return;
    session.told_left = true;
    std::fprintf(stderr, "%s: the other player %s at frame %" PRIu32 "; %s\n", session.program, gone_why,
                 session.status.left_at_frame,
                 net_local_empire() == 0 ? "the computer plays empire 1 again" : "empire 0 stands idle");
}

void end_meeting() {
    session.meet_frame = 0;
    session.meet_ready = false;
}

// The other player is gone: the game goes on without its orders.
void other_side_gone(const char* why) {
    end_meeting();
    if (session.stage != Stage::playing) return forget_candidate();
    if (!session.status.other_left && lockstep.state == LockstepState::playing) {
        lockstep_other_side_left();
        session.status.other_left = true;
        session.status.left_at_frame = lockstep.remote_gone_from;
        std::snprintf(gone_why, sizeof gone_why, "%s", why);
    }
    session.other = nullptr;
}

// The guest's connection dropped: the host pauses (the lockstep simply
// waits for its orders) and keeps its place for it.
void begin_waiting(const char* why) {
    end_meeting();
    session.waiting_return = true;
    session.wait_since_ms = now_ms();
    std::snprintf(session.wait_why, sizeof session.wait_why, "%s", why);
    session.other = nullptr;
    std::fprintf(stderr, "%s: the other player %s at frame %" PRIu32 ": waiting %" PRId64
                 " s for them to come back\n", session.program, why, lockstep.remote_until,
                 session.rejoin_wait_s);
    std::fflush(stderr);
}

// The host's connection dropped: the guest pauses too, and dials the host
// again from the game as it stands (rejoin_rules.h), for as long as a host
// waits for it.
void begin_redialing(const char* why) {
    // Dropped again while the frames before a meeting ran: the lockstep,
    // already at the meeting, goes back to the frame the game stands at,
    // holding nothing of the host's after it.
    if (session.meet_frame != 0) {
        restart_lockstep_at(session.meet_next - 1, 1, session.delay);
        lockstep.remote_until = lockstep.next_frame;
    }
    end_meeting();
    session.waiting_return = true;
    session.redialing = true;
    session.wait_since_ms = now_ms();
    std::snprintf(session.wait_why, sizeof session.wait_why, "%s", why);
    session.other = nullptr;
    session.dialing = nullptr;
    session.dialed_at_ms = session.wait_since_ms - REDIAL_EVERY_MS;
    back = ComeBack{};
    back.secret = session.secret;
    back.held = lockstep.next_frame - 1;
    back.in_game = true;
    std::fprintf(stderr, "%s: the other player %s at frame %" PRIu32 ": trying to reach them again for %" PRId64
                 " s\n", session.program, why, lockstep.remote_until, session.rejoin_wait_s);
    if (session.way_code[0] != '\0')
        std::fprintf(stderr, "%s: asking the meeting server %s:%u for the game of %s again...\n", session.program,
                     session.way_address, unsigned(session.way_port), session.way_code);
    std::fflush(stderr);
}

void stop_dialing() {
    if (session.dialing != nullptr) enet_peer_reset(session.dialing);
    session.dialing = nullptr;
    session.dial_connected = false;
}

// The wait ran out, or was stopped: play goes on without the other side.
void end_waiting() {
    if (!session.waiting_return) return;
    session.waiting_return = false;
    session.other_closed = false;
    session.wait_over = true;
    if (session.redialing) {
        stop_dialing();
        session.redialing = false;
        std::fprintf(stderr, "%s: stopped trying to reach the other player\n", session.program);
    } else {
        std::fprintf(stderr, "%s: stopped waiting for the other player to come back\n", session.program);
    }
    other_side_gone(session.wait_why);
}

// The guest dials its host again at the address it joined, or, met through
// a meeting server, where the server says at each try (redial_service).
bool may_redial() {
    if (session.way_address[0] == '\0' || session.secret == 0) return false;
    session.redial_to = ENetAddress{};
    session.redial_to.port = session.way_port;
    if (session.way_code[0] != '\0') return true;
    return enet_address_set_host(&session.redial_to, session.way_address) == 0;
}

// The other side went without saying it leaves: the host waits for it to
// come back when it may, and the guest tries to reach its host again;
// otherwise play goes on.
void other_side_dropped(DropCause cause, const char* why) {
    if (session.stage == Stage::playing && !session.status.other_left && lockstep.state == LockstepState::playing &&
        waits_for_return(cause, session.rejoin_wait_s)) {
        const char* said = std::strcmp(why, "left") == 0 ? "lost the connection" : why;
        if (session.is_host) return begin_waiting(said);
        if (may_redial()) return begin_redialing(said);
    }
    other_side_gone(why);
}

int64_t peer_since(const ENetPeer* peer) { return int64_t(reinterpret_cast<intptr_t>(peer->data)); }

// A peer that says what no game says is dropped.
void drop(ENetPeer* peer, const char* why) {
    char who[96];
    describe(peer->address, who, sizeof who);
    std::fprintf(stderr, "%s: dropped %s: %s\n", session.program, who, why);
    // On purpose: a host dropped by its guest does not wait for it; a
    // watcher hears that it was dropped.
    enet_peer_disconnect_now(peer, is_watcher(peer) ? uint32_t(WATCH_END_DROPPED) : NET_LEAVING);
    watcher_gone(peer);
    if (peer == session.other) other_side_gone("was dropped");
}

// Every order made: when leaving, and while the other side waits.
void send_outbox() {
    if (session.other == nullptr) return;
    NetMessage m{};
    while (lockstep_take_outbox(m)) send(session.other, m);
}

// In play, orders go out two frames at a time, unless they are needed now.
void send_due_orders() {
    if (lockstep_orders_due()) send_outbox();
}

// Both sides agree on the delay: the lockstep starts, and the other side's
// orders are taken from now on.
void start_playing() {
    session.stage = Stage::playing;
    // A host that waits for a guest that drops keeps its code on the
    // meeting server, for the guest to find the game again.
    if (session.is_host) meet_host_game_started(session.rejoin_wait_s > 0);
    session.status.round_trip_ms = session.worst_round_trip_ms;
    for (KeptState& kept : kept_states) kept.frame = 0;
    start_lockstep(session.is_host ? 0 : 1, session.delay);
    order_history_reset();
    session.status.input_delay_now = session.delay;
    link_delay_start(session.link, session.delay, LOCKSTEP_MIN_DELAY, LOCKSTEP_MAX_DELAY, now_ms());
    session.resends_seen = 0;
    if (session.is_host) watchers_game_began(session.seed, uint8_t(session.delay), session.computer_level);
}

// Met through a server: says once how the two sides reached each other.
void note_connection(const ENetAddress& other, uint32_t round_trip_ms) {
    if (!meet_active() || session.connection[0] != '\0') return;
    meet_connection_text(other, round_trip_ms, session.connection, sizeof session.connection);
    std::fprintf(stderr, "%s: %s\n", session.program, session.connection);
}

// ---- the host before the game

void ping_guest() {
    NetMessage m{};
    m.kind = NET_PING;
    m.stamp = uint32_t(now_ms());
    send(session.other, m);
}

// The delay covers the round trip measured, at 60 frames a second, and a
// frame more: orders wait a frame before they go (as link_delay_wanted).
int delay_for(uint32_t round_trip_ms) {
    int frames = int(std::ceil(double(round_trip_ms) / FRAME_MS)) + 1;
    if (frames < LOCKSTEP_MIN_DELAY) frames = LOCKSTEP_MIN_DELAY;
    if (frames > LOCKSTEP_MAX_DELAY) frames = LOCKSTEP_MAX_DELAY;
    return frames;
}

// A watcher says hello or speaks (true), or the peer is no watcher (false).
bool watcher_speaks(ENetPeer* peer, const NetMessage& m) {
    if (is_watcher(peer)) {
        watcher_hears(peer, m);
        return true;
    }
    if (m.kind != NET_HELLO || m.role != NET_ROLE_WATCHER) return false;
    if (!same_version(m)) {
        char who[96];
        describe(peer->address, who, sizeof who);
        const Versions v = versions_of(m);
        std::fprintf(stderr, "%s: refused a watcher from %s running %s; this is %s\n", session.program, who,
                     v.theirs, v.ours);
        refuse(peer, NET_REFUSED_VERSION);
        return true;
    }
    watcher_hello(peer, m);
    return true;
}

// The game's seed, delay, level and secret, to the guest or the player
// coming back.
void send_welcome(ENetPeer* peer) {
    NetMessage welcome{};
    welcome.kind = NET_WELCOME;
    set_own_version(welcome);
    welcome.seed = session.seed;
    welcome.input_delay = uint8_t(session.delay);
    welcome.computer_level = session.computer_level;
    welcome.secret = session.secret;
    send(peer, welcome);
}

uint32_t middle_round_trip() {
    uint32_t t[ROUND_TRIP_SAMPLES];
    std::memcpy(t, session.round_trips_ms, sizeof t);
    std::sort(t, t + ROUND_TRIP_SAMPLES);
    return (t[ROUND_TRIP_SAMPLES / 2 - 1] + t[ROUND_TRIP_SAMPLES / 2] + 1) / 2;
}

void host_hears(ENetPeer* peer, const NetMessage& m) {
    if (peer != session.other && watcher_speaks(peer, m)) return;
    if (peer != session.other) {
        if (m.kind != NET_HELLO) return drop(peer, "spoke before saying hello");
        char who[96];
        describe(peer->address, who, sizeof who);
        if (session.other != nullptr) {
            std::fprintf(stderr, "%s: refused a third player from %s: this game has two players\n", session.program,
                         who);
            return refuse(peer, NET_REFUSED_FULL);
        }
        if (!same_version(m)) {
            const Versions v = versions_of(m);
            std::fprintf(stderr, "%s: refused a player from %s running %s; this is %s\n", session.program, who,
                         v.theirs, v.ours);
            return refuse(peer, NET_REFUSED_VERSION);
        }
        std::fprintf(stderr, "%s: %s joins\n", session.program, who);
        session.other = peer;
        ping_guest();
        return;
    }
    switch (m.kind) {
        case NET_PONG: {
            const uint32_t trip = uint32_t(now_ms()) - m.stamp;
            if (trip > session.worst_round_trip_ms) session.worst_round_trip_ms = trip;
            if (session.pings_answered < ROUND_TRIP_SAMPLES) session.round_trips_ms[session.pings_answered] = trip;
            if (++session.pings_answered < ROUND_TRIP_SAMPLES) return ping_guest();
            if (session.welcomed) return drop(peer, "answered a ping nobody sent");
            // The middle of the four: one ping that was lost and resent
            // would make the worst a resend's time, and the delay follows
            // the link during the game anyway.
            session.delay = delay_for(middle_round_trip());
            // Proves later that one coming back is the player who left.
            session.secret = new_game_secret();
            // The level is the host's: the game's as it is set when the guest comes.
            session.computer_level = computer_level[EMPIRE_COMPUTER];
            send_welcome(peer);
            session.welcomed = true;
            note_connection(peer->address, session.worst_round_trip_ms);
            return;
        }
        case NET_READY:
            if (!session.welcomed) return drop(peer, "was ready before the welcome");
            // The guest plays from now on: its orders may follow at once.
            session.other_ready = true;
            start_playing();
            return;
        default: {
            char why[64];
            std::snprintf(why, sizeof why, "sent a message out of turn (kind %d)", int(m.kind));
            return drop(peer, why);
        }
    }
}

// A question from the LAN, while the host waits for a player and nobody
// is joining: the answer names this game, its version and the host's name.
bool answer_lan_question(ENetHost*, const uint8_t* data, size_t size, const ENetAddress& from) {
    if (session.stage != Stage::host_waiting || session.other != nullptr) return true;
    LanDatagram question;
    if (decode_lan_datagram(data, size, question) != nullptr || question.kind != LanKind::question) return true;
    const int64_t now = now_ms();
    if (now - session.lan_second_ms >= 1000) {
        session.lan_second_ms = now;
        session.lan_answers = 0;
    }
    if (session.lan_answers >= LAN_ANSWERS_PER_SECOND) return true;
    session.lan_answers += 1;
    NetMessage own{};
    set_own_version(own);
    LanDatagram answer{};
    answer.kind = LanKind::answer;
    answer.token = question.token;
    answer.game = session.lan_game;
    answer.protocol = own.protocol;
    std::snprintf(answer.version, sizeof answer.version, "%s", own.game_version[0] != '\0' ? own.game_version : "?");
    std::snprintf(answer.name, sizeof answer.name, "%s", host_name.text);
    uint8_t bytes[LAN_ANSWER_MAX_BYTES];
    send_raw_datagram(from, bytes, encode_lan_answer(answer, bytes));
    return true;
}

// Both sides say when the delay changed, and the recording keeps it. One
// coming back does not know the delay its recording ended at (0) and says
// nothing.
void say_delay_change(int delay, uint32_t frame) {
    if (session.status.input_delay_now != 0)
        std::fprintf(stderr, "%s: input delay %d frames from frame %" PRIu32 " (was %d)\n", session.program, delay,
                     frame, session.status.input_delay_now);
    session.status.input_delay_now = delay;
    session.status.delay_changes += 1;
    replay_note_input_delay(uint8_t(delay));
}

// Both sides play on from a meeting after a drop at the delay the game
// started at: the recording and the link's measure start from it again.
void delay_back_to_start() {
    if (session.status.input_delay_now != session.delay) say_delay_change(session.delay, lockstep.next_frame);
    link_delay_start(session.link, session.delay, LOCKSTEP_MIN_DELAY, LOCKSTEP_MAX_DELAY, now_ms());
}

// ---- the game

const char* hear_state(const NetMessage& m);

// The meeting frame is reached on this side: the host sends its state hash
// there and both play on from it; the guest, once its hash agrees.
void finish_meeting() {
    const uint32_t join = session.meet_frame;
    end_meeting();
    if (!session.is_host) {
        const uint64_t own = game_state_hash();
        if (own != session.meet_hash) {
            std::fprintf(stderr, "%s: came back out of step: at frame %" PRIu32 " the state hash is 0x%016" PRIx64
                         " here, 0x%016" PRIx64 " there\n", session.program, join, own, session.meet_hash);
            lockstep.state = LockstepState::out_of_step;
            lockstep.desync_frame = join;
            lockstep.hash_missing = true;
            session.status.out_of_step = true;
            session.status.desync_frame = join;
            return;
        }
        std::fprintf(stderr, "%s: back in the game at frame %" PRIu32 ", input delay %d frames\n", session.program,
                     join, session.delay);
        std::fflush(stderr);
        return;
    }
    // The frame where both stand, and this side's state hash there: the one
    // coming back checks its own against it before play resumes.
    NetMessage meet{};
    meet.kind = NET_HASH;
    meet.frame = join;
    meet.hash = game_state_hash();
    send(session.other, meet);
    enet_host_flush(session.host);
    for (KeptState& kept : kept_states) kept.frame = 0;
    restart_lockstep_at(join, 0, session.delay);
    delay_back_to_start();
    session.own_orders_lost_to = 0;
    std::fprintf(stderr, "%s: the other player came back from %s at frame %" PRIu32 " (%" PRIu32
                 " frames sent); play resumes\n", session.program, session.meet_who, join, session.meet_sent);
    std::fflush(stderr);
}

// A player says it comes back: the one who dropped, proving it with the
// game's secret, gets the frames it missed (or, when it ran further than
// this side, is asked for its orders of those frames) and the game goes on
// from the frame where both stand; anyone else is refused.
void hear_returning(ENetPeer* peer, const NetMessage& m) {
    char who[96];
    describe(peer->address, who, sizeof who);
    if (!same_version(m)) {
        const Versions v = versions_of(m);
        std::fprintf(stderr, "%s: refused a player from %s running %s; this is %s\n", session.program, who, v.theirs,
                     v.ours);
        return refuse(peer, NET_REFUSED_VERSION);
    }
    StayerView view{};
    view.secret = session.secret;
    view.waiting = session.waiting_return;
    // A host that plays on alone (it did not wait) has no place to give back.
    view.wait_over = session.wait_over || session.status.other_left;
    view.frames_run = lockstep.next_frame - 1;
    view.own_orders_to = std::max(lockstep.local_until - 1, session.own_orders_lost_to);
    view.history_to = order_history_frames();
    const RejoinPlan plan = judge_returning(view, m.secret, m.frame);
    switch (plan.verdict) {
        case RejoinVerdict::take_back: break;
        case RejoinVerdict::wait_over:
            std::fprintf(stderr, "%s: refused the other player from %s: it came back after the wait ran out\n",
                         session.program, who);
            return refuse(peer, refusal_for(plan.verdict));
        case RejoinVerdict::cannot_meet:
            std::fprintf(stderr, "%s: refused the other player from %s: it holds frames this side cannot run\n",
                         session.program, who);
            return refuse(peer, refusal_for(plan.verdict));
        case RejoinVerdict::not_the_one:
            std::fprintf(stderr, "%s: refused a third player from %s: this game has two players\n", session.program,
                         who);
            return refuse(peer, refusal_for(plan.verdict));
    }
    session.other = peer;
    session.waiting_return = false;
    session.other_closed = false;
    send_welcome(peer);
    for (uint32_t done = 0; done < plan.send_count;) {
        NetMessage& frames = frames_message;
        frames = NetMessage{};
        frames.kind = NET_FRAMES;
        frames.first_frame = plan.send_first + done;
        const uint32_t left = plan.send_count - done;
        frames.frame_count = int(left < uint32_t(NET_MAX_FRAMES_FRAMES) ? left : uint32_t(NET_MAX_FRAMES_FRAMES));
        order_history_read(frames.first_frame, frames.frame_count, frames.frames);
        send(peer, frames);
        done += uint32_t(frames.frame_count);
    }
    session.meet_frame = plan.join_frame;
    session.meet_ready = false;
    session.meet_first = lockstep.next_frame;
    session.meet_next = lockstep.next_frame;
    session.meet_sent = plan.send_count;
    std::snprintf(session.meet_who, sizeof session.meet_who, "%s", who);
    if (plan.take_count == 0) return finish_meeting();
    // It ran frames whose orders from it never came: it sends them, a
    // message's worth per ask, and this side runs them before both meet.
    session.meet_taken_next = session.meet_first;
    for (uint32_t asked = 0; asked < plan.take_count;) {
        NetMessage ask{};
        ask.kind = NET_ASK_FRAMES;
        ask.first_frame = session.meet_first + asked;
        const uint32_t left = plan.take_count - asked;
        ask.frame_count = int(left < uint32_t(NET_MAX_FRAMES_FRAMES) ? left : uint32_t(NET_MAX_FRAMES_FRAMES));
        send(peer, ask);
        asked += uint32_t(ask.frame_count);
    }
    enet_host_flush(session.host);
    std::fprintf(stderr, "%s: the other player from %s ran %" PRIu32 " frames further than this side; asking for "
                 "its orders of them\n", session.program, who, plan.take_count);
    std::fflush(stderr);
}

// The frames the host asked one coming back for: its own empire's orders
// in them must be the ones it sent; the other empire's it takes.
const char* hear_frames_asked(const NetMessage& m) {
    if (!session.is_host || session.meet_frame == 0 || session.meet_ready) return "sent frames out of turn";
    const uint64_t last = uint64_t(m.first_frame) + uint64_t(m.frame_count) - 1;
    if (m.first_frame != session.meet_taken_next || last > uint64_t(session.meet_frame))
        return "sent other frames than were asked for";
    if (const char* why = check_frames_taken(m.first_frame, m.frames, m.frame_count, 0, session.own_orders_lost_to))
        return why;
    // Into the lockstep as if they had come as orders: a drop while they
    // run leaves it as it would be after any frame. A host that came back
    // takes the guest's account of its own lost orders too.
    for (int i = 0; i < m.frame_count; ++i) {
        const uint32_t frame = m.first_frame + uint32_t(i);
        lockstep.remote[frame % LOCKSTEP_WINDOW] = m.frames[i].empire[1];
        if (frame <= session.own_orders_lost_to) lockstep.local[frame % LOCKSTEP_WINDOW] = m.frames[i].empire[0];
    }
    session.meet_taken_next = uint32_t(last) + 1;
    if (last < uint64_t(session.meet_frame)) return nullptr;
    lockstep.remote_until = session.meet_frame + 1;
    lockstep.local_until = std::max(lockstep.local_until, session.meet_frame + 1);
    lockstep.sent_until = std::max(lockstep.sent_until, lockstep.local_until);
    session.meet_ready = true;
    std::fprintf(stderr, "%s: running the %" PRIu32 " frames the other player ran further, with its orders\n",
                 session.program, session.meet_frame - session.meet_first + 1);
    return nullptr;
}

// ---- coming back (the returner's side of the handshake)

// Connected: this side says it comes back, with the secret and its frames.
void come_back_hello(ENetPeer* peer) {
    NetMessage hello{};
    hello.kind = NET_HELLO;
    set_own_version(hello);
    hello.role = NET_ROLE_RETURNING;
    hello.secret = back.secret;
    hello.frame = back.held;
    send(peer, hello);
    enet_host_flush(session.host);
}

enum class BackStep : uint8_t {
    going,   // the handshake goes on
    met,     // the host's hash at the meeting frame came
    busy,    // the host holds this side's place for a connection it has not seen drop yet
    failed,  // refused, or the host sent what it should not
};

// What the host says to one coming back; `why` says why it failed. At
// `met`, the meeting frame and the host's state hash there.
BackStep come_back_hears(ENetPeer* peer, const NetMessage& m, char* why, size_t size, uint32_t* join_frame,
                         uint64_t* join_hash) {
    if (m.kind == NET_REFUSE) {
        if (m.refusal == NET_REFUSED_WAIT_OVER) {
            std::snprintf(why, size, "the other player stopped waiting; the game went on without this side");
        } else if (m.refusal == NET_REFUSED_FULL) {
            std::snprintf(why, size, "the game there does not take this side back (its place is not free, or this "
                          "is another game)");
            return BackStep::busy;
        } else {
            const Versions v = versions_of(m);
            std::snprintf(why, size, "the host runs %s, this is %s", v.theirs, v.ours);
        }
        return BackStep::failed;
    }
    if (m.kind == NET_WELCOME && !back.welcomed) {
        if (!same_version(m) || m.secret != back.secret) {
            std::snprintf(why, size, "the host there plays another game");
            return BackStep::failed;
        }
        back.welcomed = true;
        session.delay = m.input_delay;
        session.seed = m.seed;
        session.secret = m.secret;
        session.computer_level = m.computer_level;
        return BackStep::going;
    }
    const char* bad = nullptr;
    if (!back.welcomed) {
        bad = "a message before the welcome";
    } else if (m.kind == NET_FRAMES) {
        if (back.asked_next != 0 || m.first_frame != back.held + back.received + 1) bad = "frames out of turn";
        // In the game, the host cannot be further ahead than this side made
        // orders for, far less than a message holds.
        else if (back.in_game && back.received + uint32_t(m.frame_count) > uint32_t(NET_MAX_FRAMES_FRAMES))
            bad = "more frames than this side made orders for";
        for (int i = 0; bad == nullptr && i < m.frame_count; ++i) {
            if (back.in_game) meet_frames[back.received + uint32_t(i)] = m.frames[i];
            else if (!order_history_add(m.first_frame + uint32_t(i), m.frames[i])) bad = "more frames than it can keep";
        }
        if (bad == nullptr) back.received += uint32_t(m.frame_count);
    } else if (m.kind == NET_ASK_FRAMES) {
        // This side ran frames the host did not: its orders of them go, a
        // message's worth per ask, the asks one after the other up to the
        // last frame this side ran.
        NetMessage& frames = frames_message;
        frames = NetMessage{};
        frames.kind = NET_FRAMES;
        frames.first_frame = m.first_frame;
        frames.frame_count = m.frame_count;
        const uint64_t last = uint64_t(m.first_frame) + uint64_t(m.frame_count) - 1;
        if (back.sent_ahead || back.received != 0 || last > uint64_t(back.held) ||
            (back.asked_next != 0 && m.first_frame != back.asked_next))
            bad = "an ask for frames this side did not run";
        else if (!order_history_read(m.first_frame, m.frame_count, frames.frames))
            bad = "an ask for frames this side no longer holds";
        else {
            send(peer, frames);
            enet_host_flush(session.host);
            back.asked_next = uint32_t(last) + 1;
            back.sent_ahead = last == uint64_t(back.held);
        }
    } else if (m.kind == NET_HASH) {
        if (m.frame != back.held + back.received || (back.asked_next != 0 && !back.sent_ahead)) {
            bad = "a meeting frame that its frames do not reach";
        } else {
            *join_frame = m.frame;
            *join_hash = m.hash;
            return BackStep::met;
        }
    } else if (m.kind != NET_PING && m.kind != NET_PONG) {
        bad = "a message out of turn";
    }
    if (bad == nullptr) return BackStep::going;
    std::snprintf(why, size, "the host sent %s", bad);
    return BackStep::failed;
}

// One try of a guest met through a meeting server at finding its host
// again: the server is asked with the code as by a new process coming back
// (punching, or the relay), the game's socket served meanwhile. A try
// blocks for at most MEET_TRY_MS and never past the wait: the game stands
// paused anyway, and the window keeps answering through the dial hook.
constexpr int64_t MEET_TRY_MS = 8000;
int64_t meet_try_until_ms = 0;
bool meet_try_cut = false;
bool meet_try_given_up = false;

bool meet_try_goes_on() {
    if (!dialling_goes_on()) {
        meet_try_given_up = true;
        return false;
    }
    if (now_ms() < meet_try_until_ms) return true;
    meet_try_cut = true;
    return false;
}

// True with session.redial_to set; false when the try found nothing (the
// next one asks again), or after the waiting ended: the window gave up, or
// the server refused for good (one line on stderr says so).
bool meeting_says_where() {
    meet_try_until_ms = std::min(now_ms() + MEET_TRY_MS, session.wait_since_ms + session.rejoin_wait_s * 1000);
    meet_try_cut = false;
    meet_try_given_up = false;
    if (meet_guest_find(session.host, session.way_address, session.way_port, session.way_code, session.program,
                        &session.redial_to, true, meet_try_goes_on)) {
        if (meet_through_relay(session.redial_to))
            std::fprintf(stderr, "%s: trying to reach the other player through the relay\n", session.program);
        return true;
    }
    if (!meet_try_cut) end_waiting();
    return false;
}

// The guest, dialling its host again: a dial now and then while the wait
// lasts, given up when it does not connect, or connects and does not come
// to the meeting within the handshake's limit.
void redial_service() {
    const int64_t now = now_ms();
    // An address the meeting server just gave is the host's, reopened for
    // this side: its connection is given the handshake's time at once.
    const bool met = session.way_code[0] != '\0';
    const int64_t limit = session.dial_connected || met ? HANDSHAKE_LIMIT_MS : REDIAL_EVERY_MS;
    if (session.dialing != nullptr && now - session.dialed_at_ms >= limit) stop_dialing();
    if (session.dialing != nullptr || now - session.dialed_at_ms < REDIAL_EVERY_MS) return;
    session.dialed_at_ms = now;
    if (met && !meeting_says_where()) {
        session.dialed_at_ms = now_ms();
        return;
    }
    back.welcomed = false;
    back.received = 0;
    back.asked_next = 0;
    back.sent_ahead = false;
    session.dial_connected = false;
    session.dialing = enet_host_connect(session.host, &session.redial_to, 1, 0);
}

// Back with the host, from the game in memory: the lockstep starts again at
// the meeting frame at once (the host's orders after it may come while the
// frames before it run), and the frames this side missed run first.
void redial_met(uint32_t join, uint64_t hash) {
    char who[96];
    describe(session.redial_to, who, sizeof who);
    session.other = session.dialing;
    session.dialing = nullptr;
    session.dial_connected = false;
    session.redialing = false;
    session.waiting_return = false;
    session.other_closed = false;
    session.meet_frame = join;
    session.meet_hash = hash;
    session.meet_first = back.held + 1;
    session.meet_next = back.held + 1;
    session.meet_ready = true;
    for (KeptState& kept : kept_states) kept.frame = 0;
    restart_lockstep_at(join, 1, session.delay);
    delay_back_to_start();
    std::fprintf(stderr, "%s: reached the other player again at %s: %" PRIu32 " frames missed, meeting at frame %"
                 PRIu32 "\n", session.program, who, back.received, join);
    std::fflush(stderr);
    if (back.received == 0) finish_meeting();
}

void redial_hears(const NetMessage& m) {
    char why[160] = "";
    uint32_t join = 0;
    uint64_t hash = 0;
    switch (come_back_hears(session.dialing, m, why, sizeof why, &join, &hash)) {
        case BackStep::going: return;
        case BackStep::met: return redial_met(join, hash);
        // Its side of the old connection has not timed out yet: the next
        // dial may find the place free.
        case BackStep::busy: return stop_dialing();
        case BackStep::failed: {
            char who[96];
            describe(session.redial_to, who, sizeof who);
            std::fprintf(stderr, "%s: cannot get back into the game at %s: %s\n", session.program, who, why);
            return end_waiting();
        }
    }
}

void playing_hears(ENetPeer* peer, const NetMessage& m) {
    if (peer != session.other && session.is_host && watcher_speaks(peer, m)) return;
    if (peer != session.other) {
        if (m.kind == NET_HELLO && session.is_host && m.role == NET_ROLE_RETURNING) return hear_returning(peer, m);
        if (m.kind == NET_HELLO && session.is_host) {
            char who[96];
            describe(peer->address, who, sizeof who);
            std::fprintf(stderr, "%s: refused a third player from %s: this game has two players\n", session.program,
                         who);
            return refuse(peer, NET_REFUSED_FULL);
        }
        return drop(peer, "is not in this game");
    }
    const char* why = nullptr;
    switch (m.kind) {
        case NET_ORDERS: why = lockstep_receive_orders(m.first_frame, m.orders, m.frame_count); break;
        case NET_HASH: why = lockstep_receive_hash(m.frame, m.hash); break;
        // Only the host proposes; the guest changes at the frame it names.
        case NET_DELAY:
            why = session.is_host ? "sent a change of the input delay" : lockstep_change_delay(m.input_delay, m.frame);
            break;
        case NET_PING: {
            NetMessage pong = m;
            pong.kind = NET_PONG;
            send(peer, pong);
            break;
        }
        case NET_PONG: break;
        case NET_STATE: why = hear_state(m); break;
        case NET_FRAMES: why = hear_frames_asked(m); break;
        default: why = "sent a message out of turn"; break;
    }
    if (why != nullptr) drop(peer, why);
}

// ---- serving

void hear(ENetPeer* peer, const ENetPacket* packet) {
    NetMessage m;
    const char* bad = decode_net_message(packet->data, packet->dataLength, m);
    if (peer == session.dialing && session.dialing != nullptr) {
        if (bad == nullptr) return redial_hears(m);
        // Perhaps another program on that port now: the next dial may find the host.
        std::fprintf(stderr, "%s: dropped a try to reach the other player: it sent bad data (%s)\n", session.program,
                     bad);
        return stop_dialing();
    }
    if (bad != nullptr) return drop(peer, bad);
    switch (session.stage) {
        case Stage::host_waiting: return host_hears(peer, m);
        case Stage::playing: return playing_hears(peer, m);
        case Stage::guest_joining:
        case Stage::closed: return;
    }
}

// Connected peers other than the guest: on `address`, or anywhere (0).
size_t strangers_on(enet_uint32 address, const ENetPeer* besides) {
    size_t n = 0;
    for (size_t i = 0; i < session.host->peerCount; ++i) {
        const ENetPeer* peer = &session.host->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED || peer == session.other || peer == besides) continue;
        if (is_watcher(peer)) continue;
        if (address == 0 || peer->address.host == address) ++n;
    }
    return n;
}

// The host takes a new connection: not a third from one address, and
// never into the places kept for the guest and the next to come.
void host_takes(ENetPeer* peer) {
    if (strangers_on(peer->address.host, peer) >= PEERS_PER_ADDRESS)
        return drop(peer, "too many connections from its address");
    if (strangers_on(0, peer) < STRANGER_PLACES) return;
    ENetPeer* oldest = nullptr;
    for (size_t i = 0; i < session.host->peerCount; ++i) {
        ENetPeer* p = &session.host->peers[i];
        if (p->state != ENET_PEER_STATE_CONNECTED || p == session.other || p == peer || is_watcher(p)) continue;
        if (oldest == nullptr || peer_since(p) < peer_since(oldest)) oldest = p;
    }
    if (oldest != nullptr) drop(oldest, "made way for a newer connection");
}

void serve_event(const ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            enet_peer_timeout(event.peer, 0, ENET_GIVE_UP_MS, ENET_GIVE_UP_MS);
            event.peer->data = reinterpret_cast<void*>(intptr_t(now_ms()));
            if (session.is_host) host_takes(event.peer);
            if (event.peer == session.dialing && session.dialing != nullptr) {
                session.dial_connected = true;
                session.dialed_at_ms = now_ms();
                come_back_hello(event.peer);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            hear(event.peer, event.packet);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            watcher_gone(event.peer);
            // A dial that failed: the next one follows.
            if (event.peer == session.dialing && session.dialing != nullptr) {
                session.dialing = nullptr;
                session.dial_connected = false;
                break;
            }
            if (event.peer != session.other) break;
            if (session.stage != Stage::playing)
                std::fprintf(stderr, "%s: the player who joined left before the game began\n", session.program);
            // It closed the connection; only one that says it leaves on purpose
            // is not waited for (a host's wait, rejoin_rules.h).
            if (session.stage == Stage::playing && !session.status.other_left) session.other_closed = true;
            other_side_dropped(drop_cause_of(event.data), "left");
            break;
        case ENET_EVENT_TYPE_NONE: break;
    }
}

// Strangers who connect and never say hello are let go, and so is a guest
// that said hello but does not finish joining: it would hold the game's
// place, and every real guest would be refused as a third player.
void drop_silent_strangers() {
    if (session.host == nullptr || !session.is_host) return;
    const int64_t now = now_ms();
    for (size_t i = 0; i < session.host->peerCount; ++i) {
        ENetPeer* peer = &session.host->peers[i];
        if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
        if (peer == session.other && session.stage == Stage::playing) continue;
        if (is_watcher(peer)) continue;
        const int64_t limit = peer == session.other ? HANDSHAKE_LIMIT_MS : HELLO_LIMIT_MS;
        if (now - peer_since(peer) >= limit)
            drop(peer, peer == session.other ? "did not finish joining within 10 seconds"
                                             : "never said hello within 3 seconds");
    }
}

// In a game: the other side counts as gone once nothing came from it for
// SILENCE_LIMIT_MS (ENet notes the time of every answer it gets).
// While this side did not serve the network (a window opening) the other
// side's answers could not come: the silence counts from the end of it.
void notice_silence() {
    const enet_uint32 now = enet_time_get();
    if (ENET_TIME_DIFFERENCE(now, session.served_at) > 1000) session.busy_until = now;
    session.served_at = now;
    if (session.stage != Stage::playing || session.other == nullptr) return;
    if (session.other->state != ENET_PEER_STATE_CONNECTED) return;
    enet_uint32 silent = ENET_TIME_DIFFERENCE(now, session.other->lastReceiveTime);
    const enet_uint32 since_busy = ENET_TIME_DIFFERENCE(now, session.busy_until);
    if (since_busy < silent) silent = since_busy;
    if (silent < SILENCE_LIMIT_MS) return;
    char why[64];
    std::snprintf(why, sizeof why, "lost the connection (silent for %.1f s)", double(silent) / 1000.0);
    enet_peer_reset(session.other);
    other_side_dropped(DropCause::connection, why);
}

KeptState& kept_state(uint32_t frame) { return kept_states[(frame / LOCKSTEP_HASH_PERIOD) % 4]; }

// Said once, when the two sides' hashes first differ; this side's state at
// that frame goes to the other side, which sends its own.
void note_desync() {
    if (lockstep.state != LockstepState::out_of_step || session.status.out_of_step) return;
    session.status.out_of_step = true;
    session.status.desync_frame = lockstep.desync_frame;
    if (lockstep.hash_missing)
        std::fprintf(stderr,
                     "%s: out of step with the other player at frame %" PRIu32
                     ": its state hash of that frame never came; the game stops\n",
                     session.program, lockstep.desync_frame);
    else
        std::fprintf(stderr, "%s: out of step with the other player at frame %" PRIu32 ": the game stops\n",
                     session.program, lockstep.desync_frame);
    if (lockstep.hash_missing) return;
    const KeptState& kept = kept_state(lockstep.desync_frame);
    if (session.other == nullptr || kept.frame != lockstep.desync_frame) return;
    state_message.kind = NET_STATE;
    state_message.frame = kept.frame;
    state_message.state = kept.state;
    send(session.other, state_message);
    enet_host_flush(session.host);
}

// The other side's state at the frame that parted: both are compared, the
// report written, and the first difference said.
const char* hear_state(const NetMessage& m) {
    note_desync();
    if (!session.status.out_of_step || m.frame != session.status.desync_frame) return "sent a state out of turn";
    if (session.status.desync_named) return nullptr;
    const KeptState& kept = kept_state(m.frame);
    if (kept.frame != m.frame) return nullptr;
    const char* side = session.is_host ? "host" : "guest";
    write_desync_report(session.program, side, m.frame, kept.state, m.state, replay_recording_path(), desync_report);
    session.status.desync_named = true;
    session.status.desync_line = desync_report.line;
    session.status.desync_report = desync_report.path[0] != '\0' ? desync_report.path : nullptr;
    if (desync_report.path[0] != '\0')
        std::fprintf(stderr, "%s: %s; report in %s\n", session.program, desync_report.line, desync_report.path);
    else
        std::fprintf(stderr, "%s: %s\n", session.program, desync_report.line);
    return nullptr;
}

void note_traffic() {
    if (session.host == nullptr) return;
    session.status.bytes_sent += session.host->totalSentData;
    session.status.bytes_received += session.host->totalReceivedData;
    session.status.packets_sent += session.host->totalSentPackets;
    session.status.packets_received += session.host->totalReceivedPackets;
    session.host->totalSentData = 0;
    session.host->totalReceivedData = 0;
    session.host->totalSentPackets = 0;
    session.host->totalReceivedPackets = 0;
}

// ---- the order exchange of the game's frames

// The network is read only when the next frame's orders are not in yet:
// in a steady game each frame's datagram then carries both this side's
// orders and the acknowledgements of the other side's.
bool exchange_ready() {
    // Meeting again after a drop: only the frames before the meeting run,
    // once their orders are in; a guest dialling its host again pauses.
    if (session.meet_frame != 0) {
        if (!session.meet_ready) net_service(0);
        if (session.is_host) return session.meet_ready && lockstep_frame_ready();
        return session.meet_ready && session.meet_next <= session.meet_frame;
    }
    if (session.redialing) {
        net_service(0);
        return false;
    }
    if (lockstep_frame_ready()) return true;
    net_service(0);
    return lockstep_frame_ready();
}

// Frames between a proposed change of the delay and the frame it takes
// effect in, beyond the delay itself: the guest hears of it before the
// host's orders for that frame, which go after it on the same channel.
constexpr uint32_t DELAY_CHANGE_MARGIN = 4;
// The host samples the link every this many frames.
constexpr uint32_t LINK_SAMPLE_FRAMES = 10;

// The host follows the link: it samples ENet's measures, counts its own
// resends as late arrivals, and proposes a new delay when the link asks for
// one (link_delay.h).
void steer_input_delay(uint32_t frame) {
    if (!session.is_host || session.other == nullptr || lockstep.state != LockstepState::playing) return;
    // Not while two sides meet again: the other side hears nothing but the meeting.
    if (session.meet_frame != 0) return;
    if (delay_kept_for_test || frame % LINK_SAMPLE_FRAMES != 0) return;
    const int64_t now = now_ms();
    const ENetPeer* peer = session.other;
    // ENet starts its count of lost datagrams again every 10 s.
    const uint32_t lost = peer->packetsLost;
    uint32_t resent = lost >= session.resends_seen ? lost - session.resends_seen : lost;
    session.resends_seen = lost;
    // Resends come in clumps (one late acknowledgement, several
    // datagrams): a sample with any counts once.
    if (resent > 0) link_delay_note_late(session.link, now);
    link_delay_sample(session.link, now, peer->roundTripTime, peer->roundTripTime + 4 * peer->roundTripTimeVariance);
    const int next = link_delay_next(session.link, now);
    if (next == lockstep.delay || lockstep.pending_delay != 0 || !lockstep_delay_settled()) return;
    const uint32_t from = frame + uint32_t(lockstep.delay) + DELAY_CHANGE_MARGIN;
    if (lockstep_change_delay(next, from) != nullptr) return;
    link_delay_changed(session.link, next, now);
    NetMessage m{};
    m.kind = NET_DELAY;
    m.input_delay = uint8_t(next);
    m.frame = from;
    send(session.other, m);
}

void note_delay_change(uint32_t frame) {
    if (lockstep.delay_changed_in == frame) say_delay_change(lockstep.delay, frame);
}

void exchange_orders(const EmpireOrders& made_now, FrameOrders& frame) {
    // A frame before a meeting runs with the orders one side sent the other
    // (orders made meanwhile go nowhere: play resumes after the meeting).
    if (session.meet_frame != 0 && !session.is_host) {
        frame = meet_frames[session.meet_next - session.meet_first];
        order_history_add(session.meet_next, frame);
        session.meet_next += 1;
        return;
    }
    // The host runs the frames it took from one ahead with both empires'
    // orders as they are in: its own may be the other side's account of
    // those it lost (net_host_come_back), which orders made now must not
    // overwrite.
    if (session.meet_frame != 0) {
        const uint32_t n = lockstep.next_frame;
        frame.empire[0] = lockstep.local[n % LOCKSTEP_WINDOW];
        frame.empire[1] = lockstep.remote[n % LOCKSTEP_WINDOW];
        lockstep.next_frame = n + 1;
        order_history_add(n, frame);
        net_service(0);
        return;
    }
    lockstep_take_frame(made_now, frame);
    note_delay_change(lockstep.next_frame - 1);
    steer_input_delay(lockstep.next_frame - 1);
    // Kept for a player coming back or a watcher; a game longer than the
    // table holds plays on, and only they are turned away.
    order_history_add(lockstep.next_frame - 1, frame);
    net_service(0);
}

void exchange_frame_done() {
    say_other_side_gone();
    // Before a meeting no hash goes to the other side (the meeting frame's
    // comes first); the host's watchers still compare theirs.
    if (session.meet_frame != 0 && session.is_host) {
        const uint32_t frame = lockstep.next_frame - 1;
        if (lockstep_hash_due(frame)) watchers_note_own_hash(frame, game_state_hash());
        if (frame >= session.meet_frame) finish_meeting();
        return;
    }
    if (session.meet_frame != 0) {
        if (session.meet_next > session.meet_frame) finish_meeting();
        return;
    }
    const uint32_t frame = lockstep.next_frame - 1;
    if (session.desync_at != 0 && frame == session.desync_at) {
        if (session.desync_field[0] == '\0') units[EMPIRE_PLAYER].gold += 1.0f;
        else if (!nudge_state_field(session.desync_field))
            std::fprintf(stderr, "%s: the test's desync names no field of the state: %s\n", session.program,
                         session.desync_field);
    }
    if (!lockstep_hash_due(frame)) return;
    KeptState& kept = kept_state(frame);
    kept.frame = frame;
    take_state_snapshot(kept.state);
    const uint64_t hash = game_state_hash();
    lockstep_note_own_hash(frame, hash);
    if (session.is_host) watchers_note_own_hash(frame, hash);
    if (session.other != nullptr) {
        NetMessage m{};
        m.kind = NET_HASH;
        m.frame = frame;
        m.hash = hash;
        send(session.other, m);
        enet_host_flush(session.host);
    }
    note_desync();
}

const OrderExchange network_exchange = {exchange_ready, exchange_orders, exchange_frame_done};

bool start_enet(const char* program) {
    static bool started = false;
    if (!started && enet_initialize() != 0) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return false;
    }
    started = true;
    return true;
}

// The guest: connects to address, says hello and waits for the welcome;
// `shown` names the game in the lines on stderr ("HOST:PORT", or a code).
bool join_handshake(const ENetAddress& address, const char* shown, int64_t* seed) {
    const char* program = session.program;
    session.other = enet_host_connect(session.host, &address, 1, 0);
    if (session.other == nullptr) {
        std::fprintf(stderr, "%s: cannot join %s\n", program, shown);
        net_close();
        return false;
    }
    session.stage = Stage::guest_joining;
    // Said at once: a host that does not answer keeps the guest waiting.
    std::fprintf(stderr, "%s: connecting to %s (trying for %d seconds)...\n", program, shown,
                 int(HANDSHAKE_LIMIT_MS / 1000));
    std::fflush(stderr);
    const int64_t asked_at = now_ms();
    const int64_t deadline = now_ms() + HANDSHAKE_LIMIT_MS;
    bool connected = false;
    const char* failure = "nobody answered within 10 seconds";
    while (now_ms() < deadline) {
        ENetEvent event;
        const int got = enet_host_service(session.host, &event, 50);
        if (got < 0) break;
        if (got == 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected = true;
            note_connection(event.peer->address, uint32_t(now_ms() - asked_at));
            enet_peer_timeout(event.peer, 0, ENET_GIVE_UP_MS, ENET_GIVE_UP_MS);
            NetMessage hello{};
            hello.kind = NET_HELLO;
            set_own_version(hello);
            send(event.peer, hello);
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            failure = connected ? "the host closed the connection" : "nobody answered";
            break;
        }
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        NetMessage m;
        const char* bad = decode_net_message(event.packet->data, event.packet->dataLength, m);
        enet_packet_destroy(event.packet);
        if (bad != nullptr) {
            std::fprintf(stderr, "%s: cannot join %s: the host sent bad data (%s)\n", program, shown, bad);
            net_close();
            return false;
        }
        if (m.kind == NET_PING) {
            m.kind = NET_PONG;
            send(event.peer, m);
            enet_host_flush(session.host);
            continue;
        }
        if (m.kind == NET_REFUSE || (m.kind == NET_WELCOME && !same_version(m))) {
            const Versions v = versions_of(m);
            if (m.kind == NET_REFUSE && m.refusal == NET_REFUSED_FULL)
                std::fprintf(stderr, "%s: cannot join %s: the game there already has two players\n", program,
                             shown);
            else
                std::fprintf(stderr, "%s: cannot join %s: the host runs %s, this is %s\n", program, shown, v.theirs,
                             v.ours);
            net_close();
            return false;
        }
        if (m.kind != NET_WELCOME) continue;
        session.delay = m.input_delay;
        session.seed = m.seed;
        session.secret = m.secret;
        *seed = m.seed;
        // The guest plays at the host's level.
        session.computer_level = m.computer_level;
        computer_level[EMPIRE_COMPUTER] = m.computer_level;
        start_playing();
        std::fprintf(stderr, "%s: joined %s, input delay %d frames, the computer at %s\n", program, shown,
                     session.delay, computer_level_name(m.computer_level));
        return true;
    }
    std::fprintf(stderr, "%s: cannot join %s: %s\n", program, shown, failure);
    net_close();
    return false;
}

}  // namespace

namespace {

// Opens the game's port for a host; any free port instead when that one is
// taken and any_if_taken.
bool open_game_port(uint16_t port, const char* program, bool any_if_taken) {
    session = Session{};
    session.program = program;
    session.is_host = true;
    if (!start_enet(program)) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    session.host = enet_host_create(&address, HOST_PEERS, 1, 0, 0);
    if (session.host == nullptr && any_if_taken) {
        address.port = 0;
        session.host = enet_host_create(&address, HOST_PEERS, 1, 0, 0);
    }
    if (session.host == nullptr) {
        if (any_if_taken) std::fprintf(stderr, "%s: cannot open a port for a network game\n", program);
        else
            std::fprintf(stderr, "%s: cannot open port %u for a network game (is it in use?)\n", program,
                         unsigned(port));
        return false;
    }
    install_raw_datagrams(session.host);
    set_raw_datagram_handler(LAN_QUESTION_KIND, answer_lan_question);
    watchers_reset(session.host, program);
    session.lan_game = std::random_device{}();
    session.rejoin_wait_s = chosen_rejoin_wait_s;
    session.stage = Stage::host_waiting;
    return true;
}

}  // namespace

bool net_host_open(uint16_t port, const char* program) { return open_game_port(port, program, false); }

bool net_host_open_or_any(uint16_t port, const char* program) { return open_game_port(port, program, true); }

uint16_t net_host_port() {
    ENetAddress bound{};
    if (session.host == nullptr || enet_socket_get_address(session.host->socket, &bound) != 0) return 0;
    return bound.port;
}

bool net_host_meet(const char* server, uint16_t port) {
    if (session.stage != Stage::host_waiting) return false;
    std::snprintf(session.way_address, sizeof session.way_address, "%s", server);
    session.way_port = port;
    if (meet_host_register(session.host, server, port, session.program)) return true;
    net_close();
    return false;
}

const char* net_invite_code() { return meet_invite_code(); }

bool net_invite_code_expired() { return meet_code_expired(); }

const char* net_connection_text() { return session.connection; }

void net_host_name(const char* name) {
    PlayerName fitted;
    fit_player_name(name, fitted);
    host_name = fitted;
}

NetWait net_host_wait(int64_t seed, int wait_ms) {
    if (session.stage == Stage::host_waiting) {
        // The seed is the one the welcome carried, once it went out.
        if (!session.welcomed) session.seed = seed;
        net_service(wait_ms);
    }
    if (session.stage == Stage::playing) return NetWait::started;
    return session.stage == Stage::host_waiting ? NetWait::waiting : NetWait::failed;
}

bool net_join(const char* address_text, uint16_t port, const char* program, int64_t* seed) {
    session = Session{};
    session.program = program;
    session.rejoin_wait_s = chosen_rejoin_wait_s;
    if (!start_enet(program)) return false;
    ENetAddress address{};
    address.port = port;
    // ENet speaks IPv4 only: an IPv6 address would only be "no such host".
    if (address_text[0] == '[' || std::strchr(address_text, ':') != nullptr) {
        std::fprintf(stderr,
                     "%s: cannot join %s: IPv6 addresses are not supported yet; use an IPv4 address (as "
                     "192.168.1.20) or a meeting server\n",
                     program, address_text);
        return false;
    }
    if (enet_address_set_host(&address, address_text) != 0) {
        std::fprintf(stderr, "%s: cannot join %s: no such host%s\n", program, address_text,
                     is_invite_code(address_text, nullptr)
                         ? " (an invite code needs a meeting server: --meet SERVER, or meet = SERVER in the settings)"
                         : "");
        return false;
    }
    session.host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (session.host == nullptr) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return false;
    }
    install_raw_datagrams(session.host);
    std::snprintf(session.way_address, sizeof session.way_address, "%s", address_text);
    session.way_port = port;
    char shown[300];
    std::snprintf(shown, sizeof shown, "%s:%u", address_text, unsigned(port));
    return join_handshake(address, shown, seed);
}

bool net_join_code(const char* server, uint16_t server_port, const char* code, const char* program, int64_t* seed) {
    session = Session{};
    session.program = program;
    session.rejoin_wait_s = chosen_rejoin_wait_s;
    if (!start_enet(program)) return false;
    // Any free port, bound now: the meeting server tells the host which.
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    any.port = 0;
    session.host = enet_host_create(&any, 1, 1, 0, 0);
    if (session.host == nullptr) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return false;
    }
    install_raw_datagrams(session.host);
    std::snprintf(session.way_address, sizeof session.way_address, "%s", server);
    session.way_port = server_port;
    std::snprintf(session.way_code, sizeof session.way_code, "%s", code);
    ENetAddress target{};
    if (!meet_guest_find(session.host, server, server_port, code, program, &target)) {
        net_close();
        return false;
    }
    return join_handshake(target, code, seed);
}

void net_guest_ready() {
    if (session.other == nullptr) return;
    send_kind(session.other, NET_READY);
    enet_host_flush(session.host);
}

void net_begin_game() {
    local_empire = net_local_empire();
    // Both sides at the host's level; nobody's computer plays empire 0.
    computer_level[EMPIRE_PLAYER] = LEVEL_NONE;
    computer_level[EMPIRE_COMPUTER] = session.computer_level;
    set_order_exchange(&network_exchange);
    // The host's seed, through the tap so that a recording holds it, on a
    // table as fresh as a replay's.
    empty_unit_slots();
    new_game_seeded(tap_calendar_seconds(session.seed));
    if (session.is_host)
        std::fprintf(stderr, "%s: the game begins, input delay %d frames (round trip %u ms)\n", session.program,
                     session.delay, unsigned(session.worst_round_trip_ms));
}

int net_input_delay() { return session.delay; }

uint64_t net_game_secret() { return session.secret; }

void net_set_rejoin_wait(int64_t seconds) {
    chosen_rejoin_wait_s = seconds;
    session.rejoin_wait_s = seconds;
}


ReplayWayBack net_way_back() {
    const char* code = session.is_host ? meet_invite_code() : session.way_code;
    if (session.is_host)
        return way_back_for(true, "", net_host_port(), session.way_address, session.way_port, code, session.secret,
                            meet_host_token());
    return way_back_for(false, session.way_address, session.way_port, session.way_address, session.way_port, code,
                        session.secret);
}

uint8_t net_computer_level() { return session.computer_level; }

int net_local_empire() { return session.is_host ? 0 : 1; }

void net_service(int wait_ms) {
    if (session.host == nullptr) return;
    // Orders due go out with this service's datagram (not while two sides
    // meet again: the meeting frame's hash comes first).
    if (session.stage == Stage::playing && session.meet_frame == 0) send_due_orders();
    if (session.stage == Stage::host_waiting) meet_host_service(session.other != nullptr);
    if (session.stage == Stage::playing && session.is_host) {
        meet_host_in_game(session.waiting_return);
        // Its guest comes back only through the server, which has lost the
        // game: nothing is left to wait for.
        if (session.waiting_return && meet_host_game_lost()) end_waiting();
    }
    ENetEvent event;
    int got = enet_host_service(session.host, &event, enet_uint32(wait_ms < 0 ? 0 : wait_ms));
    while (got > 0) {
        serve_event(event);
        if (session.host == nullptr) return;
        got = enet_host_check_events(session.host, &event);
    }
    drop_silent_strangers();
    if (session.is_host) watchers_service();
    notice_silence();
    if (session.waiting_return && now_ms() - session.wait_since_ms >= session.rejoin_wait_s * 1000) end_waiting();
    if (session.redialing) redial_service();
    if (session.stage == Stage::playing) note_desync();
    note_traffic();
}

NetStatus net_status() {
    note_traffic();
    session.status.waiting_return = session.waiting_return;
    session.status.redialing = session.redialing;
    session.status.return_seconds_left =
        session.waiting_return ? rejoin_seconds_left(session.rejoin_wait_s, now_ms() - session.wait_since_ms) : 0;
    return session.status;
}

void net_stop_waiting() { end_waiting(); }

void net_set_dial_hook(bool (*serve)()) {
    dial_hook = serve;
    dial_served_ms = 0;
}

void net_close() {
    if (session.host == nullptr) return;
    set_order_exchange(nullptr);
    // Nobody to tell when the connection never came about.
    if (session.other != nullptr && session.other->state != ENET_PEER_STATE_CONNECTED) {
        enet_peer_reset(session.other);
        session.other = nullptr;
    }
    if (session.other != nullptr) {
        send_outbox();
        // Said on purpose: the other side does not wait for this one to come back.
        enet_peer_disconnect_later(session.other, NET_LEAVING);
        // A short wait, so that the other side hears it at once.
        const int64_t deadline = now_ms() + 1000;
        ENetEvent event;
        while (now_ms() < deadline && enet_host_service(session.host, &event, 20) >= 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == session.other) break;
        }
    }
    // A side that closes after the other did says so, not that it plays on.
    if (session.stage == Stage::playing && session.status.other_left && !session.told_left) {
        const uint32_t last = lockstep.next_frame - 1;
        if (session.other_closed)
            std::fprintf(stderr,
                         "%s: both players closed the game: the other first (its orders ran to frame %" PRIu32
                         "), this side after frame %" PRIu32 "\n",
                         session.program, session.status.left_at_frame - 1, last);
        else
            std::fprintf(stderr, "%s: the other player %s; this side closed after frame %" PRIu32 "\n",
                         session.program, gone_why, last);
    }
    // Watchers get every frame of the game, then the goodbye.
    if (session.is_host) watchers_finish(now_ms() + 3000);
    note_traffic();
    meet_end();
    uninstall_raw_datagrams(session.host);
    enet_host_destroy(session.host);
    session.host = nullptr;
    session.other = nullptr;
    session.stage = Stage::closed;
}

namespace {

// Given up on this side, which says why: nothing more to say here.
bool dialling_given_up() {
    net_close();
    return false;
}

// Coming back: opens this side's ENet host and finds the address to connect
// to, the host's own, or through the meeting server asked again with the
// game's code (punching, or its relay). `shown` names the game in the lines
// on stderr. False after one line saying why.
bool way_back_address(const ReplayWayBack& way, const char* program, ENetAddress* address, char* shown,
                      size_t size) {
    const bool met = way.kind == REPLAY_WAY_BACK_MEETING;
    if (met) std::snprintf(shown, size, "%s", way.code);
    else std::snprintf(shown, size, "%s:%u", way.address, unsigned(way.port));
    if ((way.kind != REPLAY_WAY_BACK_ADDRESS && !met) || way.address[0] == '\0') {
        std::fprintf(stderr, "%s: cannot come back: the recording holds no way back into its game\n", program);
        return false;
    }
    if (!met) {
        address->port = way.port;
        if (enet_address_set_host(address, way.address) != 0) {
            std::fprintf(stderr, "%s: cannot come back to %s: no such host\n", program, shown);
            return false;
        }
    }
    // Met through a server: a port of its own now, which the server names to the host.
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    session.host = enet_host_create(met ? &any : nullptr, 1, 1, 0, 0);
    if (session.host == nullptr) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return false;
    }
    std::snprintf(session.way_address, sizeof session.way_address, "%s", way.address);
    session.way_port = way.port;
    if (!met) return true;
    std::snprintf(session.way_code, sizeof session.way_code, "%s", way.code);
    install_raw_datagrams(session.host);
    std::fprintf(stderr, "%s: asking the meeting server %s:%u for the game of %s again...\n", program, way.address,
                 unsigned(way.port), way.code);
    std::fflush(stderr);
    // The window answers meanwhile, as while it dials (the dial hook).
    if (!meet_guest_find(session.host, way.address, way.port, way.code, program, address, true,
                         dialling_goes_on)) {
        net_close();
        return false;
    }
    if (meet_through_relay(*address)) std::fprintf(stderr, "%s: coming back through the relay\n", program);
    return true;
}

}  // namespace

bool net_come_back(const ReplayWayBack& way, uint32_t frame_held, const char* program, uint32_t* join_frame,
                   uint64_t* join_hash) {
    session = Session{};
    session.program = program;
    session.rejoin_wait_s = chosen_rejoin_wait_s;
    if (!start_enet(program)) return false;
    char shown[300];
    ENetAddress address{};
    if (!way_back_address(way, program, &address, shown, sizeof shown)) return false;
    back = ComeBack{};
    back.secret = way.secret;
    back.held = frame_held;
    session.other = enet_host_connect(session.host, &address, 1, 0);
    if (session.other == nullptr) {
        std::fprintf(stderr, "%s: cannot come back to %s\n", program, shown);
        net_close();
        return false;
    }
    session.stage = Stage::guest_joining;
    std::fprintf(stderr, "%s: coming back to %s after frame %" PRIu32 " (trying for %d seconds)...\n", program, shown,
                 frame_held, int(HANDSHAKE_LIMIT_MS / 1000));
    std::fflush(stderr);
    const int64_t deadline = now_ms() + HANDSHAKE_LIMIT_MS;
    bool connected = false;
    char failure[160] = "nobody answered within 10 seconds";
    while (now_ms() < deadline) {
        if (!dialling_goes_on()) return dialling_given_up();
        ENetEvent event;
        const int got = enet_host_service(session.host, &event, 50);
        if (got < 0) break;
        if (got == 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            connected = true;
            enet_peer_timeout(event.peer, 0, ENET_GIVE_UP_MS, ENET_GIVE_UP_MS);
            come_back_hello(event.peer);
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            std::snprintf(failure, sizeof failure, "%s", connected ? "the host closed the connection" : "nobody answered");
            break;
        }
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        NetMessage& m = state_message;
        const char* bad = decode_net_message(event.packet->data, event.packet->dataLength, m);
        enet_packet_destroy(event.packet);
        if (bad != nullptr) {
            std::snprintf(failure, sizeof failure, "the host sent bad data (%s)", bad);
            break;
        }
        const BackStep step = come_back_hears(event.peer, m, failure, sizeof failure, join_frame, join_hash);
        if (step == BackStep::met) {
            session.stage = Stage::playing;
            session.status = NetStatus{};
            return true;
        }
        if (step != BackStep::going) break;
    }
    std::fprintf(stderr, "%s: cannot come back to %s: %s\n", program, shown, failure);
    net_close();
    return false;
}

bool net_host_come_back(const ReplaySession& recorded, uint32_t frame_held, int64_t first_seed,
                        const char* program) {
    const ReplayWayBack& way = recorded.way_back;
    const bool met = way.kind == REPLAY_WAY_BACK_MEETING;
    if ((way.kind != REPLAY_WAY_BACK_ADDRESS && !met) || way.port == 0 || way.secret == 0) {
        std::fprintf(stderr, "%s: cannot take the game back: the recording holds no way back into its game\n",
                     program);
        return false;
    }
    if (met && way.token == 0) {
        std::fprintf(stderr, "%s: cannot take the game back: the recording keeps no token of the meeting server's "
                     "to reopen its code with\n", program);
        return false;
    }
    if (chosen_rejoin_wait_s <= 0) {
        std::fprintf(stderr, "%s: not waiting for the other player to come back (the wait is 0 s)\n", program);
        return false;
    }
    if (order_history_frames() != frame_held) {
        std::fprintf(stderr, "%s: cannot take the game back: its orders were not all kept\n", program);
        return false;
    }
    // Met through a server: a port of its own now, which the server learns
    // from its calls and names to the guest.
    if (!open_game_port(met ? 0 : way.port, program, false)) return false;
    if (met) {
        std::snprintf(session.way_address, sizeof session.way_address, "%s", way.address);
        session.way_port = way.port;
        if (!meet_host_resume(session.host, way.address, way.port, way.code, way.token, program)) {
            net_close();
            return false;
        }
    }
    session.secret = way.secret;
    session.seed = first_seed;
    session.delay = std::clamp(int(recorded.input_delay), LOCKSTEP_MIN_DELAY, LOCKSTEP_MAX_DELAY);
    session.computer_level = recorded.computer_level[EMPIRE_COMPUTER];
    session.stage = Stage::playing;
    local_empire = 0;
    computer_level[EMPIRE_PLAYER] = LEVEL_NONE;
    computer_level[EMPIRE_COMPUTER] = session.computer_level;
    // The game stands after frame_held, paused: nothing of the guest's is in
    // after it, and this side's own orders after it went with the process
    // that dropped (the guest ran with them; it tells them when it comes).
    restart_lockstep_at(frame_held, 0, session.delay);
    lockstep.remote_until = lockstep.next_frame;
    session.own_orders_lost_to = frame_held + REJOIN_MAX_TAKEN_FRAMES;
    session.status.input_delay_now = session.delay;
    link_delay_start(session.link, session.delay, LOCKSTEP_MIN_DELAY, LOCKSTEP_MAX_DELAY, now_ms());
    // Watchers may come: they get every frame from the first, from the
    // order history the recording filled.
    watchers_game_began(session.seed, uint8_t(session.delay), session.computer_level);
    set_order_exchange(&network_exchange);
    session.waiting_return = true;
    session.wait_since_ms = now_ms();
    std::snprintf(session.wait_why, sizeof session.wait_why, "%s", "did not come back");
    if (met)
        std::fprintf(stderr, "%s: took the game back through the meeting server %s:%u with the code %s after frame "
                     "%" PRIu32 ": waiting %" PRId64 " s for the other player to come back\n", program, way.address,
                     unsigned(way.port), way.code, frame_held, session.rejoin_wait_s);
    else
        std::fprintf(stderr, "%s: took the game back on port %u after frame %" PRIu32 ": waiting %" PRId64
                     " s for the other player to come back\n", program, unsigned(way.port), frame_held,
                     session.rejoin_wait_s);
    std::fflush(stderr);
    return true;
}

void net_resume_game(uint32_t join_frame) {
    local_empire = net_local_empire();
    computer_level[EMPIRE_PLAYER] = LEVEL_NONE;
    computer_level[EMPIRE_COMPUTER] = session.computer_level;
    for (KeptState& kept : kept_states) kept.frame = 0;
    restart_lockstep_at(join_frame, net_local_empire(), session.delay);
    delay_back_to_start();
    set_order_exchange(&network_exchange);
    std::fprintf(stderr, "%s: back in the game at frame %" PRIu32 ", input delay %d frames\n", session.program,
                 join_frame, session.delay);
}

void net_test_desync_at(uint32_t frame, const char* field) {
    session.desync_at = frame;
    std::snprintf(session.desync_field, sizeof session.desync_field, "%s", field != nullptr ? field : "");
}

void net_test_pretend_version(const char* game_version, uint16_t protocol) {
    pretend_own_version(game_version, protocol);
}

void net_test_ignore_punches() { meet_test_ignore_punches(); }

void net_test_keep_delay() { delay_kept_for_test = true; }
