/*
 * Turns MeetMessage values into the meeting's datagrams and back, and checks the two strings a
 * player types: an invite code, and a server with an optional port. Encoding writes the shared
 * header (magic, version, kind), then each kind's fields low byte first, and pads every request to
 * the server with zeros to MEET_REQUEST_BYTES. Decoding checks the header, the length and the
 * version before it reads, reads the same fields in the same order into a local message, then
 * applies the rules of each kind and of requests as a whole. The caller's message is written only
 * when the answer is nullptr, and encoder and decoder must change together, field for field.
 */
#include "platform/net/meet_protocol.h"

#include <cstdlib>
#include <cstring>

#include "platform/net/byte_reader.h"

namespace {

// Writes the low `bytes` bytes of v, lowest first, and moves n past them; e.g. the port 7456
// (0x1D20) with bytes 2 gives 0x20, then 0x1D. Higher bytes of v are dropped, so a value is cut to
// its field's width without a check.
void put(uint8_t* out, size_t& n, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[n++] = uint8_t(v >> (8 * i));
}

// Six bytes: the IPv4 address in four, then the port in two, both in put's low-byte-first order;
// take_address reads them back in the same order.
void put_address(uint8_t* out, size_t& n, const MeetAddress& a) {
    put(out, n, a.ip, 4);
    put(out, n, a.port, 2);
}

// Reads the six bytes put_address wrote; the callers look at r.ok before they trust the address it
// returns.
MeetAddress take_address(ByteReader& r) {
    MeetAddress a;
    a.ip = uint32_t(r.take(4));
    a.port = uint16_t(r.take(2));
    return a;
}

// Kinds 1 to 7 are the ones sent to the server; the test depends on MEET_REGISTER and MEET_WATCH
// bounding them in the enum, so a new request kind must be numbered inside that range or the
// padding and the request checks pass it by.
bool is_request(MeetKind kind) { return kind >= MEET_REGISTER && kind <= MEET_WATCH; }

// Only the capitals and digits of MEET_CODE_ALPHABET pass, so lower case is refused here: decoded
// codes must already be in capitals, while typed ones go through upper first. The zero that ends
// the alphabet is never a match.
bool in_alphabet(char c) {
    return c != '\0' && std::memchr(MEET_CODE_ALPHABET, c, MEET_CODE_ALPHABET_SIZE) != nullptr;
}

// ASCII only: any other byte passes through unchanged, and in_alphabet then refuses it unless it
// is a code character.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

// Any value outside the enum gets the plain "refused".
const char* meet_refusal_text(MeetRefusal why) {
    switch (why) {
        case MEET_UNKNOWN_CODE: return "no game has this invite code";
        case MEET_EXPIRED_CODE: return "this invite code has expired";
        case MEET_CODE_USED: return "the game of this invite code has begun";
        case MEET_GAME_TAKEN: return "another player has already joined this game";
        case MEET_TOO_MANY_GUESSES: return "too many wrong invite codes from this address; wait a minute";
        case MEET_TOO_MANY_GAMES: return "too many games wait from this address";
        case MEET_SERVER_FULL: return "the meeting server is full; try again later";
        case MEET_UNKNOWN_TOKEN: return "the meeting server no longer knows this game";
        case MEET_TRY_AGAIN: return "another watcher is joining this game; try again in a moment";
    }
    return "refused";
}

// Only the magic and the header's length are looked at, not the version or the kind, so a datagram
// from another version of the meeting still stays away from ENet and is refused later by
// decode_meet_message.
bool is_meet_datagram(const uint8_t* data, size_t size) {
    return size >= MEET_HEADER_BYTES && std::memcmp(data, MEET_MAGIC, sizeof MEET_MAGIC) == 0;
}

// out must have room for MEET_REQUEST_BYTES, since requests are always padded to it. Answers and
// punches come out at their exact length, e.g. PEER is 8 + 8 + 8 + 8 + 6 + 6 = 44 bytes. A kind
// outside the switch gets the header alone.
size_t encode_meet_message(const MeetMessage& m, uint8_t* out) {
    size_t n = 0;
    std::memcpy(out, MEET_MAGIC, sizeof MEET_MAGIC);
    n = sizeof MEET_MAGIC;
    out[n++] = MEET_PROTOCOL_VERSION;
    out[n++] = m.kind;
    switch (m.kind) {
        case MEET_REGISTER:
            put(out, n, m.cookie, 8);
            put(out, n, m.nonce, 8);
            put_address(out, n, m.own_private);
            break;
        case MEET_JOIN:
        case MEET_WATCH:
            put(out, n, m.cookie, 8);
            put(out, n, m.nonce, 8);
            // The code goes out as six bytes without its terminator and is sent as given, so the
            // caller passes it in capitals, the only form decoding accepts.
            std::memcpy(out + n, m.code, MEET_CODE_LENGTH);
            n += MEET_CODE_LENGTH;
            put_address(out, n, m.own_private);
            break;
        case MEET_KEEP:
        case MEET_RELAY:
        case MEET_REOPEN:
        case MEET_WAITING: put(out, n, m.token, 8); break;
        case MEET_STARTED:
            put(out, n, m.token, 8);
            out[n++] = m.keep;
            break;
        case MEET_COOKIE:
            put(out, n, m.cookie, 8);
            put(out, n, m.nonce, 8);
            break;
        case MEET_CODE:
            put(out, n, m.nonce, 8);
            std::memcpy(out + n, m.code, MEET_CODE_LENGTH);
            n += MEET_CODE_LENGTH;
            put(out, n, m.token, 8);
            put(out, n, m.lifetime_s, 2);
            break;
        case MEET_PEER:
            put(out, n, m.nonce, 8);
            put(out, n, m.token, 8);
            put(out, n, m.punch_key, 8);
            put_address(out, n, m.other_public);
            put_address(out, n, m.other_private);
            break;
        case MEET_WATCHER:
            put(out, n, m.token, 8);
            put(out, n, m.punch_key, 8);
            put_address(out, n, m.other_public);
            put_address(out, n, m.other_private);
            break;
        case MEET_RELAYING:
            put(out, n, m.token, 8);
            out[n++] = m.other_relaying;
            break;
        case MEET_REFUSE:
            put(out, n, m.nonce, 8);
            out[n++] = m.refusal;
            break;
        case MEET_PUNCH:
            put(out, n, m.punch_key, 8);
            out[n++] = m.role;
            break;
    }
    // Requests are filled with zeros to 64 bytes, so every request is longer than any answer; e.g.
    // a REGISTER has 30 bytes of fields and gets 34 zeros.
    if (is_request(m.kind)) {
        std::memset(out + n, 0, MEET_REQUEST_BYTES - n);
        n = MEET_REQUEST_BYTES;
    }
    return n;
}

// Checks run from the cheapest: magic and minimum length, then version, then the maximum of 64
// bytes, all before any field is read. Fields go into the local d, so m keeps its old value on
// every refusal; the first rule broken gives the answer.
const char* decode_meet_message(const uint8_t* data, size_t size, MeetMessage& m) {
    if (size < MEET_HEADER_BYTES || std::memcmp(data, MEET_MAGIC, sizeof MEET_MAGIC) != 0)
        return "not a meeting message";
    if (data[sizeof MEET_MAGIC] != MEET_PROTOCOL_VERSION) return "another version of the meeting protocol";
    if (size > MEET_MAX_MESSAGE_BYTES) return "a meeting message too long";
    ByteReader r{data, size, MEET_HEADER_BYTES};
    const uint8_t kind = data[sizeof MEET_MAGIC + 1];
    MeetMessage d{};
    d.kind = MeetKind(kind);
    switch (kind) {
        case MEET_REGISTER:
            d.cookie = r.take(8);
            d.nonce = r.take(8);
            d.own_private = take_address(r);
            break;
        case MEET_JOIN:
        case MEET_WATCH:
            d.cookie = r.take(8);
            d.nonce = r.take(8);
            // The code is copied only when six bytes remain; otherwise ok is cleared, and the
            // message ends up reported below as cut short.
            if (r.ok && size - r.at >= MEET_CODE_LENGTH) {
                std::memcpy(d.code, data + r.at, MEET_CODE_LENGTH);
                r.at += MEET_CODE_LENGTH;
                for (size_t i = 0; i < MEET_CODE_LENGTH; ++i)
                    if (!in_alphabet(d.code[i])) return "an invite code with a character no code has";
            } else {
                r.ok = false;
            }
            d.own_private = take_address(r);
            break;
        case MEET_KEEP:
        case MEET_RELAY:
        case MEET_REOPEN:
        case MEET_WAITING: d.token = r.take(8); break;
        case MEET_STARTED:
            // A host of an older version pads with a zero here: nothing kept.
            d.token = r.take(8);
            d.keep = uint8_t(r.take(1));
            if (r.ok && d.keep > 1) return "a keep that is neither yes nor no";
            break;
        case MEET_COOKIE:
            d.cookie = r.take(8);
            d.nonce = r.take(8);
            // A zero cookie means none yet in a request, so an answer that gives one is refused.
            if (d.cookie == 0) return "an empty cookie";
            break;
        case MEET_CODE:
            d.nonce = r.take(8);
            if (r.ok && size - r.at >= MEET_CODE_LENGTH) {
                std::memcpy(d.code, data + r.at, MEET_CODE_LENGTH);
                r.at += MEET_CODE_LENGTH;
                for (size_t i = 0; i < MEET_CODE_LENGTH; ++i)
                    if (!in_alphabet(d.code[i])) return "an invite code with a character no code has";
            } else {
                r.ok = false;
            }
            d.token = r.take(8);
            d.lifetime_s = uint16_t(r.take(2));
            break;
        case MEET_PEER:
            d.nonce = r.take(8);
            d.token = r.take(8);
            d.punch_key = r.take(8);
            d.other_public = take_address(r);
            d.other_private = take_address(r);
            // Only the public address must be set; a private address of zero means none was given.
            if (r.ok && (d.other_public.ip == 0 || d.other_public.port == 0)) return "a peer without an address";
            break;
        case MEET_WATCHER:
            d.token = r.take(8);
            d.punch_key = r.take(8);
            d.other_public = take_address(r);
            d.other_private = take_address(r);
            if (r.ok && (d.other_public.ip == 0 || d.other_public.port == 0)) return "a watcher without an address";
            break;
        case MEET_RELAYING:
            d.token = r.take(8);
            d.other_relaying = uint8_t(r.take(1));
            if (r.ok && d.other_relaying > 1) return "a relay state that is neither yes nor no";
            break;
        case MEET_REFUSE:
            d.nonce = r.take(8);
            d.refusal = MeetRefusal(r.take(1));
            // Refusals run from 1 to MEET_LAST_REFUSAL; a new refusal must move MEET_LAST_REFUSAL,
            // or it is refused here.
            if (r.ok && (d.refusal < MEET_UNKNOWN_CODE || d.refusal > MEET_LAST_REFUSAL))
                return "a refusal for no known reason";
            break;
        case MEET_PUNCH:
            d.punch_key = r.take(8);
            d.role = MeetRole(r.take(1));
            if (r.ok && d.role != MEET_HOST && d.role != MEET_GUEST) return "a punch from neither side";
            break;
        default: return "a meeting message of no known kind";
    }
    // Any field read past the end shows up here; the checks of each kind look at r.ok first, so a
    // short message is reported as cut short, not by the values it lacks.
    if (!r.ok) return "a meeting message cut short";
    // A request must be exactly 64 bytes with zeros after its fields; e.g. a JOIN has 36 bytes of
    // fields and 28 zeros. REGISTER, JOIN and WATCH must also carry a port and a nonce, since the
    // answers echo the nonce.
    if (is_request(d.kind)) {
        if (size != MEET_REQUEST_BYTES) return "a request that is not padded to its length";
        for (size_t i = r.at; i < size; ++i)
            if (data[i] != 0) return "a request padded with something else than zeros";
        const bool asks = d.kind == MEET_REGISTER || d.kind == MEET_JOIN || d.kind == MEET_WATCH;
        if (asks && d.own_private.port == 0) return "a private address without a port";
        if (asks && d.nonce == 0) return "a request without a nonce";
    } else if (r.at != size) {
        return "a meeting message with bytes left over";
    }
    // Each kind that names one side of a game needs a nonzero token; COOKIE, REFUSE, PUNCH and the
    // three asking requests carry none.
    if ((d.kind == MEET_KEEP || d.kind == MEET_RELAY || d.kind == MEET_STARTED || d.kind == MEET_REOPEN ||
         d.kind == MEET_CODE ||
         d.kind == MEET_PEER || d.kind == MEET_WAITING || d.kind == MEET_RELAYING || d.kind == MEET_WATCHER) &&
        d.token == 0)
        return "a meeting message without its token";
    if ((d.kind == MEET_PEER || d.kind == MEET_PUNCH || d.kind == MEET_WATCHER) && d.punch_key == 0)
        return "a punch without its key";
    m = d;
    return nullptr;
}

// Takes exactly six characters, turns them to capitals and checks each against the alphabet; e.g.
// "abc234" gives "ABC234", while "abc1xy" stops at the 1. out, when given, gets seven bytes with
// the closing zero, and only on success.
bool is_invite_code(const char* text, char* out) {
    if (text == nullptr || std::strlen(text) != MEET_CODE_LENGTH) return false;
    char code[MEET_CODE_LENGTH + 1] = {};
    for (size_t i = 0; i < MEET_CODE_LENGTH; ++i) {
        code[i] = upper(text[i]);
        if (!in_alphabet(code[i])) return false;
    }
    if (out != nullptr) std::memcpy(out, code, sizeof code);
    return true;
}

// Splits at the last colon, so everything before it is the name; e.g. "localhost:9000" gives
// "localhost" and 9000, and "localhost" alone gives DEFAULT_MEET_PORT. The name must not be empty,
// must be shorter than size to leave room for its zero, and must hold no spaces or control bytes.
// name and port are written only on success.
bool parse_meet_server(const char* text, char* name, size_t size, uint16_t* port) {
    if (text == nullptr || text[0] == '\0' || text[0] == ':') return false;
    const char* colon = std::strrchr(text, ':');
    const size_t length = colon != nullptr ? size_t(colon - text) : std::strlen(text);
    if (length >= size) return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] <= ' ' || text[i] == 0x7F) return false;
    uint16_t p = DEFAULT_MEET_PORT;
    if (colon != nullptr) {
        const char* digits = colon + 1;
        // At most five digits keeps value below 100000, far inside a long; the range check then
        // refuses 0 and anything past 65535, e.g. "host:70000".
        if (*digits == '\0' || std::strlen(digits) > 5) return false;
        long value = 0;
        for (const char* c = digits; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9') return false;
            value = value * 10 + (*c - '0');
        }
        if (value < 1 || value > 65535) return false;
        p = uint16_t(value);
    }
    std::memcpy(name, text, length);
    name[length] = '\0';
    *port = p;
    return true;
}
