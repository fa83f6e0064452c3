/*
 * Reads and writes the replay file's three kinds of record: the header, block heads with their
 * checksums, and frames. Integers are written in fixed little-endian form or as base-128 numbers,
 * with signed values mapped to unsigned first. Each frame is written only as the changes from the
 * ReplayCarry of the frames before it. The encoder and the decoder must both start from
 * start_replay_carry and handle every frame in order. The decoder starts each frame from the
 * carry, applies each part that the first byte names, and then moves the carry on. Each decoder
 * returns a fixed reason string on failure and nullptr on success.
 */
#include "platform/replay/replay_format.h"

#include "world/world.h"

#include <cstdio>
#include <cstring>

namespace {

// Which parts a frame record carries, in its first byte.
enum : uint8_t {
    HAS_SMALL_MOVE = 1,  // one byte: the pointer moved by -8..7 in x and y
    HAS_MOVE = 2,        // two signed numbers: the pointer moved further
    HAS_BUTTONS = 4,     // one byte: buttons and window_active changed
    HAS_KEYS = 8,        // the key flags that flipped
    HAS_ANSWERS = 16,    // the key tests whose answer flipped
    HAS_SEEDS = 32,      // the seeds of the new games started in the frame
    HAS_ORDERS = 64,     // both empires' orders changed (version 2 on)
    NO_RULES = 128,      // the frame ran no rules (version 2 on: a minimised one-player window)
    // These are the six low bits. A version 1 frame with HAS_ORDERS or NO_RULES set is refused as
    // having unknown parts.
    KNOWN_PARTS_V1 = 63,
    KNOWN_PARTS = 255,
};

// Version 2 headers: bytes 60 to 63 of version 1's header hold how the game
// was played, bytes 64 to 75 are zero, and the checksum moves to byte 76.
// Version 3 keeps that size and puts the computer's levels in bytes 63
// (empire 1's) and 64 (empire 0's).
constexpr size_t V1_CRC_AT = 60;
constexpr size_t V2_CRC_AT = 76;
constexpr size_t V3_LEVEL_1_AT = 63;
constexpr size_t V3_LEVEL_0_AT = 64;
// In version 3, bytes from here up to V2_CRC_AT must be zero.
constexpr size_t V3_ZERO_FROM = 65;
// Version 4 headers are 192 bytes: byte 65 the way back, 66-67 the port,
// 68-75 the secret, 76-171 the host's address text, 172-179 the invite
// code, 180-187 zero, the checksum at 188.
constexpr size_t V4_WAY_AT = 65;
constexpr size_t V4_PORT_AT = 66;
constexpr size_t V4_SECRET_AT = 68;
constexpr size_t V4_ADDRESS_AT = 76;
constexpr size_t V4_ADDRESS_BYTES = 96;
constexpr size_t V4_CODE_AT = 172;
constexpr size_t V4_CODE_BYTES = 8;
constexpr size_t V4_TOKEN_AT = 180;
constexpr size_t V4_CRC_AT = 188;
// This keeps the checksum as the last four bytes of the current header.
static_assert(V4_CRC_AT + 4 == REPLAY_HEADER_BYTES);

// NUL-padded text of printable ASCII, at most `bytes` long.
bool padded_text(const uint8_t* in, size_t bytes, char* out) {
    // The out buffer needs room for bytes + 1 chars. Text ends at the first NUL or after `bytes`
    // chars, and every byte after that NUL must be NUL too, so "ab\0c" is refused.
    size_t n = 0;
    while (n < bytes && in[n] != 0) {
        if (in[n] < 0x20 || in[n] > 0x7e) return false;
        out[n] = char(in[n]);
        ++n;
    }
    out[n] = '\0';
    for (size_t i = n; i < bytes; ++i)
        if (in[i] != 0) return false;
    return true;
}

// LEVEL_NONE is outside this range, so callers test for it separately where it is allowed.
bool is_level(uint8_t level) { return level >= LEVEL_EASY && level <= LEVEL_HARD; }

uint32_t crc_table_entry(uint32_t n) {
    uint32_t c = n;
    // This is one bit-step of the standard reflected CRC-32 table (polynomial 0xEDB88320).
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

struct CrcTable {
    uint32_t entries[256];
    CrcTable() {
        for (uint32_t n = 0; n < 256; ++n) entries[n] = crc_table_entry(n);
    }
};

// The lowest byte comes first: 0x11223344 is written as 44 33 22 11.
void put_u32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}
void put_u64(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(in[i]) << (8 * i);
    return v;
}
uint64_t get_u64(const uint8_t* in) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(in[i]) << (8 * i);
    return v;
}

// Seven bits go out per byte, lowest first, and the top bit marks that more bytes follow. For
// example, 300 becomes 0xAC 0x02. A 64-bit value takes at most 10 bytes.
size_t put_number(uint8_t* out, uint64_t v) {
    size_t n = 0;
    while (v >= 0x80) {
        out[n++] = uint8_t(v | 0x80);
        v >>= 7;
    }
    out[n++] = uint8_t(v);
    return n;
}
size_t put_signed(uint8_t* out, int64_t v) {
    // Zigzag mapping puts small magnitudes in small numbers: 0→0, -1→1, 1→2, -2→3, which keeps
    // small pointer moves to one byte.
    return put_number(out, (uint64_t(v) << 1) ^ uint64_t(v >> 63));
}

// Little-endian base-128; at most 10 bytes, and no bits beyond 64.
bool get_number(const uint8_t* data, size_t size, size_t* at, uint64_t* value) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (*at >= size) return false;
        const uint8_t byte = data[(*at)++];
        // At the tenth byte only bit 63 is left, so only 0 or 1 is accepted. This also refuses a
        // continuation bit there.
        if (shift == 63 && byte > 1) return false;
        v |= uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            *value = v;
            return true;
        }
    }
    return false;
}
bool get_signed(const uint8_t* data, size_t size, size_t* at, int64_t* value) {
    uint64_t z = 0;
    if (!get_number(data, size, at, &z)) return false;
    *value = int64_t((z >> 1) ^ (~(z & 1) + 1));
    return true;
}

// Buttons sit in bits 0-2 and window_active in bit 3. The decoder splits them the same way and
// refuses anything above 15.
uint8_t buttons_byte(const ReplayInput& in) { return uint8_t(in.buttons | (in.window_active ? 8 : 0)); }

bool fits_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

uint32_t replay_crc32(const uint8_t* data, size_t size, uint32_t crc) {
    // The table is built once, on the first call.
    static const CrcTable table;
    // Inverting on entry and exit lets a call seeded with an earlier result continue it: crc32(b,
    // crc32(a)) equals crc32 of a followed by b. The default seed 0 gives plain CRC-32.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table.entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void start_replay_input(ReplayInput& input) {
    // Zeroing clears every key, the buttons and the pointer position, which starts at 0,0.
    std::memset(&input, 0, sizeof input);
    input.window_active = 1;
}

void start_replay_carry(ReplayCarry& carry) {
    start_replay_input(carry.input);
    carry.seed = 0;
    carry.orders = FrameOrders{};
}

void encode_replay_header(const ReplayHeader& header, uint8_t out[REPLAY_HEADER_BYTES]) {
    // Zeroing first matters because the decoder demands zeros in unused bytes, in the text padding
    // and in the token of non-meeting games.
    std::memset(out, 0, REPLAY_HEADER_BYTES);
    std::memcpy(out, REPLAY_MAGIC, 8);
    put_u32(out + 8, REPLAY_FORMAT_VERSION);
    // Only 15 bytes are copied, so byte 27 stays NUL, which the decoder requires.
    std::memcpy(out + 12, header.game_version, 15);
    put_u32(out + 28, header.flags);
    put_u32(out + 32, header.frames);
    put_u32(out + 36, header.blocks);
    put_u64(out + 40, header.body_bytes);
    put_u32(out + 48, header.body_crc);
    put_u64(out + 52, uint64_t(header.start_time));
    out[60] = header.session;
    out[61] = header.local_empire;
    out[62] = header.input_delay;
    out[V3_LEVEL_1_AT] = header.computer_level[1];
    out[V3_LEVEL_0_AT] = header.computer_level[0];
    const ReplayWayBack& way = header.way_back;
    out[V4_WAY_AT] = way.kind;
    out[V4_PORT_AT] = uint8_t(way.port);
    out[V4_PORT_AT + 1] = uint8_t(way.port >> 8);
    put_u64(out + V4_SECRET_AT, way.secret);
    // At most 95 chars are written, so the last address byte stays zero, as the decoder demands.
    for (size_t i = 0; i < V4_ADDRESS_BYTES - 1 && way.address[i] != '\0'; ++i) out[V4_ADDRESS_AT + i] = uint8_t(way.address[i]);
    for (size_t i = 0; i < V4_CODE_BYTES && way.code[i] != '\0'; ++i) out[V4_CODE_AT + i] = uint8_t(way.code[i]);
    put_u64(out + V4_TOKEN_AT, way.token);
    // The checksum covers every header byte before it. The header is always written in the current
    // version's layout, whatever format_version holds.
    put_u32(out + V4_CRC_AT, replay_crc32(out, V4_CRC_AT));
}

const char* decode_replay_header(const uint8_t* data, size_t size, ReplayHeader& header) {
    // The magic is tested before anything else, so any file that is too short or foreign gets this
    // message.
    if (size < 8 || std::memcmp(data, REPLAY_MAGIC, 8) != 0) return "not a Keldmark replay";
    if (size < 12) return "cut short in its header";
    header.format_version = get_u32(data + 8);
    // The version comes before everything else, so that a later format may
    // change the rest of the header.
    if (header.format_version < REPLAY_OLDEST_FORMAT_VERSION || header.format_version > REPLAY_FORMAT_VERSION) {
        // The text lives in static storage, so a later failure of the same kind rewrites it.
        static char why[112];
        std::snprintf(why, sizeof why, "written in another format version (%u; this game reads versions %u to %u)",
                      header.format_version, REPLAY_OLDEST_FORMAT_VERSION, REPLAY_FORMAT_VERSION);
        return why;
    }
    const bool v1 = header.format_version == 1;
    const bool v4 = header.format_version >= 4;
    // The version chooses the header size and where its checksum sits. The checksum is verified
    // before any field is trusted.
    header.header_bytes = v1 ? REPLAY_HEADER_BYTES_V1 : v4 ? REPLAY_HEADER_BYTES : REPLAY_HEADER_BYTES_V2;
    if (size < header.header_bytes) return "cut short in its header";
    const size_t crc_at = v1 ? V1_CRC_AT : v4 ? V4_CRC_AT : V2_CRC_AT;
    if (replay_crc32(data, crc_at) != get_u32(data + crc_at)) return "damaged (the header's checksum does not match)";
    std::memcpy(header.game_version, data + 12, 16);
    if (header.game_version[15] != '\0') return "damaged (the game version is not text)";
    header.flags = get_u32(data + 28);
    // Version 1 knows only REPLAY_FLAG_FINISHED, so GAME_OVER in a version 1 file counts as
    // damage.
    const uint32_t known_flags = v1 ? REPLAY_FLAG_FINISHED : REPLAY_FLAG_FINISHED | REPLAY_FLAG_GAME_OVER;
    if ((header.flags & ~known_flags) != 0) return "damaged (unknown header flags)";
    header.frames = get_u32(data + 32);
    header.blocks = get_u32(data + 36);
    header.body_bytes = get_u64(data + 40);
    header.body_crc = get_u32(data + 48);
    header.start_time = int64_t(get_u64(data + 52));
    // These defaults stand for fields that older versions lack. A version 1 header keeps all of
    // them.
    header.session = REPLAY_ONE_PLAYER;
    header.local_empire = 0;
    header.input_delay = 0;
    // Before version 3 the computer always played empire 1 at normal.
    header.computer_level[0] = LEVEL_NONE;
    header.computer_level[1] = LEVEL_NORMAL;
    header.way_back = ReplayWayBack{};
    if (v1) return nullptr;
    header.session = data[60];
    header.local_empire = data[61];
    header.input_delay = data[62];
    if (header.session > REPLAY_WATCHED) return "damaged (an unknown kind of game)";
    // A guest records as empire 1. The host and a player alone record as empire 0.
    if (header.local_empire != (header.session == REPLAY_NETWORK_GUEST ? 1 : 0))
        return "damaged (the recording side's empire does not fit the kind of game)";
    // In version 2, bytes 63 to 75 are unused and must be zero. Version 3 claims 63 and 64, so the
    // zero check starts at 65.
    size_t zero_from = V3_LEVEL_1_AT;
    if (header.format_version >= 3) {
        header.computer_level[1] = data[V3_LEVEL_1_AT];
        header.computer_level[0] = data[V3_LEVEL_0_AT];
        if (!is_level(header.computer_level[1])) return "damaged (an unknown level of the computer)";
        if (header.computer_level[0] != LEVEL_NONE && !is_level(header.computer_level[0]))
            return "damaged (an unknown level of the computer)";
        // Only a game played alone lets the computer play empire 0.
        if (header.computer_level[0] != LEVEL_NONE && header.session != REPLAY_ONE_PLAYER)
            return "damaged (the computer plays empire 0 in a network game)";
        zero_from = V3_ZERO_FROM;
    }
    if (!v4) {
        for (size_t i = zero_from; i < V2_CRC_AT; ++i)
            if (data[i] != 0) return "damaged (unknown header fields)";
        return nullptr;
    }
    ReplayWayBack& way = header.way_back;
    way.kind = data[V4_WAY_AT];
    way.port = uint16_t(data[V4_PORT_AT] | data[V4_PORT_AT + 1] << 8);
    way.secret = get_u64(data + V4_SECRET_AT);
    if (way.kind > REPLAY_WAY_BACK_MEETING) return "damaged (an unknown way back into the game)";
    // Up to 95 chars of text are allowed, and the 96th byte must always be zero, so way.address is
    // always NUL-terminated.
    if (!padded_text(data + V4_ADDRESS_AT, V4_ADDRESS_BYTES - 1, way.address) || data[V4_ADDRESS_AT + V4_ADDRESS_BYTES - 1] != 0)
        return "damaged (the host's address is not text)";
    if (!padded_text(data + V4_CODE_AT, V4_CODE_BYTES, way.code)) return "damaged (the invite code is not text)";
    way.token = get_u64(data + V4_TOKEN_AT);
    // Only a host met through a meeting server keeps its side's token.
    if (way.token != 0 && (way.kind != REPLAY_WAY_BACK_MEETING || header.session != REPLAY_NETWORK_HOST))
        return "damaged (unknown header fields)";
    // Only a network game has a way back, and then one to somewhere.
    const bool network = header.session != REPLAY_ONE_PLAYER;
    // A guest's leads to an address; a host's may be its own port alone.
    if (way.kind != REPLAY_WAY_BACK_NONE &&
        (!network || way.port == 0 || (way.address[0] == '\0' && header.session != REPLAY_NETWORK_HOST)))
        return "damaged (a way back that leads nowhere)";
    if (way.kind == REPLAY_WAY_BACK_NONE && (way.port != 0 || way.secret != 0 || way.address[0] != '\0' || way.code[0] != '\0'))
        return "damaged (unknown header fields)";
    // The meeting kind and a non-empty invite code must come together. One without the other is
    // refused.
    if ((way.kind == REPLAY_WAY_BACK_MEETING) != (way.code[0] != '\0')) return "damaged (an invite code without a meeting server)";
    return nullptr;
}

size_t encode_replay_frame(const ReplayFrame& frame, ReplayCarry& carry, uint8_t* out) {
    const ReplayInput& in = frame.input;
    const ReplayInput& before = carry.input;
    uint8_t parts = 0;
    // Byte 0 is left for the parts flags, which are only known once every part has been written.
    size_t n = 1;
    const int64_t dx = int64_t(in.mouse_x) - before.mouse_x;
    const int64_t dy = int64_t(in.mouse_y) - before.mouse_y;
    if (dx != 0 || dy != 0) {
        // For dx = -3 and dy = 5 this gives (5) | (13 << 4) = 0xD5. A move of 8 in either axis
        // needs the long form.
        if (dx >= -8 && dx <= 7 && dy >= -8 && dy <= 7) {
            parts |= HAS_SMALL_MOVE;
            out[n++] = uint8_t((dx + 8) | ((dy + 8) << 4));
        } else {
            parts |= HAS_MOVE;
            n += put_signed(out + n, dx);
            n += put_signed(out + n, dy);
        }
    }
    if (buttons_byte(in) != buttons_byte(before)) {
        parts |= HAS_BUTTONS;
        out[n++] = buttons_byte(in);
    }
    int flipped = 0;
    for (int k = 0; k < 256; ++k) flipped += in.key_down[k] != before.key_down[k];
    if (flipped > 0) {
        parts |= HAS_KEYS;
        n += put_number(out + n, uint64_t(flipped));
        // Keys are written in ascending order, which the decoder requires, so each key appears at
        // most once.
        for (int k = 0; k < 256; ++k)
            if (in.key_down[k] != before.key_down[k]) out[n++] = uint8_t(k);
    }
    if (frame.answer_count > 0) {
        parts |= HAS_ANSWERS;
        n += put_number(out + n, uint64_t(frame.answer_count));
        for (int i = 0; i < frame.answer_count; ++i) {
            n += put_number(out + n, frame.answers[i].call);
            out[n++] = frame.answers[i].key;
        }
    }
    if (frame.seed_count > 0) {
        parts |= HAS_SEEDS;
        n += put_number(out + n, uint64_t(frame.seed_count));
        for (int i = 0; i < frame.seed_count; ++i) {
            // The delta is taken in unsigned 64-bit arithmetic so that any two seeds differ
            // exactly, with wraparound. For example, a carried seed of 100 followed by seeds 105
            // and 103 writes +5 and then -2.
            n += put_signed(out + n, int64_t(uint64_t(frame.seeds[i]) - uint64_t(carry.seed)));
            carry.seed = frame.seeds[i];
        }
    }
    if (!frame.rules_ran) parts |= NO_RULES;
    // A frame whose rules did not run writes no orders, so the carried orders stay unchanged until
    // a frame with rules.
    if (frame.rules_ran && frame.delay_change != 0) {
        // Both bits, never written before version 4: the delay, then the
        // orders whether they changed or not.
        parts |= HAS_ORDERS | NO_RULES;
        out[n++] = frame.delay_change;
        for (const EmpireOrders& o : frame.orders.empire) n += encode_empire_orders(o, out + n);
        carry.orders = frame.orders;
    } else if (frame.rules_ran && frame.orders != carry.orders) {
        parts |= HAS_ORDERS;
        for (const EmpireOrders& o : frame.orders.empire) n += encode_empire_orders(o, out + n);
        carry.orders = frame.orders;
    }
    // The carry takes this frame's input whatever parts were written, matching the decoder, which
    // also ends with carry.input = in.
    carry.input = in;
    out[0] = parts;
    return n;
}

const char* decode_replay_frame(const uint8_t* data, size_t size, size_t* at, uint32_t format_version,
                                ReplayCarry& carry, ReplayFrame& frame) {
    const ReplayInput& before = carry.input;
    ReplayInput& in = frame.input;
    in = before;
    frame.answer_count = 0;
    frame.seed_count = 0;
    frame.rules_ran = false;
    frame.orders = carry.orders;
    frame.delay_change = 0;
    if (*at >= size) return "a frame is cut short";
    const uint8_t parts = data[(*at)++];
    const uint8_t known = format_version == 1 ? KNOWN_PARTS_V1 : KNOWN_PARTS;
    if ((parts & ~known) != 0) return "a frame has unknown parts";
    // Only one of the two move forms may appear.
    if ((parts & HAS_SMALL_MOVE) && (parts & HAS_MOVE)) return "a frame moves the pointer twice";
    if (parts & HAS_SMALL_MOVE) {
        if (*at >= size) return "a frame is cut short";
        const uint8_t b = data[(*at)++];
        // The low nibble is x + 8 and the high nibble is y + 8, as packed by encode_replay_frame.
        const int64_t x = int64_t(before.mouse_x) + (b & 15) - 8;
        const int64_t y = int64_t(before.mouse_y) + (b >> 4) - 8;
        if (!fits_int32(x) || !fits_int32(y)) return "a frame moves the pointer out of range";
        in.mouse_x = int32_t(x);
        in.mouse_y = int32_t(y);
    }
    if (parts & HAS_MOVE) {
        int64_t dx = 0;
        int64_t dy = 0;
        if (!get_signed(data, size, at, &dx) || !get_signed(data, size, at, &dy)) return "a frame is cut short";
        // Any difference between two int32 values lies within twice their range. The sum is then
        // checked against int32 as well.
        if (dx < INT32_MIN * 2ll || dx > INT32_MAX * 2ll || dy < INT32_MIN * 2ll || dy > INT32_MAX * 2ll)
            return "a frame moves the pointer out of range";
        const int64_t x = before.mouse_x + dx;
        const int64_t y = before.mouse_y + dy;
        if (!fits_int32(x) || !fits_int32(y)) return "a frame moves the pointer out of range";
        in.mouse_x = int32_t(x);
        in.mouse_y = int32_t(y);
    }
    if (parts & HAS_BUTTONS) {
        if (*at >= size) return "a frame is cut short";
        const uint8_t b = data[(*at)++];
        if (b > 15) return "a frame has unknown buttons";
        in.buttons = b & 7;
        in.window_active = (b >> 3) & 1;
    }
    if (parts & HAS_KEYS) {
        uint64_t count = 0;
        if (!get_number(data, size, at, &count)) return "a frame is cut short";
        // Keys must be strictly ascending, so there can be no repeats. Each key toggles its flag.
        if (count < 1 || count > 256) return "a frame flips a wrong number of keys";
        int previous = -1;
        for (uint64_t i = 0; i < count; ++i) {
            if (*at >= size) return "a frame is cut short";
            const int k = data[(*at)++];
            if (k <= previous) return "a frame's keys are out of order";
            in.key_down[k] ^= 1;
            previous = k;
        }
    }
    if (parts & HAS_ANSWERS) {
        uint64_t count = 0;
        if (!get_number(data, size, at, &count)) return "a frame is cut short";
        if (count < 1 || count > REPLAY_MAX_ANSWERS) return "a frame has a wrong number of key answers";
        uint64_t previous = 0;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t call = 0;
            if (!get_number(data, size, at, &call) || *at >= size) return "a frame is cut short";
            // Calls may repeat but may not go down, and they are capped so that they fit the
            // uint16_t field.
            if (call > REPLAY_MAX_CALL || call < previous) return "a frame's key answers are out of order";
            frame.answers[i].call = uint16_t(call);
            frame.answers[i].key = data[(*at)++];
            previous = call;
        }
        frame.answer_count = int(count);
    }
    if (parts & HAS_SEEDS) {
        uint64_t count = 0;
        if (!get_number(data, size, at, &count)) return "a frame is cut short";
        if (count < 1 || count > REPLAY_MAX_SEEDS) return "a frame has a wrong number of seeds";
        for (uint64_t i = 0; i < count; ++i) {
            int64_t delta = 0;
            if (!get_signed(data, size, at, &delta)) return "a frame is cut short";
            // This is the inverse of the encoder's unsigned delta and wraps the same way.
            carry.seed = int64_t(uint64_t(carry.seed) + uint64_t(delta));
            frame.seeds[i] = carry.seed;
        }
        frame.seed_count = int(count);
    }
    // From version 4 on, both bits together mean a delay change in a frame whose rules ran. In
    // earlier versions, the same pair is refused below.
    const bool delay_changes = format_version >= 4 && (parts & HAS_ORDERS) && (parts & NO_RULES);
    if (delay_changes) {
        if (*at >= size) return "a frame is cut short";
        frame.delay_change = data[(*at)++];
        if (frame.delay_change < REPLAY_MIN_INPUT_DELAY || frame.delay_change > REPLAY_MAX_INPUT_DELAY)
            return "damaged (a frame changes the input delay out of range)";
    }
    if (parts & HAS_ORDERS) {
        for (EmpireOrders& o : frame.orders.empire) {
            if (const char* why = decode_empire_orders(data, size, at, o)) {
                // The text is built into static storage, which a later failure here rewrites.
                static char reason[96];
                std::snprintf(reason, sizeof reason, "damaged (a frame's orders: %s)", why);
                return reason;
            }
        }
        carry.orders = frame.orders;
    }
    // NO_RULES with HAS_ORDERS is allowed only as the version 4 delay-change pair.
    if (!delay_changes && (parts & NO_RULES) && (parts & HAS_ORDERS)) return "damaged (a frame without rules has orders)";
    // Version 1 has no NO_RULES bit, so whether the rules ran follows window_active.
    frame.rules_ran = format_version == 1 ? in.window_active != 0 : delay_changes || (parts & NO_RULES) == 0;
    carry.input = in;
    return nullptr;
}

// The checksum covers the first 16 head bytes and then the payload, chained through replay_crc32.
// It is also stored back into head.
void encode_replay_block_head(ReplayBlockHead& head, const uint8_t* payload, uint8_t out[REPLAY_BLOCK_HEAD_BYTES]) {
    put_u32(out, head.frames);
    put_u32(out + 4, head.payload_bytes);
    put_u64(out + 8, head.state_hash);
    head.crc = replay_crc32(payload, head.payload_bytes, replay_crc32(out, 16));
    put_u32(out + 16, head.crc);
}

const char* decode_replay_block_head(const uint8_t head_bytes[REPLAY_BLOCK_HEAD_BYTES], ReplayBlockHead& head) {
    head.frames = get_u32(head_bytes);
    head.payload_bytes = get_u32(head_bytes + 4);
    head.state_hash = get_u64(head_bytes + 8);
    head.crc = get_u32(head_bytes + 16);
    if (head.frames < 1 || head.frames > REPLAY_BLOCK_FRAMES) return "damaged (a block has a wrong frame count)";
    // Each frame takes at least its parts byte, so a payload smaller than the frame count cannot
    // hold them.
    if (head.payload_bytes < head.frames || head.payload_bytes > REPLAY_MAX_BLOCK_BYTES)
        return "damaged (a block has a wrong size)";
    return nullptr;
}

bool replay_block_crc_ok(const ReplayBlockHead& head, const uint8_t head_bytes[REPLAY_BLOCK_HEAD_BYTES],
                         const uint8_t* payload) {
    // This is used after decode_replay_block_head has filled payload_bytes and crc. It hashes the
    // head bytes as read, not re-encoded ones.
    return replay_crc32(payload, head.payload_bytes, replay_crc32(head_bytes, 16)) == head.crc;
}
