#include "platform/net/meet_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/net/raw_datagrams.h"

static_assert(sizeof MEET_MAGIC == RAW_DATAGRAM_MARKER_BYTES + 1, "the meeting's head is the raw marker and a kind");

namespace {

constexpr uint8_t MEETING_KIND = 'M';
constexpr int64_t ANSWER_LIMIT_MS = 10000;   // the server's answers, at most
constexpr int64_t RESEND_MS = 500;           // a request not answered goes again
constexpr int64_t KEEP_MS = 1000;            // the host calls in while it waits
// A host whose game is kept for its guest to come back calls in this often
// while it plays (the server forgets a game after 30 s without a word).
constexpr int64_t PLAYING_KEEP_MS = 10000;
// One coming back asks this long: the host may notice the drop only after
// its 10 s of silence.
constexpr int64_t RETURN_ANSWER_LIMIT_MS = 20000;
constexpr int64_t PUNCH_EVERY_MS = 100;
constexpr int64_t RELAY_EVERY_MS = 300;
// The guest waits this long at the relay for the host to come too.
constexpr int64_t RELAY_LIMIT_MS = 7000;
// Punches answered at most: each answer is one datagram for one, and the
// two sides must not answer each other's answers for ever.
constexpr int PUNCH_ANSWERS = 5;
// Watchers a host punches towards at once (a game takes 8).
constexpr int WATCH_PUNCHES = 8;

// The host's side of one watcher's meeting: the key the server gave both,
// and the watcher's addresses.
struct WatchPunch {
    uint64_t key;            // 0: a free place
    ENetAddress public_address;
    ENetAddress private_address;
    bool private_usable;
    int64_t since_ms;
    int64_t next_punch_ms;
    int answered;
};

struct Meeting {
    bool on;
    MeetRole role;
    const char* program;
    ENetAddress server;
    char server_name[256];
    uint64_t nonce;
    uint64_t cookie;
    uint64_t token;
    uint64_t punch_key;
    char code[MEET_CODE_LENGTH + 1];
    MeetAddress own_private;
    bool got_code;
    bool have_peer;
    ENetAddress other_public;
    ENetAddress other_private;
    bool other_private_usable;
    int64_t peer_since_ms;
    int64_t next_keep_ms;
    int64_t next_punch_ms;
    int64_t next_relay_ms;
    bool punch_seen;
    ENetAddress punch_from;
    int punches_answered;
    bool relay_both;
    bool refused;
    MeetRefusal refusal;
    bool expired;
    bool started;
    bool kept;        // host: the server keeps the game for a guest that drops
    bool reopening;   // host: it waits for its guest to come back
    bool said_lost;   // host: said once that the server no longer knows the game
    bool watching;    // a watcher: asks with WATCH, never goes to the relay
    WatchPunch watchers[WATCH_PUNCHES];   // host: watchers met through the server
};

Meeting meeting = {};
bool punches_ignored = false;  // tests only

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t random_word() {
    uint64_t v = 0;
    while (v == 0) {
        if (getrandom(&v, sizeof v, 0) != sizeof v)
            v = uint64_t(now_ms()) * 0x9e3779b97f4a7c15ULL ^ uint64_t(getpid());
    }
    return v;
}

ENetAddress enet_of(const MeetAddress& a) {
    ENetAddress e{};
    e.host = htonl(a.ip);
    e.port = a.port;
    return e;
}

bool same_address(const ENetAddress& a, const ENetAddress& b) { return a.host == b.host && a.port == b.port; }

void send_message(const ENetAddress& to, const MeetMessage& m) {
    uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
    const size_t n = encode_meet_message(m, bytes);
    send_raw_datagram(to, bytes, n);
}

// The address this machine reaches the server from (no datagram is sent:
// a UDP socket is only pointed at the server), with the game's port.
MeetAddress own_private_address(ENetHost* host) {
    MeetAddress own{0, 0};
    ENetAddress bound{};
    if (enet_socket_get_address(host->socket, &bound) == 0) own.port = bound.port;
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = meeting.server.host;
        to.sin_port = htons(meeting.server.port);
        sockaddr_in mine{};
        socklen_t size = sizeof mine;
        if (connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&mine), &size) == 0)
            own.ip = ntohl(mine.sin_addr.s_addr);
        close(probe);
    }
    return own;
}

void send_request(MeetKind kind) {
    MeetMessage m{};
    m.kind = kind;
    m.cookie = meeting.cookie;
    m.nonce = meeting.nonce;
    m.token = meeting.token;
    m.own_private = meeting.own_private;
    std::memcpy(m.code, meeting.code, sizeof m.code);
    send_message(meeting.server, m);
}

void punch_with(const ENetAddress& to, uint64_t key) {
    MeetMessage m{};
    m.kind = MEET_PUNCH;
    m.punch_key = key;
    m.role = meeting.role;
    send_message(to, m);
}

void punch(const ENetAddress& to) { punch_with(to, meeting.punch_key); }

void punch_both_addresses() {
    punch(meeting.other_public);
    if (meeting.other_private_usable) punch(meeting.other_private);
}

WatchPunch* watch_punch_of(uint64_t key) {
    for (WatchPunch& w : meeting.watchers)
        if (w.key != 0 && w.key == key) return &w;
    return nullptr;
}

// The server paired a watcher with this host: punch towards it for as long
// as it punches. A place whose punching is over makes way.
void add_watch_punch(const MeetMessage& m) {
    if (watch_punch_of(m.punch_key) != nullptr) return;
    const int64_t now = now_ms();
    // A free place, else the one whose punching ended longest ago.
    WatchPunch* place = nullptr;
    for (WatchPunch& w : meeting.watchers) {
        if (w.key == 0) {
            place = &w;
            break;
        }
        if (now - w.since_ms >= MEET_PUNCH_MS && (place == nullptr || w.since_ms < place->since_ms)) place = &w;
    }
    if (place == nullptr) return;
    *place = WatchPunch{};
    place->key = m.punch_key;
    place->public_address = enet_of(m.other_public);
    place->private_address = enet_of(m.other_private);
    place->private_usable =
        m.other_private.ip != 0 && m.other_private.port != 0 && !(m.other_private == m.other_public);
    place->since_ms = now;
    place->next_punch_ms = now;
}

// The host punches towards each watcher paired in the last MEET_PUNCH_MS.
void punch_watchers() {
    const int64_t now = now_ms();
    for (WatchPunch& w : meeting.watchers) {
        if (w.key == 0 || now - w.since_ms >= MEET_PUNCH_MS || now < w.next_punch_ms) continue;
        punch_with(w.public_address, w.key);
        if (w.private_usable) punch_with(w.private_address, w.key);
        w.next_punch_ms = now + PUNCH_EVERY_MS;
    }
}

void hear_server(const MeetMessage& m) {
    switch (m.kind) {
        case MEET_COOKIE:
            if (m.nonce != meeting.nonce) return;
            meeting.cookie = m.cookie;
            // The request again, now with its cookie.
            send_request(meeting.role == MEET_HOST ? MEET_REGISTER : meeting.watching ? MEET_WATCH : MEET_JOIN);
            return;
        case MEET_WATCHER:
            if (meeting.role != MEET_HOST || !meeting.got_code || m.token != meeting.token) return;
            add_watch_punch(m);
            return;
        case MEET_CODE:
            if (meeting.role != MEET_HOST || m.nonce != meeting.nonce || meeting.got_code) return;
            std::memcpy(meeting.code, m.code, sizeof meeting.code);
            meeting.token = m.token;
            meeting.got_code = true;
            return;
        case MEET_PEER:
            // A host that took its game back knows its token, not the
            // nonce the process before it registered with.
            if (m.nonce != meeting.nonce &&
                !(meeting.role == MEET_HOST && meeting.token != 0 && m.token == meeting.token))
                return;
            // Once paired, the same pairing again; a reopened game may pair
            // anew with the next guest (the one before never came through).
            if (meeting.have_peer && !(meeting.reopening && m.punch_key != meeting.punch_key)) return;
            meeting.punch_seen = false;
            meeting.punches_answered = 0;
            meeting.relay_both = false;
            meeting.next_relay_ms = 0;
            meeting.token = m.token;
            meeting.punch_key = m.punch_key;
            meeting.other_public = enet_of(m.other_public);
            meeting.other_private = enet_of(m.other_private);
            // A private address the same as the public one, or none, is not tried twice.
            meeting.other_private_usable =
                m.other_private.ip != 0 && m.other_private.port != 0 && !(m.other_private == m.other_public);
            meeting.have_peer = true;
            meeting.peer_since_ms = now_ms();
            meeting.next_punch_ms = meeting.peer_since_ms;
            return;
        case MEET_RELAYING:
            if (m.token == meeting.token) meeting.relay_both = m.other_relaying != 0;
            return;
        case MEET_REFUSE:
            if (m.nonce != meeting.nonce && (meeting.token == 0 || m.nonce != meeting.token)) return;
            if (meeting.role == MEET_HOST && meeting.got_code) {
                meeting.expired = true;
                return;
            }
            meeting.refused = true;
            meeting.refusal = m.refusal;
            return;
        default: return;
    }
}

bool hear(ENetHost*, const uint8_t* data, size_t size, const ENetAddress& from) {
    if (!meeting.on) return true;
    MeetMessage m;
    if (decode_meet_message(data, size, m) != nullptr) return true;
    if (m.kind == MEET_PUNCH) {
        if (punches_ignored) return true;
        // A watcher's punch, answered whatever the game does meanwhile.
        if (meeting.role == MEET_HOST && m.role == MEET_GUEST) {
            if (WatchPunch* w = watch_punch_of(m.punch_key)) {
                if (w->answered < PUNCH_ANSWERS) {
                    w->answered += 1;
                    punch_with(from, w->key);
                }
                return true;
            }
        }
        if (meeting.started) return true;
        if (!meeting.have_peer || m.punch_key != meeting.punch_key || m.role == meeting.role) return true;
        if (!meeting.punch_seen) {
            meeting.punch_seen = true;
            meeting.punch_from = from;
        }
        // An answer to the first few punches: the other side's router has
        // let this one through, so the answer gets through too.
        if (meeting.punches_answered < PUNCH_ANSWERS) {
            meeting.punches_answered += 1;
            punch(from);
        }
        return true;
    }
    if (same_address(from, meeting.server)) hear_server(m);
    return true;
}

// Resolves the server and readies the meeting on the game's socket.
bool begin(ENetHost* host, MeetRole role, const char* server, uint16_t port, const char* program) {
    meeting = Meeting{};
    meeting.role = role;
    meeting.program = program;
    std::snprintf(meeting.server_name, sizeof meeting.server_name, "%s", server);
    if (enet_address_set_host(&meeting.server, server) != 0) {
        std::fprintf(stderr, "%s: cannot reach the meeting server %s: no such host\n", program, server);
        return false;
    }
    meeting.server.port = port;
    meeting.nonce = random_word();
    meeting.own_private = own_private_address(host);
    set_raw_datagram_handler(MEETING_KIND, hear);
    meeting.on = true;
    return true;
}

// Serves the game's socket for a moment: answers arrive through hear().
void serve(ENetHost* host, int wait_ms) {
    ENetEvent event;
    if (enet_host_service(host, &event, enet_uint32(wait_ms)) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(event.packet);
}

}  // namespace

bool meet_host_register(ENetHost* host, const char* server, uint16_t port, const char* program) {
    if (!begin(host, MEET_HOST, server, port, program)) return false;
    const int64_t deadline = now_ms() + ANSWER_LIMIT_MS;
    int64_t next_send = 0;
    while (!meeting.got_code && !meeting.refused && now_ms() < deadline) {
        if (now_ms() >= next_send) {
            send_request(MEET_REGISTER);
            next_send = now_ms() + RESEND_MS;
        }
        serve(host, 20);
    }
    if (meeting.refused) {
        std::fprintf(stderr, "%s: the meeting server %s refused the game: %s\n", program, server,
                     meet_refusal_text(meeting.refusal));
    } else if (!meeting.got_code) {
        std::fprintf(stderr, "%s: the meeting server %s:%u did not answer within %d seconds\n", program, server,
                     unsigned(port), int(ANSWER_LIMIT_MS / 1000));
    }
    if (!meeting.got_code) {
        meet_end();
        return false;
    }
    meeting.next_keep_ms = now_ms() + KEEP_MS;
    // For scripts: one line they can read the code from.
    std::fprintf(stderr, "invite code: %s\n", meeting.code);
    std::fflush(stderr);
    return true;
}

const char* meet_invite_code() { return meeting.on && meeting.got_code ? meeting.code : nullptr; }

uint64_t meet_host_token() { return meeting.on && meeting.got_code && meeting.role == MEET_HOST ? meeting.token : 0; }

bool meet_host_resume(ENetHost* host, const char* server, uint16_t port, const char* code, uint64_t token,
                      const char* program) {
    if (!begin(host, MEET_HOST, server, port, program)) return false;
    std::snprintf(meeting.code, sizeof meeting.code, "%s", code);
    meeting.token = token;
    meeting.got_code = true;
    // As after the game began, kept: the first service that waits reopens it.
    meeting.kept = true;
    meeting.started = true;
    return true;
}

namespace {

// The host calls in (`call`: KEEP, or REOPEN while it waits for its guest
// to come back), punches towards a guest that was paired, and goes to the
// relay when the guest has not connected once the punching is over.
void host_meets(MeetKind call, bool guest_here) {
    const int64_t now = now_ms();
    if (now >= meeting.next_keep_ms) {
        send_request(call);
        meeting.next_keep_ms = now + KEEP_MS;
    }
    if (!meeting.have_peer) return;
    if (now - meeting.peer_since_ms < MEET_PUNCH_MS) {
        if (now >= meeting.next_punch_ms) {
            punch_both_addresses();
            meeting.next_punch_ms = now + PUNCH_EVERY_MS;
        }
        return;
    }
    // Nothing connected while punching: the relay, for as long as it takes
    // the guest to come through it.
    if (!guest_here && now >= meeting.next_relay_ms) {
        send_request(MEET_RELAY);
        meeting.next_relay_ms = now + KEEP_MS;
    }
}

// Punches both addresses of the other side every PUNCH_EVERY_MS until a
// punch of its comes through or MEET_PUNCH_MS have gone since the pairing.
// `serve_a_moment(ms)` serves the socket; false ends the punching early.
template <typename Serve>
void punch_a_while(Serve serve_a_moment) {
    while (!meeting.punch_seen && now_ms() - meeting.peer_since_ms < MEET_PUNCH_MS) {
        if (now_ms() >= meeting.next_punch_ms) {
            punch_both_addresses();
            meeting.next_punch_ms = now_ms() + PUNCH_EVERY_MS;
        }
        if (!serve_a_moment(10)) return;
    }
}

}  // namespace

void meet_host_service(bool guest_here) {
    if (!meeting.on || meeting.role != MEET_HOST || !meeting.got_code) return;
    punch_watchers();
    if (meeting.started || meeting.expired) return;
    host_meets(MEET_KEEP, guest_here);
}

void meet_host_in_game(bool awaiting_return) {
    if (!meeting.on || meeting.role != MEET_HOST || !meeting.got_code) return;
    punch_watchers();
    if (!meeting.kept) return;
    if (meeting.expired) {
        if (awaiting_return && !meeting.said_lost) {
            meeting.said_lost = true;
            std::fprintf(stderr, "%s: the meeting server no longer knows this game: the other player cannot come "
                         "back through it\n", meeting.program);
        }
        return;
    }
    if (!awaiting_return) {
        // Back, or no longer waited for: the code is closed again.
        if (meeting.reopening) meet_host_game_started(true);
        else if (now_ms() >= meeting.next_keep_ms) {
            send_request(MEET_KEEP);
            meeting.next_keep_ms = now_ms() + PLAYING_KEEP_MS;
        }
        return;
    }
    if (!meeting.reopening) {
        // A new meeting with whoever joins with the code next.
        meeting.reopening = true;
        meeting.started = false;
        meeting.have_peer = false;
        meeting.punch_seen = false;
        meeting.punches_answered = 0;
        meeting.relay_both = false;
        meeting.next_keep_ms = 0;
        meeting.next_relay_ms = 0;
    }
    host_meets(MEET_REOPEN, false);
}

bool meet_code_expired() { return meeting.on && meeting.expired; }

bool meet_host_game_lost() { return meeting.on && meeting.role == MEET_HOST && meeting.kept && meeting.expired; }

void meet_host_game_started(bool keep) {
    if (!meeting.on || meeting.role != MEET_HOST || meeting.started || !meeting.got_code) return;
    meeting.kept = meeting.kept || keep;
    // Twice, in case one is lost; a code left behind expires anyway.
    MeetMessage m{};
    m.kind = MEET_STARTED;
    m.token = meeting.token;
    m.keep = meeting.kept ? 1 : 0;
    send_message(meeting.server, m);
    send_message(meeting.server, m);
    meeting.started = true;
    meeting.reopening = false;
    meeting.next_keep_ms = now_ms() + PLAYING_KEEP_MS;
}

bool meet_guest_find(ENetHost* host, const char* server, uint16_t port, const char* code, const char* program,
                     ENetAddress* target, bool returning, bool (*goes_on)()) {
    if (!begin(host, MEET_GUEST, server, port, program)) return false;
    // Given up by the caller (which says so): nothing more said here.
    bool given_up = false;
    auto serve_a_moment = [&](int wait_ms) {
        if (goes_on != nullptr && !goes_on()) given_up = true;
        else serve(host, wait_ms);
        return !given_up;
    };
    std::memcpy(meeting.code, code, MEET_CODE_LENGTH);
    meeting.code[MEET_CODE_LENGTH] = '\0';
    const char* cannot = returning ? "cannot come back to" : "cannot join";
    const int64_t limit = returning ? RETURN_ANSWER_LIMIT_MS : ANSWER_LIMIT_MS;
    const int64_t deadline = now_ms() + limit;
    int64_t next_send = 0;
    // One coming back is early when the host has not noticed the drop yet
    // (its game's code is still closed), or when someone else with the code
    // was paired first (and is refused by the host for want of the game's
    // secret): it asks again.
    auto closed_for_now = [returning] {
        return returning && (meeting.refusal == MEET_CODE_USED || meeting.refusal == MEET_GAME_TAKEN);
    };
    while (!meeting.have_peer && !(meeting.refused && !closed_for_now()) && now_ms() < deadline) {
        if (now_ms() >= next_send) {
            send_request(MEET_JOIN);
            next_send = now_ms() + RESEND_MS;
        }
        if (!serve_a_moment(20)) break;
    }
    // (A refusal for now may come before the pairing.)
    if (!meeting.have_peer || given_up) {
        if (given_up) {
            // said by the caller
        } else if (meeting.refused && closed_for_now())
            std::fprintf(stderr, "%s: %s %s: its host did not take this side back within %d seconds (the game "
                         "went on without it, or ended)\n", program, cannot, meeting.code, int(limit / 1000));
        else if (meeting.refused)
            std::fprintf(stderr, "%s: %s %s: %s\n", program, cannot, meeting.code,
                         meet_refusal_text(meeting.refusal));
        else
            std::fprintf(stderr, "%s: %s %s: the meeting server %s:%u did not answer within %d seconds\n",
                         program, cannot, meeting.code, server, unsigned(port), int(limit / 1000));
        meet_end();
        return false;
    }
    // Both sides punch at once; the first punch through names the way.
    punch_a_while(serve_a_moment);
    if (meeting.punch_seen && !given_up) {
        *target = meeting.punch_from;
        return true;
    }
    const int64_t relay_deadline = now_ms() + RELAY_LIMIT_MS;
    int64_t next_relay = 0;
    while (!given_up && !meeting.relay_both && !meeting.punch_seen && now_ms() < relay_deadline) {
        if (now_ms() >= next_relay) {
            send_request(MEET_RELAY);
            next_relay = now_ms() + RELAY_EVERY_MS;
        }
        if (!serve_a_moment(20)) break;
    }
    if (given_up) {
        meet_end();
        return false;
    }
    if (meeting.punch_seen) {
        // A late punch: the direct way after all.
        *target = meeting.punch_from;
        return true;
    }
    if (!meeting.relay_both) {
        std::fprintf(stderr, "%s: %s %s: nothing got through to the host, and it did not come to the relay\n",
                     program, cannot, meeting.code);
        meet_end();
        return false;
    }
    *target = meeting.server;
    return true;
}

bool meet_watcher_find(ENetHost* host, const char* server, uint16_t port, const char* code, const char* program,
                       ENetAddress* target) {
    if (!begin(host, MEET_GUEST, server, port, program)) return false;
    meeting.watching = true;
    std::memcpy(meeting.code, code, MEET_CODE_LENGTH);
    meeting.code[MEET_CODE_LENGTH] = '\0';
    const int64_t deadline = now_ms() + ANSWER_LIMIT_MS;
    int64_t next_send = 0;
    // Another watcher being paired with the game is no answer: ask again.
    while (!meeting.have_peer && now_ms() < deadline) {
        if (meeting.refused && meeting.refusal != MEET_TRY_AGAIN) break;
        if (now_ms() >= next_send) {
            meeting.refused = false;
            send_request(MEET_WATCH);
            next_send = now_ms() + RESEND_MS;
        }
        serve(host, 20);
    }
    if (!meeting.have_peer) {
        if (meeting.refused && meeting.refusal == MEET_CODE_USED)
            std::fprintf(stderr, "%s: cannot watch %s: its game has begun, and its host does not keep it on the "
                         "meeting server (it plays with --rejoin-wait 0); watch it at the host's address and port\n",
                         program, meeting.code);
        else if (meeting.refused && meeting.refusal != MEET_TRY_AGAIN)
            std::fprintf(stderr, "%s: cannot watch %s: %s\n", program, meeting.code,
                         meet_refusal_text(meeting.refusal));
        else
            std::fprintf(stderr, "%s: cannot watch %s: the meeting server %s:%u did not pair this watcher within %d "
                         "seconds\n", program, meeting.code, server, unsigned(port), int(ANSWER_LIMIT_MS / 1000));
        meet_end();
        return false;
    }
    // Both sides punch at once; the first punch through names the host's
    // address. A watcher has no relay to fall back on.
    punch_a_while([host](int wait_ms) {
        serve(host, wait_ms);
        return true;
    });
    if (!meeting.punch_seen) {
        std::fprintf(stderr, "%s: cannot watch %s: nothing got through to the host directly, and a watcher cannot "
                     "go through the meeting server's relay; watch it at the host's address and port\n", program,
                     meeting.code);
        meet_end();
        return false;
    }
    *target = meeting.punch_from;
    return true;
}

bool meet_active() { return meeting.on; }

bool meet_through_relay(const ENetAddress& other) { return meeting.on && same_address(other, meeting.server); }

void meet_connection_text(const ENetAddress& other, uint32_t round_trip_ms, char* out, size_t size) {
    if (meet_through_relay(other))
        std::snprintf(out, size, "connected through the relay (round trip %u ms)", unsigned(round_trip_ms));
    else
        std::snprintf(out, size, "connected directly");
}

void meet_end() {
    if (meeting.on) set_raw_datagram_handler(MEETING_KIND, nullptr);
    meeting = Meeting{};
}

void meet_test_ignore_punches() { punches_ignored = true; }
