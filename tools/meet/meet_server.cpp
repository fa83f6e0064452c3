/*
 * Keeps the whole state of the meeting server in fixed-size tables sized once by meet_server_init:
 * game slots, per-IPv4 address records, hash buckets chained through 1-based indices (0 ends a
 * chain), and a ring of recently ended codes. meet_server_receive takes each datagram. One without
 * the meeting marker is forwarded by relay address, and a decoded message goes to its handler,
 * which queues replies in the caller's MeetOutbox. A game goes from waiting (host registered, code
 * listed) to joined (guest paired) to started, possibly kept. end_game frees it, called from
 * STARTED, from the sweep in meet_server_tick or from meet_server_end_all. Cookies and random
 * values come from SipHash under two keys from the caller's secret.
 */
#include "meet_server.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Tokens carry their game's index above 40 random bits.
constexpr int TOKEN_RANDOM_BITS = 40;
// Size of the ring of ended codes; once it wraps, the oldest entries are overwritten and those
// codes read as unknown again.
constexpr uint32_t ENDED_CODES = 4096;
// Least interval between two full sweeps in meet_server_tick.
constexpr int64_t SWEEP_MS = 1000;

// ---- keyed hashing: SipHash-2-4 for cookies and random values

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

// SipHash-2-4 of two 64-bit words.
uint64_t siphash(const uint64_t key[2], uint64_t a, uint64_t b) {
    // SipHash initialisation constants, each xored with one half of the key.
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0];
    uint64_t v1 = 0x646f72616e646f6dULL ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0];
    uint64_t v3 = 0x7465646279746573ULL ^ key[1];
    // The two words are compressed in turn, then a final word carrying the message length, 16
    // bytes, in its top byte.
    for (uint64_t m : {a, b, uint64_t(16) << 56}) {
        v3 ^= m;
        sip_round(v0, v1, v2, v3);
        sip_round(v0, v1, v2, v3);
        v0 ^= m;
    }
    // Finalisation: 0xff into v2, then four more rounds.
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

// Each call hashes the next counter value under random_key, so no two calls hash the same input.
uint64_t next_random(MeetServer& s) { return siphash(s.random_key, s.random_counter++, 0x6b6d); }

// A quick keyed mix for the tables' buckets.
uint64_t mix(uint64_t x, uint64_t key) {
    // Xoring in a server key makes the bucket an address or a code lands in depend on the secret.
    x ^= key;
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Address and port in one word: the IP in bits 16..47, the port in bits 0..15.
uint64_t address_word(const MeetAddress& a) { return (uint64_t(a.ip) << 16) | a.port; }

// Packs the code's characters big-endian, the first character ending up highest.
uint64_t code_word(const char* code) {
    uint64_t w = 0;
    for (size_t i = 0; i < MEET_CODE_LENGTH; ++i) w = (w << 8) | uint8_t(code[i]);
    return w;
}

// Smallest power of two not below n, so bucket_of can mask instead of divide; e.g. 10001 gives
// 16384.
size_t power_of_two_at_least(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Needs a power-of-two bucket count; the low bits of the hash pick the bucket.
uint32_t bucket_of(const std::vector<uint32_t>& buckets, uint64_t hash) {
    return uint32_t(hash & (buckets.size() - 1));
}

// With no log function set, lines are dropped.
void note(MeetServer& s, const char* line) {
    if (s.log != nullptr) s.log(line);
}

// ---- the outbox

MeetSend& add_send(MeetOutbox& out, MeetAddress to) {
    // out.count is reset only by meet_server_receive, so sends must have room for everything one
    // request queues; on_join and pair_watcher each add two.
    MeetSend& send = out.sends[out.count++];
    send.to = to;
    send.data = send.own;
    send.size = 0;
    return send;
}

// Encodes into the send's own buffer and counts the datagram and its bytes.
void answer(MeetServer& s, MeetOutbox& out, MeetAddress to, const MeetMessage& m) {
    MeetSend& send = add_send(out, to);
    send.size = encode_meet_message(m, send.own);
    s.counters.datagrams_out += 1;
    s.counters.bytes_out += send.size;
}

// The refusal echoes the request's nonce, or its token, so the client can match it to what it
// sent.
void refuse(MeetServer& s, MeetOutbox& out, MeetAddress to, uint64_t nonce, MeetRefusal why) {
    MeetMessage m{};
    m.kind = MEET_REFUSE;
    m.nonce = nonce;
    m.refusal = why;
    s.counters.refusals += 1;
    answer(s, out, to, m);
}

// ---- cookies

uint64_t cookie_for(const MeetServer& s, MeetAddress a, int64_t window) {
    // Keyed on the sender's address and the time window, so a cookie echoed from another address,
    // or from windows before the previous one, does not match.
    const uint64_t c = siphash(s.cookie_key, address_word(a), uint64_t(window));
    // 0 stands for no cookie, so a hash of 0 is replaced by 1.
    return c == 0 ? 1 : c;
}

// Windows of cookie_window_ms; init keeps that at least 1, so the division has a nonzero divisor.
int64_t window_of(const MeetServer& s, int64_t now_ms) { return now_ms / s.limits.cookie_window_ms; }

// A cookie holds in the window it was made in and in the next. E.g. with 10000 ms windows, one
// made at 19999 ms is accepted until 29999 ms.
bool cookie_holds(const MeetServer& s, MeetAddress a, uint64_t cookie, int64_t now_ms) {
    const int64_t w = window_of(s, now_ms);
    return cookie != 0 && (cookie == cookie_for(s, a, w) || cookie == cookie_for(s, a, w - 1));
}

// The client must repeat its request with this value, so a request is acted on only after an
// answer has reached the address it came from.
void send_cookie(MeetServer& s, MeetOutbox& out, MeetAddress to, uint64_t nonce, int64_t now_ms) {
    MeetMessage m{};
    m.kind = MEET_COOKIE;
    m.cookie = cookie_for(s, to, window_of(s, now_ms));
    m.nonce = nonce;
    answer(s, out, to, m);
}

// ---- address records

// Guess credit is counted in milliseconds of waiting: each wrong code
// costs guess_refill_ms of it, and it fills up by the clock.
int64_t full_guess_credit(const MeetServer& s) { return int64_t(s.limits.guess_burst) * s.limits.guess_refill_ms; }

// Adds the milliseconds since the last refill, up to the full credit. E.g. with a burst of 5 and
// 2000 ms per guess the cap is 10000, and 3000 ms of quiet adds credit for one and a half guesses.
// A clock that has not advanced adds nothing.
void refill_guesses(const MeetServer& s, MeetAddressRecord& r, int64_t now_ms) {
    if (now_ms > r.refilled_ms) {
        r.guess_credit += now_ms - r.refilled_ms;
        if (r.guess_credit > full_guess_credit(s)) r.guess_credit = full_guess_credit(s);
        r.refilled_ms = now_ms;
    }
}

// Walks the bucket's chain through next; indices are 1-based, so 0 ends the chain.
MeetAddressRecord* find_address(MeetServer& s, uint32_t ip) {
    for (uint32_t i = s.address_buckets[bucket_of(s.address_buckets, mix(ip, s.random_key[1]))]; i != 0;
         i = s.addresses[i - 1].next)
        if (s.addresses[i - 1].ip == ip) return &s.addresses[i - 1];
    return nullptr;
}

// The record of an address, made when it has none; null when the table is full.
MeetAddressRecord* address_record(MeetServer& s, uint32_t ip, int64_t now_ms) {
    if (MeetAddressRecord* r = find_address(s, ip)) {
        refill_guesses(s, *r, now_ms);
        return r;
    }
    // All records are in use; the callers refuse with MEET_SERVER_FULL.
    if (s.free_address == 0) return nullptr;
    const uint32_t index = s.free_address;
    MeetAddressRecord& r = s.addresses[index - 1];
    s.free_address = r.next;
    // A reused record is cleared, then starts with full guess credit.
    r = MeetAddressRecord{};
    r.ip = ip;
    r.used = true;
    r.guess_credit = full_guess_credit(s);
    r.refilled_ms = now_ms;
    // New records go to the head of their bucket's chain.
    uint32_t& head = s.address_buckets[bucket_of(s.address_buckets, mix(ip, s.random_key[1]))];
    r.next = head;
    head = index;
    s.addresses_in_use += 1;
    return &r;
}

// Finds the link that points at index, splices the record out, and pushes it onto the free list
// through the same next field. The record must be in its bucket's chain.
void release_address(MeetServer& s, uint32_t index) {
    MeetAddressRecord& r = s.addresses[index - 1];
    uint32_t* link = &s.address_buckets[bucket_of(s.address_buckets, mix(r.ip, s.random_key[1]))];
    while (*link != index) link = &s.addresses[*link - 1].next;
    *link = r.next;
    r.used = false;
    r.next = s.free_address;
    s.free_address = index;
    s.addresses_in_use -= 1;
}

// ---- codes

uint32_t find_code(const MeetServer& s, const char* code) {
    // The 1-based index of the game whose listed code matches, or 0; only listed codes are in
    // these chains.
    for (uint32_t i = s.code_buckets[bucket_of(s.code_buckets, mix(code_word(code), s.random_key[0]))]; i != 0;
         i = s.games[i - 1].code_next)
        if (std::memcmp(s.games[i - 1].code, code, MEET_CODE_LENGTH) == 0) return i;
    return 0;
}

// Does nothing for an unlisted code. This matters because a freed game's code_next serves as the
// free-list link and must not be spliced.
void unlist_code(MeetServer& s, uint32_t index) {
    MeetGame& g = s.games[index - 1];
    if (!g.code_listed) return;
    uint32_t* link = &s.code_buckets[bucket_of(s.code_buckets, mix(code_word(g.code), s.random_key[0]))];
    while (*link != index) link = &s.games[*link - 1].code_next;
    *link = g.code_next;
    g.code_listed = false;
}

// Linear scan over the whole ring on every lookup.
const MeetEndedCode* find_ended(const MeetServer& s, const char* code) {
    for (const MeetEndedCode& e : s.ended)
        if (e.used && std::memcmp(e.code, code, MEET_CODE_LENGTH) == 0) return &e;
    return nullptr;
}

// Overwrites the oldest slot; a code ended twice takes two slots, and find_ended returns the first
// match in array order.
void remember_ended(MeetServer& s, const char* code, MeetRefusal why) {
    MeetEndedCode& e = s.ended[s.ended_next];
    s.ended_next = (s.ended_next + 1) % ENDED_CODES;
    std::memcpy(e.code, code, sizeof e.code);
    e.why = why;
    e.used = true;
}

// Spends one random word per attempt, taking MEET_CODE_LENGTH alphabet digits from its low end. A
// new code must never match a listed game. For the first 8 attempts it must also avoid the ended
// ring; after that only listed games are checked.
void make_code(MeetServer& s, char* code) {
    for (int attempt = 0;; ++attempt) {
        uint64_t r = next_random(s);
        for (size_t i = 0; i < MEET_CODE_LENGTH; ++i) {
            code[i] = MEET_CODE_ALPHABET[r % MEET_CODE_ALPHABET_SIZE];
            r /= MEET_CODE_ALPHABET_SIZE;
        }
        code[MEET_CODE_LENGTH] = '\0';
        if (find_code(s, code) == 0 && (attempt >= 8 || find_ended(s, code) == nullptr)) return;
    }
}

// ---- the relay's table of sides, by address

uint32_t relay_head(const MeetServer& s, const MeetAddress& a) {
    // Altering random_key[1] by a constant makes the relay buckets differ from those of the
    // address table, which uses the same key.
    return bucket_of(s.relay_buckets, mix(address_word(a), s.random_key[1] ^ 0x5a5a));
}

// Relay entries number the two sides of every game, entry = (index - 1) * 2 + side + 1; e.g. game
// 3, side 1, is entry 6.
RelaySide& side_of(MeetServer& s, uint32_t entry) { return s.games[(entry - 1) / 2].relay[(entry - 1) % 2]; }

// The entry bound to address a, or 0; bind keeps each address bound to at most one side.
uint32_t find_relay_side(MeetServer& s, const MeetAddress& a) {
    for (uint32_t e = s.relay_buckets[relay_head(s, a)]; e != 0; e = side_of(s, e).next)
        if (side_of(s, e).address == a) return e;
    return 0;
}

// Unbinding a side that is not bound does nothing.
void unbind(MeetServer& s, uint32_t entry) {
    RelaySide& side = side_of(s, entry);
    if (!side.bound) return;
    uint32_t* link = &s.relay_buckets[relay_head(s, side.address)];
    while (*link != entry) link = &side_of(s, *link).next;
    *link = side.next;
    side.bound = false;
}

// A fresh binding starts with full rate credit.
void bind(MeetServer& s, uint32_t entry, MeetAddress a, int64_t now_ms) {
    RelaySide& side = side_of(s, entry);
    // A repeated RELAY from the same address keeps the binding and its remaining credit.
    if (side.bound && side.address == a) return;
    // A side that moved to a new address leaves its old bucket first.
    unbind(s, entry);
    // An address serves one game at the relay: a newer game from the same
    // socket takes it over.
    if (const uint32_t other = find_relay_side(s, a)) unbind(s, other);
    side.address = a;
    side.bound = true;
    side.datagram_credit = int64_t(s.limits.relay_datagrams_per_s) * 1000;
    side.byte_credit = int64_t(s.limits.relay_bytes_per_s) * 1000;
    side.refilled_ms = now_ms;
    uint32_t& head = s.relay_buckets[relay_head(s, a)];
    side.next = head;
    head = entry;
}

// Whether the side may send one more datagram of `size` bytes now.
bool within_rate(const MeetServer& s, RelaySide& side, size_t size, int64_t now_ms) {
    // Credits are in thousandths: a datagram costs 1000 and each byte 1000, and every millisecond
    // refills the per-second rate, so an empty credit is full again after one second. E.g. at 50
    // datagrams per second, 20 ms of quiet earns one datagram.
    const int64_t datagrams_full = int64_t(s.limits.relay_datagrams_per_s) * 1000;
    const int64_t bytes_full = int64_t(s.limits.relay_bytes_per_s) * 1000;
    if (now_ms > side.refilled_ms) {
        const int64_t ms = now_ms - side.refilled_ms;
        side.datagram_credit += ms * int64_t(s.limits.relay_datagrams_per_s);
        side.byte_credit += ms * int64_t(s.limits.relay_bytes_per_s);
        if (side.datagram_credit > datagrams_full) side.datagram_credit = datagrams_full;
        if (side.byte_credit > bytes_full) side.byte_credit = bytes_full;
        side.refilled_ms = now_ms;
    }
    const int64_t bytes = int64_t(size) * 1000;
    // A datagram that fails either check spends nothing.
    if (side.datagram_credit < 1000 || side.byte_credit < bytes) return false;
    side.datagram_credit -= 1000;
    side.byte_credit -= bytes;
    return true;
}

// ---- games

uint64_t make_token(MeetServer& s, uint32_t index) {
    // The random part is never 0 and the index is at least 1, so a token is never 0. The index in
    // the top bits lets game_of_token find the slot directly.
    uint64_t r = next_random(s) & ((uint64_t(1) << TOKEN_RANDOM_BITS) - 1);
    if (r == 0) r = 1;
    return (uint64_t(index) << TOKEN_RANDOM_BITS) | r;
}

// The game and side a token names, or 0.
uint32_t game_of_token(const MeetServer& s, uint64_t token, int* side) {
    // Anything outside 1..games.size(), or naming a free slot, is rejected before the two tokens
    // are compared.
    const uint64_t index = token >> TOKEN_RANDOM_BITS;
    if (index == 0 || index > s.games.size()) return 0;
    const MeetGame& g = s.games[index - 1];
    if (g.stage == GameStage::free) return 0;
    for (int i = 0; i < 2; ++i)
        if (g.tokens[i] == token) {
            *side = i;
            return uint32_t(index);
        }
    return 0;
}

// Logs the game's line, moves a listed code into the ended ring with the refusal later joiners
// get, and unbinds both relay sides. It then lowers the address's game count and pushes the
// cleared slot onto the free list through code_next.
void end_game(MeetServer& s, uint32_t index, const char* why, MeetRefusal remembered, int64_t now_ms) {
    MeetGame& g = s.games[index - 1];
    char host[32], guest[32], line[256];
    format_meet_address(g.host, host, sizeof host);
    // A guest port of 0 means no guest joined.
    if (g.guest.port != 0) format_meet_address(g.guest, guest, sizeof guest);
    else std::snprintf(guest, sizeof guest, "none");
    char how[80];
    if (g.relayed_datagrams > 0)
        std::snprintf(how, sizeof how, "relayed %" PRIu64 " bytes in %" PRIu64 " datagrams", g.relayed_bytes,
                      g.relayed_datagrams);
    else
        std::snprintf(how, sizeof how, "nothing relayed");
    std::snprintf(line, sizeof line, "game %s: %s after %" PRId64 " s; host %s, guest %s, %s", g.code, why,
                  (now_ms - g.created_ms) / 1000, host, guest, how);
    note(s, line);
    // A code already unlisted at STARTED keeps the ended entry made then.
    if (g.code_listed) {
        unlist_code(s, index);
        remember_ended(s, g.code, remembered);
    }
    unbind(s, (index - 1) * 2 + 1);
    unbind(s, (index - 1) * 2 + 2);
    // address_record is 1-based, 0 meaning none; the count is not taken below zero.
    if (g.address_record != 0) {
        MeetAddressRecord& r = s.addresses[g.address_record - 1];
        if (r.games > 0) r.games -= 1;
    }
    g = MeetGame{};
    g.code_next = s.free_game;
    s.free_game = index;
    s.games_in_use -= 1;
}

// Tells one side about the other: its own nonce and token, the shared punch key, and the other
// side's public and private addresses.
MeetMessage peer_message(const MeetGame& g, int side) {
    MeetMessage m{};
    m.kind = MEET_PEER;
    m.nonce = side == MEET_HOST ? g.host_nonce : g.guest_nonce;
    m.token = g.tokens[side];
    m.punch_key = g.punch_key;
    m.other_public = side == MEET_HOST ? g.guest : g.host;
    m.other_private = side == MEET_HOST ? g.guest_private : g.host_private;
    return m;
}

// The lifetime in whole seconds, capped at 65535 to fit its 16 bits.
void code_message(const MeetServer& s, const MeetGame& g, MeetMessage& m) {
    m = MeetMessage{};
    m.kind = MEET_CODE;
    m.nonce = g.host_nonce;
    std::memcpy(m.code, g.code, sizeof m.code);
    m.token = g.tokens[MEET_HOST];
    m.lifetime_s = uint16_t(s.limits.code_lifetime_ms / 1000 > 65535 ? 65535 : s.limits.code_lifetime_ms / 1000);
}

// ---- the requests

void on_register(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m, MeetOutbox& out) {
    // Without a valid cookie nothing is allocated; the host gets a cookie and repeats the request.
    if (!cookie_holds(s, from, m.cookie, now)) return send_cookie(s, out, from, m.nonce, now);
    MeetAddressRecord* r = address_record(s, from.ip, now);
    if (r == nullptr) return refuse(s, out, from, m.nonce, MEET_SERVER_FULL);
    MeetMessage reply;
    // The same request again (its answer was lost): the same code.
    if (r->last_nonce == m.nonce && r->last_game != 0) {
        // A repeated REGISTER matches the record's last nonce. The stored game must still be
        // alive, with the same nonce and host address, before its code is sent again.
        const MeetGame& g = s.games[r->last_game - 1];
        if (g.stage != GameStage::free && g.host_nonce == m.nonce && g.host == from) {
            code_message(s, g, reply);
            return answer(s, out, from, reply);
        }
    }
    // The repeat check comes first, so a host at its limit still gets its existing code back.
    if (r->games >= s.limits.games_per_address) return refuse(s, out, from, m.nonce, MEET_TOO_MANY_GAMES);
    if (s.free_game == 0) return refuse(s, out, from, m.nonce, MEET_SERVER_FULL);
    const uint32_t index = s.free_game;
    MeetGame& g = s.games[index - 1];
    // Free slots are chained through code_next.
    s.free_game = g.code_next;
    g = MeetGame{};
    g.stage = GameStage::waiting;
    make_code(s, g.code);
    g.host = from;
    g.host_private = m.own_private;
    g.host_nonce = m.nonce;
    g.tokens[MEET_HOST] = make_token(s, index);
    g.tokens[MEET_GUEST] = make_token(s, index);
    // Setting the low bit keeps the key nonzero.
    g.punch_key = next_random(s) | 1;
    // Stored 1-based so that 0 can mean no record.
    g.address_record = uint32_t(r - s.addresses.data()) + 1;
    g.created_ms = now;
    g.host_seen_ms = now;
    uint32_t& head = s.code_buckets[bucket_of(s.code_buckets, mix(code_word(g.code), s.random_key[0]))];
    g.code_next = head;
    head = index;
    g.code_listed = true;
    r->games += 1;
    r->last_nonce = m.nonce;
    r->last_game = index;
    s.games_in_use += 1;
    s.counters.games_registered += 1;
    code_message(s, g, reply);
    answer(s, out, from, reply);
}

void on_keep(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m, MeetOutbox& out) {
    int side = 0;
    const uint32_t index = game_of_token(s, m.token, &side);
    // Only the host's token keeps a game alive.
    if (index == 0 || side != MEET_HOST) return refuse(s, out, from, m.token, MEET_UNKNOWN_TOKEN);
    MeetGame& g = s.games[index - 1];
    // A game that started without being kept is finished with its code.
    if (g.stage == GameStage::started && !g.kept) return refuse(s, out, from, m.token, MEET_CODE_USED);
    // The host's router may have moved it to another port.
    g.host = from;
    // Once a guest has joined, each KEEP repeats the pairing, so a lost PEER is made up for.
    g.host_seen_ms = now;
    if (g.stage == GameStage::joined) return answer(s, out, from, peer_message(g, MEET_HOST));
    MeetMessage reply{};
    reply.kind = MEET_WAITING;
    reply.token = m.token;
    answer(s, out, from, reply);
}

// A JOIN or a WATCH: its cookie, its address's guesses and its code
// checked, each refusal answered. The game of the code, or 0 once answered.
uint32_t game_asked_for(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m, MeetOutbox& out) {
    if (!cookie_holds(s, from, m.cookie, now)) {
        send_cookie(s, out, from, m.nonce, now);
        return 0;
    }
    MeetAddressRecord* r = address_record(s, from.ip, now);
    // A request is refused once the credit is below the cost of one guess.
    if (r == nullptr || r->guess_credit < s.limits.guess_refill_ms) {
        refuse(s, out, from, m.nonce, r == nullptr ? MEET_SERVER_FULL : MEET_TOO_MANY_GUESSES);
        return 0;
    }
    const uint32_t index = find_code(s, m.code);
    // Only a wrong code spends credit; for a code in the ended ring, the refusal says why that
    // game ended.
    if (index == 0) {
        r->guess_credit -= s.limits.guess_refill_ms;
        const MeetEndedCode* ended = find_ended(s, m.code);
        refuse(s, out, from, m.nonce, ended != nullptr ? ended->why : MEET_UNKNOWN_CODE);
    }
    // A nonzero index has no answer queued yet; the caller answers.
    return index;
}

void on_join(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m, MeetOutbox& out) {
    const uint32_t index = game_asked_for(s, now, from, m, out);
    if (index == 0) return;
    MeetGame& g = s.games[index - 1];
    // A kept game takes a guest while its host waits for the one who left.
    const bool reopened = g.kept && g.reopened_ms != 0 && now - g.reopened_ms < s.limits.reopen_hold_ms;
    // reopened holds for reopen_hold_ms after the host's last REOPEN; STARTED sets reopened_ms
    // back to 0.
    if (g.stage == GameStage::started && !reopened) return refuse(s, out, from, m.nonce, MEET_CODE_USED);
    if (g.stage == GameStage::joined) {
        // A repeated JOIN with the same nonce re-sends the pairing and follows a changed guest
        // port.
        if (g.guest_nonce == m.nonce) {
            g.guest = from;
            return answer(s, out, from, peer_message(g, MEET_GUEST));
        }
        // Another guest may replace a joined one only while the game is reopened and the earlier
        // pairing is at least return_pairing_ms old.
        if (!reopened || now - g.joined_ms < s.limits.return_pairing_ms)
            return refuse(s, out, from, m.nonce, MEET_GAME_TAKEN);
    }
    // The new guest token makes game_of_token stop matching the old one, and the new punch key
    // separates this meeting from the last.
    if (g.kept) {
        // Paired anew: the side that went (or a guest that never came
        // through) neither punches into this meeting nor holds the relay.
        g.tokens[MEET_GUEST] = make_token(s, index);
        g.punch_key = next_random(s) | 1;
        unbind(s, (index - 1) * 2 + 2);
    }
    g.joined_ms = now;
    g.stage = GameStage::joined;
    g.guest = from;
    g.guest_private = m.own_private;
    g.guest_nonce = m.nonce;
    answer(s, out, from, peer_message(g, MEET_GUEST));
    // The host hears at once; its next KEEP would tell it too.
    answer(s, out, g.host, peer_message(g, MEET_HOST));
}

// A private address is given only to a side behind the same public address
// (the same router): anyone else could not reach it, and a host must not be
// made to send to an address of a stranger's choosing.
MeetAddress private_for(const MeetAddress& own_public, const MeetAddress& own_private, const MeetAddress& to) {
    return own_public.ip == to.ip ? own_private : MeetAddress{0, 0};
}

// The watcher and the host each told of the other, to punch with the
// watcher's key.
void pair_watcher(MeetServer& s, const MeetGame& g, MeetOutbox& out) {
    // Two sends: PEER to the watcher and WATCHER to the host, both carrying watch_key.
    MeetMessage to_watcher{};
    to_watcher.kind = MEET_PEER;
    to_watcher.nonce = g.watch_nonce;
    to_watcher.token = g.watch_key;   // a watcher holds no side of the game
    to_watcher.punch_key = g.watch_key;
    to_watcher.other_public = g.host;
    to_watcher.other_private = private_for(g.host, g.host_private, g.watcher);
    answer(s, out, g.watcher, to_watcher);
    MeetMessage to_host{};
    to_host.kind = MEET_WATCHER;
    to_host.token = g.tokens[MEET_HOST];
    to_host.punch_key = g.watch_key;
    to_host.other_public = g.watcher;
    // Already filtered by private_for when it was stored.
    to_host.other_private = g.watcher_private;
    answer(s, out, g.host, to_host);
}

// A watcher with the code: paired with the host while the host calls in,
// before its game begins or while a kept game is played.
void on_watch(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m, MeetOutbox& out) {
    const uint32_t index = game_asked_for(s, now, from, m, out);
    if (index == 0) return;
    MeetGame& g = s.games[index - 1];
    // As with KEEP, a game that started without being kept takes no watcher.
    if (g.stage == GameStage::started && !g.kept) return refuse(s, out, from, m.nonce, MEET_CODE_USED);
    // The same watcher again (an answer was lost): the same pairing.
    if (g.watch_nonce == m.nonce && g.watcher == from) return pair_watcher(s, g, out);
    // One watcher pairing at a time: a different watcher must wait until watch_pairing_ms have
    // passed since the last one.
    if (g.watch_nonce != 0 && now - g.watch_ms < s.limits.watch_pairing_ms)
        return refuse(s, out, from, m.nonce, MEET_TRY_AGAIN);
    g.watch_nonce = m.nonce;
    g.watch_key = next_random(s) | 1;
    g.watcher = from;
    // Filtered when stored, so pair_watcher can pass it to the host as it is.
    g.watcher_private = private_for(from, m.own_private, g.host);
    g.watch_ms = now;
    s.counters.watchers_paired += 1;
    pair_watcher(s, g, out);
}

void on_relay(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m, MeetOutbox& out) {
    int side = 0;
    const uint32_t index = game_of_token(s, m.token, &side);
    if (index == 0) return refuse(s, out, from, m.token, MEET_UNKNOWN_TOKEN);
    MeetGame& g = s.games[index - 1];
    // A waiting game has no guest yet, so there is nobody to relay to.
    if (g.stage == GameStage::waiting) return refuse(s, out, from, m.token, MEET_UNKNOWN_TOKEN);
    // Read before binding, so games_relayed counts the moment a bind completes the pair.
    const bool both_before = g.relay[0].bound && g.relay[1].bound;
    bind(s, (index - 1) * 2 + uint32_t(side) + 1, from, now);
    g.relay_seen_ms = now;
    if (side == MEET_HOST) g.host_seen_ms = now;
    if (!both_before && g.relay[0].bound && g.relay[1].bound) s.counters.games_relayed += 1;
    MeetMessage reply{};
    reply.kind = MEET_RELAYING;
    reply.token = m.token;
    // Tells the sender whether the other side is bound yet.
    reply.other_relaying = g.relay[1 - side].bound ? 1 : 0;
    answer(s, out, from, reply);
}

void on_started(MeetServer& s, int64_t now, const MeetMessage& m) {
    int side = 0;
    const uint32_t index = game_of_token(s, m.token, &side);
    // STARTED gets no answer, and only the host's token counts.
    if (index == 0 || side != MEET_HOST) return;
    MeetGame& g = s.games[index - 1];
    // Every STARTED from the host closes the reopening window, even for a game already started.
    g.reopened_ms = 0;
    if (g.stage == GameStage::started) return;
    const bool relayed = g.relay[0].bound && g.relay[1].bound;
    // A kept game stays listed and is ended only by the sweep, once its host stops calling in.
    if (m.keep != 0 || g.kept) {
        // The code stays, refused to everyone, for as long as the host
        // calls in: a guest that drops may find the game again through it.
        char host[32], guest[32], line[256];
        format_meet_address(g.host, host, sizeof host);
        format_meet_address(g.guest, guest, sizeof guest);
        std::snprintf(line, sizeof line, "game %s: %s, %s (host %s, guest %s)", g.code,
                      g.kept ? "the two sides met again" : "began",
                      relayed ? "through the relay" : "connected directly", host, guest);
        if (!g.kept) std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line),
                                   "; kept while its host plays, for its guest to come back");
        note(s, line);
        g.kept = true;
        g.stage = GameStage::started;
        g.host_seen_ms = now;
        g.relay_seen_ms = now;
        return;
    }
    // Relayed and not kept: the code is unlisted and remembered, but the slot lives on for the
    // relay until it goes quiet.
    if (relayed) {
        // The code ends; the relay carries the game on.
        unlist_code(s, index);
        remember_ended(s, g.code, MEET_CODE_USED);
        g.stage = GameStage::started;
        g.relay_seen_ms = now;
        return;
    }
    // Connected directly and not kept: the server has nothing more to do for this game.
    end_game(s, index, "began, connected directly", MEET_CODE_USED, now);
}

// The host of a kept game waits for its guest to come back: the code takes
// a guest again for a moment after each REOPEN.
void on_reopen(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m, MeetOutbox& out) {
    int side = 0;
    const uint32_t index = game_of_token(s, m.token, &side);
    if (index == 0 || side != MEET_HOST) return refuse(s, out, from, m.token, MEET_UNKNOWN_TOKEN);
    MeetGame& g = s.games[index - 1];
    // Only kept games can reopen.
    if (!g.kept) return refuse(s, out, from, m.token, MEET_CODE_USED);
    g.host = from;
    g.host_seen_ms = now;
    // Opens the window in which on_join takes a new guest.
    g.reopened_ms = now;
    if (g.stage == GameStage::joined) return answer(s, out, from, peer_message(g, MEET_HOST));
    MeetMessage reply{};
    reply.kind = MEET_WAITING;
    reply.token = m.token;
    answer(s, out, from, reply);
}

void forward(MeetServer& s, int64_t now, MeetAddress from, const uint8_t* data, size_t size, MeetOutbox& out) {
    const uint32_t entry = find_relay_side(s, from);
    // Datagrams from an address bound to no side are dropped and counted.
    if (entry == 0) {
        s.counters.dropped += 1;
        return;
    }
    // Inverts the entry numbering of side_of.
    const uint32_t index = (entry - 1) / 2 + 1;
    const int side = int((entry - 1) % 2);
    MeetGame& g = s.games[index - 1];
    RelaySide& other = g.relay[1 - side];
    // Also dropped while the other side is unbound; the rate is charged to the sender's side.
    if (!other.bound || !within_rate(s, g.relay[side], size, now)) {
        s.counters.dropped += 1;
        return;
    }
    g.relay_seen_ms = now;
    // A host whose game runs through the relay is still there.
    if (side == MEET_HOST) g.host_seen_ms = now;
    g.relayed_bytes += size;
    g.relayed_datagrams += 1;
    MeetSend& send = add_send(out, other.address);
    // Points at the caller's datagram instead of copying it, so the outbox must be sent before
    // that buffer is reused.
    send.data = data;
    send.size = size;
    s.counters.datagrams_out += 1;
    s.counters.bytes_out += size;
}

}  // namespace

void meet_server_init(MeetServer& s, const MeetLimits& limits, const uint64_t secret[4]) {
    s.limits = limits;
    // Both are kept at least 1 ms: the cookie window divides the clock, and the guess cost gates
    // every code lookup.
    if (s.limits.guess_refill_ms < 1) s.limits.guess_refill_ms = 1;
    if (s.limits.cookie_window_ms < 1) s.limits.cookie_window_ms = 1;
    s.cookie_key[0] = secret[0];
    s.cookie_key[1] = secret[1];
    s.random_key[0] = secret[2];
    s.random_key[1] = secret[3];
    s.random_counter = 1;
    const uint32_t games = limits.max_games;
    // Addresses: every game's host, and as many guests and guessers again.
    const uint32_t addresses = games * 2 + 64;
    // With 10000 games: 20064 address records, 32768 address buckets, 16384 code buckets (from
    // 10001) and 32768 relay buckets (from 20001).
    s.games.assign(games, MeetGame{});
    s.code_buckets.assign(power_of_two_at_least(games + 1), 0);
    s.relay_buckets.assign(power_of_two_at_least(size_t(games) * 2 + 1), 0);
    s.addresses.assign(addresses, MeetAddressRecord{});
    s.address_buckets.assign(power_of_two_at_least(addresses), 0);
    s.ended.assign(ENDED_CODES, MeetEndedCode{});
    s.ended_next = 0;
    // Chains every slot into the free list, each 1-based slot linking to the next and the last to
    // 0.
    for (uint32_t i = 0; i < games; ++i) s.games[i].code_next = i + 1 < games ? i + 2 : 0;
    s.free_game = games > 0 ? 1 : 0;
    for (uint32_t i = 0; i < addresses; ++i) s.addresses[i].next = i + 1 < addresses ? i + 2 : 0;
    s.free_address = addresses > 0 ? 1 : 0;
    s.games_in_use = 0;
    s.addresses_in_use = 0;
    // A last_sweep_ms of 0 makes the first tick sweep at once.
    s.last_sweep_ms = 0;
    s.counters = MeetCounters{};
}

// Leaves every table empty; the server needs meet_server_init again before further use.
void meet_server_free(MeetServer& s) {
    s.games = {};
    s.code_buckets = {};
    s.relay_buckets = {};
    s.addresses = {};
    s.address_buckets = {};
    s.ended = {};
}

void meet_server_receive(MeetServer& s, int64_t now, MeetAddress from, const uint8_t* data, size_t size,
                         MeetOutbox& out) {
    // The outbox holds only this datagram's sends; the caller must send them before the next call.
    out.count = 0;
    s.counters.datagrams_in += 1;
    s.counters.bytes_in += size;
    // Whatever carries the game's raw marker (a meeting message, a LAN
    // question) is never forwarded; everything else is the game's own.
    const size_t marker = sizeof MEET_MAGIC - 1;
    // marker excludes the string's terminating null. Datagrams shorter than it, or not starting
    // with it, go to the relay.
    if (size < marker || std::memcmp(data, MEET_MAGIC, marker) != 0) return forward(s, now, from, data, size, out);
    MeetMessage m;
    // decode returns non-null on failure. Malformed messages, and senders with a zero address or
    // port, are dropped without an answer.
    if (decode_meet_message(data, size, m) != nullptr || from.ip == 0 || from.port == 0) {
        s.counters.dropped += 1;
        return;
    }
    switch (m.kind) {
        case MEET_REGISTER: return on_register(s, now, from, m, out);
        case MEET_KEEP: return on_keep(s, now, from, m, out);
        case MEET_JOIN: return on_join(s, now, from, m, out);
        case MEET_WATCH: return on_watch(s, now, from, m, out);
        case MEET_RELAY: return on_relay(s, now, from, m, out);
        // STARTED takes no sender or outbox because it is never answered.
        case MEET_STARTED: return on_started(s, now, m);
        case MEET_REOPEN: return on_reopen(s, now, from, m, out);
        default: s.counters.dropped += 1; return;
    }
}

void meet_server_tick(MeetServer& s, int64_t now) {
    // Sweeps at most once per SWEEP_MS.
    if (now - s.last_sweep_ms < SWEEP_MS && s.last_sweep_ms != 0) return;
    s.last_sweep_ms = now;
    for (uint32_t i = 0; i < s.games.size(); ++i) {
        const MeetGame& g = s.games[i];
        if (g.stage == GameStage::free) continue;
        // Kept games depend only on the host calling in, measured against waiting_idle_ms.
        if (g.kept) {
            // However long the game: as long as its host calls in.
            if (now - g.host_seen_ms >= s.limits.waiting_idle_ms)
                end_game(s, i + 1, "over, its host went quiet", MEET_CODE_USED, now);
            continue;
        }
        // A relayed game that has started lives while datagrams pass or RELAY arrives.
        if (g.stage == GameStage::started) {
            if (now - g.relay_seen_ms >= s.limits.relay_idle_ms)
                end_game(s, i + 1, "relay went quiet", MEET_CODE_USED, now);
            continue;
        }
        // Waiting or joined games end when the code's lifetime runs out or the host stops calling
        // in, whichever comes first; later joiners see MEET_EXPIRED_CODE.
        if (now - g.created_ms >= s.limits.code_lifetime_ms)
            end_game(s, i + 1, "code expired", MEET_EXPIRED_CODE, now);
        else if (now - g.host_seen_ms >= s.limits.waiting_idle_ms)
            end_game(s, i + 1, g.stage == GameStage::joined ? "host went quiet after a guest joined" : "host went quiet",
                     MEET_EXPIRED_CODE, now);
    }
    for (uint32_t i = 0; i < s.addresses.size(); ++i) {
        MeetAddressRecord& r = s.addresses[i];
        // A record is freed only once it holds no games and its guess credit is full again, so an
        // address that just guessed wrong keeps its debt.
        if (!r.used || r.games != 0) continue;
        refill_guesses(s, r, now);
        if (r.guess_credit >= full_guess_credit(s)) release_address(s, i + 1);
    }
}

uint32_t meet_games_in_use(const MeetServer& s) { return s.games_in_use; }

// Bucket arrays hold 4-byte indices.
size_t meet_server_table_bytes(const MeetServer& s) {
    return s.games.size() * sizeof(MeetGame) + s.code_buckets.size() * 4 + s.relay_buckets.size() * 4 +
           s.addresses.size() * sizeof(MeetAddressRecord) + s.address_buckets.size() * 4 +
           s.ended.size() * sizeof(MeetEndedCode);
}

// Formats a host-order address as a.b.c.d:port; snprintf truncates to size.
void format_meet_address(const MeetAddress& a, char* out, size_t size) {
    std::snprintf(out, size, "%u.%u.%u.%u:%u", unsigned(a.ip >> 24), unsigned((a.ip >> 16) & 255),
                  unsigned((a.ip >> 8) & 255), unsigned(a.ip & 255), unsigned(a.port));
}

void meet_server_end_all(MeetServer& s, int64_t now) {
    // Each held game ends with the reason server stopped, so each one is logged.
    for (uint32_t i = 0; i < s.games.size(); ++i)
        if (s.games[i].stage != GameStage::free) end_game(s, i + 1, "server stopped", MEET_EXPIRED_CODE, now);
}
