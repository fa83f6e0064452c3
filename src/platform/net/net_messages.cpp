/*
 * Encodes and decodes the messages the two sides of a game exchange over ENet: one kind byte, then
 * that kind's fields, low byte first. A version is a protocol number and a fixed 16-byte text;
 * runs of equal frames of orders go out as one copy and a repeat count. Orders and snapshots are
 * placed by encode_empire_orders and encode_state_snapshot and read back by their decoders.
 * Decoding reads each kind through the helper matching its encoder, returns the first reason it
 * finds, and then demands that every byte was used.
 */
#include "platform/net/net_messages.h"

#include <cstdio>
#include <cstring>

#include "platform/net/byte_reader.h"
#include "world/world.h"

namespace {

// The game version field is always 16 bytes, whatever the text, so the text holds at most 15
// characters and its zero.
constexpr size_t VERSION_BYTES = 16;

void put_u16(uint8_t* out, size_t& n, uint16_t v) {
    out[n++] = uint8_t(v);
    out[n++] = uint8_t(v >> 8);
}
void put_u32(uint8_t* out, size_t& n, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[n++] = uint8_t(v >> (8 * i));
}
void put_u64(uint8_t* out, size_t& n, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[n++] = uint8_t(v >> (8 * i));
}

using Reader = ByteReader;

// Returns the new length instead of moving n, so callers assign it. The last byte is forced to
// zero after the copy, so a 16-character version is cut to 15 and still passes the decoder's check
// for a terminator.
size_t put_version(const NetMessage& m, uint8_t* out, size_t n) {
    put_u16(out, n, m.protocol);
    std::memcpy(out + n, m.game_version, VERSION_BYTES);
    out[n + VERSION_BYTES - 1] = 0;
    return n + VERSION_BYTES;
}

// Requires the zero in the last byte and printable ASCII up to the first zero; bytes after that
// zero are not checked.
const char* take_version(Reader& r, NetMessage& m) {
    m.protocol = uint16_t(r.take(2));
    if (!r.ok || r.size - r.at < VERSION_BYTES) return "a message cut short";
    std::memcpy(m.game_version, r.data + r.at, VERSION_BYTES);
    r.at += VERSION_BYTES;
    if (m.game_version[VERSION_BYTES - 1] != '\0') return "a game version that is not text";
    for (size_t i = 0; i < VERSION_BYTES && m.game_version[i] != '\0'; ++i)
        if (m.game_version[i] < 0x20 || m.game_version[i] > 0x7E) return "a game version that is not text";
    return nullptr;
}

// Runs of equal orders go out once, followed by a byte of extra repeats, at most 256 frames a run;
// e.g. the orders A, A, A, B give A, 2, B, 0. frame_count is written in one byte and so is taken
// as at most 255.
size_t put_orders(const NetMessage& m, uint8_t* out, size_t n) {
    put_u32(out, n, m.first_frame);
    out[n++] = uint8_t(m.frame_count);
    for (int i = 0; i < m.frame_count;) {
        int same = 1;
        while (i + same < m.frame_count && same < 256 && m.orders[i + same] == m.orders[i]) ++same;
        n += encode_empire_orders(m.orders[i], out + n);
        out[n++] = uint8_t(same - 1);
        i += same;
    }
    return n;
}

// Checks the count against 1 to NET_MAX_ORDER_FRAMES and that the last frame still fits in 32
// bits, then expands each run into m.orders. A run longer than the frames still to fill is
// refused, so m.orders is never written past count; orders with no person are refused too.
const char* take_orders(Reader& r, NetMessage& m) {
    m.first_frame = uint32_t(r.take(4));
    const int count = int(r.take(1));
    if (!r.ok) return "a message cut short";
    if (count < 1 || count > NET_MAX_ORDER_FRAMES) return "orders for a wrong number of frames";
    if (uint64_t(m.first_frame) + uint64_t(count) > UINT32_MAX) return "orders for frames beyond counting";
    int filled = 0;
    while (filled < count) {
        EmpireOrders orders;
        if (const char* why = decode_empire_orders(r.data, r.size, &r.at, orders)) return why;
        if (!orders.person) return "orders of nobody";
        const int same = int(r.take(1)) + 1;
        if (!r.ok) return "a message cut short";
        if (same > count - filled) return "orders for more frames than the message says";
        for (int k = 0; k < same; ++k) m.orders[filled++] = orders;
    }
    m.frame_count = count;
    return nullptr;
}

// As put_orders, but each frame is the orders of every empire in FrameOrders, encoded in turn, and
// runs compare whole frames.
size_t put_frames(const NetMessage& m, uint8_t* out, size_t n) {
    put_u32(out, n, m.first_frame);
    out[n++] = uint8_t(m.frame_count);
    for (int i = 0; i < m.frame_count;) {
        int same = 1;
        while (i + same < m.frame_count && same < 256 && m.frames[i + same] == m.frames[i]) ++same;
        for (const EmpireOrders& orders : m.frames[i].empire) n += encode_empire_orders(orders, out + n);
        out[n++] = uint8_t(same - 1);
        i += same;
    }
    return n;
}

// Unlike orders, frames may not start at frame 0; otherwise the count limits and the run expansion
// are those of take_orders.
const char* take_frames(Reader& r, NetMessage& m) {
    m.first_frame = uint32_t(r.take(4));
    const int count = int(r.take(1));
    if (!r.ok) return "a message cut short";
    if (count < 1 || count > NET_MAX_FRAMES_FRAMES) return "frames of a wrong number";
    if (m.first_frame == 0 || uint64_t(m.first_frame) + uint64_t(count) > UINT32_MAX)
        return "frames beyond counting";
    int filled = 0;
    while (filled < count) {
        FrameOrders frame;
        for (EmpireOrders& orders : frame.empire)
            if (const char* why = decode_empire_orders(r.data, r.size, &r.at, orders)) return why;
        const int same = int(r.take(1)) + 1;
        if (!r.ok) return "a message cut short";
        if (same > count - filled) return "orders for more frames than the message says";
        for (int k = 0; k < same; ++k) m.frames[filled++] = frame;
    }
    m.frame_count = count;
    return nullptr;
}

// A watcher's or a returning player's hello: the role, and for the one
// coming back the secret and the last frame it holds.
void put_hello_role(const NetMessage& m, uint8_t* out, size_t& n) {
    if (m.role == NET_ROLE_PLAYER) return;
    out[n++] = m.role;
    if (m.role != NET_ROLE_RETURNING) return;
    put_u64(out, n, m.secret);
    put_u32(out, n, m.frame);
}

// Resets role, secret and frame first, so a hello with nothing after its version reads as a plain
// player without a secret. A watcher stops after its role byte; only a returning player carries
// the secret and the frame.
const char* take_hello_role(Reader& r, NetMessage& m) {
    m.role = NET_ROLE_PLAYER;
    m.secret = 0;
    m.frame = 0;
    if (r.at == r.size) return nullptr;
    m.role = NetRole(r.take(1));
    if (m.role == NET_ROLE_WATCHER) return nullptr;
    if (m.role != NET_ROLE_RETURNING) return "an unknown role";
    m.secret = r.take(8);
    m.frame = uint32_t(r.take(4));
    return nullptr;
}

}  // namespace

namespace {

// What this side says it runs; tests may pretend otherwise.
uint16_t own_protocol = NET_PROTOCOL_VERSION;
char own_game_version[16] = KELDMARK_VERSION;

}  // namespace

// Zeroes the whole field before the copy, so the bytes after the text, which put_version sends as
// they are, go out as zeros.
void set_own_version(NetMessage& message) {
    message.protocol = own_protocol;
    std::memset(message.game_version, 0, sizeof message.game_version);
    std::snprintf(message.game_version, sizeof message.game_version, "%s", own_game_version);
}

// Changes what every later set_own_version reports; a game_version longer than 15 characters is
// cut by snprintf.
void pretend_own_version(const char* game_version, uint16_t protocol) {
    own_protocol = protocol;
    std::snprintf(own_game_version, sizeof own_game_version, "%s", game_version);
}

// out must hold the largest message of the kind. NET_READY is the kind byte alone, and NET_REFUSE
// puts its reason before the version, the order in which decode_net_message reads it.
size_t encode_net_message(const NetMessage& m, uint8_t* out) {
    size_t n = 0;
    out[n++] = m.kind;
    switch (m.kind) {
        case NET_HELLO:
            n = put_version(m, out, n);
            put_hello_role(m, out, n);
            break;
        case NET_WELCOME:
            n = put_version(m, out, n);
            put_u64(out, n, uint64_t(m.seed));
            out[n++] = m.input_delay;
            out[n++] = m.computer_level;
            put_u64(out, n, m.secret);
            break;
        case NET_REFUSE:
            out[n++] = m.refusal;
            n = put_version(m, out, n);
            break;
        case NET_READY: break;
        case NET_ORDERS: n = put_orders(m, out, n); break;
        case NET_HASH:
            put_u32(out, n, m.frame);
            put_u64(out, n, m.hash);
            break;
        case NET_PING:
        case NET_PONG: put_u32(out, n, m.stamp); break;
        case NET_STATE:
            put_u32(out, n, m.frame);
            n += encode_state_snapshot(m.state, out + n);
            break;
        case NET_FRAMES: n = put_frames(m, out, n); break;
        case NET_ASK_FRAMES:
            put_u32(out, n, m.first_frame);
            out[n++] = uint8_t(m.frame_count);
            break;
        case NET_DELAY:
            out[n++] = m.input_delay;
            put_u32(out, n, m.frame);
            break;
    }
    return n;
}

// Writes into m as it goes, so after a refusal m may hold part of a message; only a nullptr answer
// makes it whole. The last checks come in order: the kind's own reason, then a read past the end,
// then bytes left over; e.g. a READY of two bytes is refused as longer than its kind.
const char* decode_net_message(const uint8_t* data, size_t size, NetMessage& m) {
    if (size == 0) return "an empty message";
    if (size > NET_MAX_MESSAGE_BYTES) return "a message too long";
    Reader r{data, size, 1};
    m.kind = NetKind(data[0]);
    const char* why = nullptr;
    switch (m.kind) {
        case NET_HELLO:
            why = take_version(r, m);
            if (why == nullptr) why = take_hello_role(r, m);
            break;
        case NET_WELCOME:
            why = take_version(r, m);
            if (why != nullptr) break;
            m.seed = int64_t(r.take(8));
            m.input_delay = uint8_t(r.take(1));
            m.computer_level = uint8_t(r.take(1));
            // The range checks run only when the reads succeeded, so a short message is reported
            // as cut short rather than by a value read from nothing.
            if (r.ok && (m.input_delay < NET_MIN_INPUT_DELAY || m.input_delay > NET_MAX_INPUT_DELAY))
                why = "an input delay out of range";
            else if (r.ok && (m.computer_level < LEVEL_EASY || m.computer_level > LEVEL_HARD))
                why = "an unknown level of the computer";
            m.secret = r.take(8);
            break;
        case NET_REFUSE:
            m.refusal = NetRefusal(r.take(1));
            if (r.ok && (m.refusal < NET_REFUSED_VERSION || m.refusal > NET_LAST_REFUSAL))
                why = "an unknown refusal";
            else why = take_version(r, m);
            break;
        case NET_READY: break;
        case NET_ORDERS: why = take_orders(r, m); break;
        case NET_HASH:
            m.frame = uint32_t(r.take(4));
            m.hash = r.take(8);
            break;
        case NET_PING:
        case NET_PONG: m.stamp = uint32_t(r.take(4)); break;
        case NET_STATE:
            m.frame = uint32_t(r.take(4));
            // The snapshot is decoded only when the frame was read, and it moves r.at itself, so
            // the final length check covers it too.
            if (r.ok) why = decode_state_snapshot(r.data, r.size, &r.at, m.state);
            break;
        case NET_FRAMES: why = take_frames(r, m); break;
        case NET_ASK_FRAMES:
            m.first_frame = uint32_t(r.take(4));
            m.frame_count = int(r.take(1));
            // The same limits as take_frames: 1 to NET_MAX_FRAMES_FRAMES frames, never starting at
            // frame 0, and ending within 32 bits.
            if (r.ok && (m.frame_count < 1 || m.frame_count > NET_MAX_FRAMES_FRAMES)) why = "frames of a wrong number";
            else if (r.ok && (m.first_frame == 0 || uint64_t(m.first_frame) + uint64_t(m.frame_count) > UINT32_MAX))
                why = "frames beyond counting";
            break;
        case NET_DELAY:
            m.input_delay = uint8_t(r.take(1));
            m.frame = uint32_t(r.take(4));
            if (r.ok && (m.input_delay < NET_MIN_INPUT_DELAY || m.input_delay > NET_MAX_INPUT_DELAY))
                why = "an input delay out of range";
            else if (r.ok && m.frame == 0) why = "a change of the input delay before the first frame";
            break;
        default: return "an unknown kind of message";
    }
    if (why != nullptr) return why;
    if (!r.ok) return "a message cut short";
    if (r.at != size) return "a message longer than its kind";
    return nullptr;
}
