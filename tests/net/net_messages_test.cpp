// The network messages and their one decoder: every kind comes back from its
// bytes, and every way bytes from the network can be wrong is refused with
// its reason, values tested exactly at their limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/same_net_message.h"
#include "platform/net/net_messages.h"
#include "world/world.h"
#include "sim/orders_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Starts from an all-zero message so every field the kind does not use stays zero. snprintf never
// writes more than the field holds and always ends the text, so a version that is too long is cut
// rather than overflowing.
NetMessage versioned(NetKind kind, uint16_t protocol, const char* game_version) {
    NetMessage m{};
    m.kind = kind;
    m.protocol = protocol;
    std::snprintf(m.game_version, sizeof m.game_version, "%s", game_version);
    return m;
}

// Builds a WELCOME at this build's protocol with version "1.0". The level defaults to normal and
// the secret to zero, which the wire test shows encoded as eight zero bytes.
NetMessage welcome(int64_t seed, uint8_t delay, uint8_t level = LEVEL_NORMAL, uint64_t secret = 0) {
    NetMessage m = versioned(NET_WELCOME, NET_PROTOCOL_VERSION, "1.0");
    m.seed = seed;
    m.input_delay = delay;
    m.computer_level = level;
    m.secret = secret;
    return m;
}

// Builds a HELLO at this build's protocol with version "1.3". The wire test shows a player's hello
// sends no role byte, a watcher's one role byte, and a returning player's the role, then the eight
// secret bytes, then the four frame bytes.
NetMessage hello_as(NetRole role, uint64_t secret = 0, uint32_t frame = 0) {
    NetMessage m = versioned(NET_HELLO, NET_PROTOCOL_VERSION, "1.3");
    m.role = role;
    m.secret = secret;
    m.frame = frame;
    return m;
}

// frames must not hold more entries than m.frames has room for. frame_count is taken from the
// vector, so the message always says exactly how many frames it carries.
NetMessage frames_of(uint32_t first, const std::vector<FrameOrders>& frames) {
    NetMessage m{};
    m.kind = NET_FRAMES;
    m.first_frame = first;
    m.frame_count = int(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) m.frames[i] = frames[i];
    return m;
}

// Empire 0 is the host's orders and empire 1 the guest's, the order in which FRAMES records list
// them.
FrameOrders frame_with(const EmpireOrders& host, const EmpireOrders& guest) {
    FrameOrders f;
    f.empire[0] = host;
    f.empire[1] = guest;
    return f;
}

// Only the first frame and the count are set. An ASK_FRAMES carries no version, as its wire bytes
// {12, first, count} show.
NetMessage ask_frames(uint32_t first, int count) {
    NetMessage m{};
    m.kind = NET_ASK_FRAMES;
    m.first_frame = first;
    m.frame_count = count;
    return m;
}

// Protocol 3 and "0.9" are arbitrary values, so the round trip shows that a refusal's version
// fields come back as sent and are not taken from this build.
NetMessage refusal(NetRefusal why) {
    NetMessage m = versioned(NET_REFUSE, 3, "0.9");
    m.refusal = why;
    return m;
}

// As with frames_of, the vector must fit in m.orders, and frame_count follows its size.
NetMessage orders(uint32_t first, const std::vector<EmpireOrders>& frames) {
    NetMessage m{};
    m.kind = NET_ORDERS;
    m.first_frame = first;
    m.frame_count = int(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) m.orders[i] = frames[i];
    return m;
}

// A frame of 0 is refused on decoding, so round-trip cases use frame 1 or later.
NetMessage delay_change(uint8_t delay, uint32_t frame) {
    NetMessage m{};
    m.kind = NET_DELAY;
    m.input_delay = delay;
    m.frame = frame;
    return m;
}

// The hash travels as eight little-endian bytes after the frame's four, as the wire test spells
// out.
NetMessage hash_of(uint32_t frame, uint64_t hash) {
    NetMessage m{};
    m.kind = NET_HASH;
    m.frame = frame;
    m.hash = hash;
    return m;
}

// Serves both PING and PONG, which differ only in their kind byte.
NetMessage stamped(NetKind kind, uint32_t stamp) {
    NetMessage m{};
    m.kind = kind;
    m.stamp = stamp;
    return m;
}

// A STATE message whose slots each hold something different.
NetMessage state_of(uint32_t frame, int slots) {
    // Slots past slot_count stay zero and, judging by the STATE lengths below, are not sent.
    NetMessage m{};
    m.kind = NET_STATE;
    m.frame = frame;
    // Mixes the int32 extremes, -1, zero and a full-width bit pattern. A swapped byte or a lost
    // sign would then change at least one value.
    m.state.globals = {0xDEADBEEFu, INT32_MIN, -1, 7, 0, 1, 0, INT32_MAX, 2, 1};
    m.state.slot_count = slots;
    // Makes each slot differ from its neighbours in every field. For example, slot 2 gets active
    // 0, empire 2, map_x 2, goal_y 65533, target_unit -2, at_mine 0, hp 0.2f, gold -2 and attack
    // INT32_MIN + 2.
    for (int i = 0; i < slots; ++i) {
        Unit& u = m.state.units[i];
        u.active = uint8_t(i & 1);
        u.empire = i % 3;
        u.map_x = uint16_t(i);
        u.goal_y = uint16_t(65535 - i);
        u.target_unit = int16_t(-i);
        u.at_mine = int8_t(-(i & 1));
        u.hp = 0.1f * float(i);
        u.gold = -float(i);
        u.attack = INT32_MIN + i;
    }
    return m;
}

NetMessage plain(NetKind kind) {
    NetMessage m{};
    m.kind = kind;
    return m;
}

// 64 frames, no two neighbours alike, each as long as orders get: the
// longest message either side can send.
std::vector<EmpireOrders> longest_orders() {
    // The frame count comes from NET_MAX_ORDER_FRAMES, so this vector is exactly as long as an
    // ORDERS message may be.
    std::vector<EmpireOrders> frames;
    // Every record sets all three flags, so it carries a cell and a seed. Speed i % 5 stays within
    // 0..4 and the cell (i, 63 - i) within 0..63, just inside the limits the refusal cases test.
    // The changing seed keeps neighbours apart so no run merges.
    for (int i = 0; i < NET_MAX_ORDER_FRAMES; ++i)
        frames.push_back(person_orders(ORDERS_LEFT_HELD | ORDERS_RIGHT_HELD | ORDERS_NEW_GAME, uint8_t(i % 5),
                                       uint8_t(i), uint8_t(63 - i), INT64_MIN + i));
    return frames;
}

// Runs of repeats and changes: a, a, a, b, a, c, c.
std::vector<EmpireOrders> mixed_runs() {
    // a is idle_orders(true), b is a person clicking off the map at cell 0, 63, and c starts a new
    // game at speed 4.
    const EmpireOrders a = idle_orders(true);
    const EmpireOrders b = person_orders(ORDERS_LEFT_HELD | ORDERS_OFF_MAP, 0, 0, 63);
    const EmpireOrders c = person_orders(ORDERS_NEW_GAME, 4, 0, 0, 1766000000);
    // These encode as runs of three, one, one and two frames, so repeats are merged both at the
    // start and at the end.
    return {a, a, a, b, a, c, c};
}

// 64 frames of the longest orders on both sides, no two neighbours alike.
std::vector<FrameOrders> longest_frames() {
    // longest_frames indexes this vector up to NET_MAX_FRAMES_FRAMES - 1, so it relies on
    // NET_MAX_FRAMES_FRAMES being no larger than NET_MAX_ORDER_FRAMES.
    const std::vector<EmpireOrders> longest = longest_orders();
    std::vector<FrameOrders> frames;
    for (int i = 0; i < NET_MAX_FRAMES_FRAMES; ++i)
        frames.push_back(frame_with(longest[size_t(i)], longest[size_t(NET_MAX_FRAMES_FRAMES - 1 - i)]));
    return frames;
}

// A network game's frames: the computer on empire 1, then a person, with repeats.
std::vector<FrameOrders> mixed_frames() {
    // idle_orders(false) for empire 1 encodes as a head byte of 0 with no person bit, which FRAMES
    // accepts for the computer but ORDERS refuses as "orders of nobody".
    const FrameOrders computer = frame_with(idle_orders(true), idle_orders(false));
    const FrameOrders both = frame_with(idle_orders(true), person_orders(ORDERS_RIGHT_HELD, 2, 63, 0));
    return {computer, computer, both, computer, both, both};
}

// Pairs a message with the label SCOPED_TRACE prints when a case fails.
struct Named {
    const char* name;
    NetMessage message;
};

// One or more messages of every kind, with values at their limits.
std::vector<Named> every_kind() {
    // Frame numbers sit at both ends: the last frame a message may reach is UINT32_MAX - 1. So a
    // start of UINT32_MAX - 64 with 64 frames is the latest allowed, while single-frame kinds such
    // as HASH and DELAY may name UINT32_MAX itself.
    return {
        {"hello", versioned(NET_HELLO, NET_PROTOCOL_VERSION, "1.0")},
        {"hello, longest version and protocol", versioned(NET_HELLO, UINT16_MAX, "0123456789abcde")},
        {"hello, the printable ends", versioned(NET_HELLO, 0, " ~")},
        {"hello, empty version", versioned(NET_HELLO, 1, "")},
        {"hello of a watcher", hello_as(NET_ROLE_WATCHER)},
        {"hello of a player coming back", hello_as(NET_ROLE_RETURNING, UINT64_MAX, UINT32_MAX)},
        {"hello of a player coming back with nothing", hello_as(NET_ROLE_RETURNING, 0, 0)},
        {"welcome with a secret", welcome(5, 4, LEVEL_NORMAL, 0x0102030405060708ull)},
        {"frames, one", frames_of(1, {frame_with(idle_orders(true), idle_orders(true))})},
        {"frames, mixed runs", frames_of(1000, mixed_frames())},
        {"frames, the longest", frames_of(UINT32_MAX - NET_MAX_FRAMES_FRAMES, longest_frames())},
        {"frames, 64 alike", frames_of(7, std::vector<FrameOrders>(64, mixed_frames()[2]))},
        {"ask for one frame", ask_frames(1, 1)},
        {"ask for the last frames that can be counted", ask_frames(UINT32_MAX - NET_MAX_FRAMES_FRAMES, NET_MAX_FRAMES_FRAMES)},
        {"refuse, wait over", refusal(NET_REFUSED_WAIT_OVER)},
        {"refuse, watchers", refusal(NET_REFUSED_WATCHERS)},
        {"welcome, delay 2", welcome(INT64_MIN, NET_MIN_INPUT_DELAY)},
        {"welcome, delay 30", welcome(INT64_MAX, NET_MAX_INPUT_DELAY)},
        {"welcome, easy", welcome(0, 3, LEVEL_EASY)},
        {"welcome, hard", welcome(1, 3, LEVEL_HARD)},
        {"refuse, version", refusal(NET_REFUSED_VERSION)},
        {"refuse, full", refusal(NET_REFUSED_FULL)},
        {"ready", plain(NET_READY)},
        {"orders, one idle frame", orders(1, {idle_orders(true)})},
        {"orders, 64 alike", orders(3, std::vector<EmpireOrders>(64, person_orders(ORDERS_RIGHT_HELD, 2, 63, 0)))},
        {"orders, runs", orders(1000, mixed_runs())},
        {"orders, the longest", orders(7, longest_orders())},
        {"orders, the last frames that can be counted", orders(UINT32_MAX - 64, longest_orders())},
        {"delay change, the least from frame 1", delay_change(NET_MIN_INPUT_DELAY, 1)},
        {"delay change, the most at the last frame", delay_change(NET_MAX_INPUT_DELAY, UINT32_MAX)},
        {"hash", hash_of(60, 0xFEDCBA9876543210ull)},
        {"hash, last frame", hash_of(UINT32_MAX, 0)},
        {"ping", stamped(NET_PING, 0)},
        {"pong", stamped(NET_PONG, UINT32_MAX)},
        {"state, no slots", state_of(0, 0)},
        {"state, three slots", state_of(60, 3)},
        {"state, every slot", state_of(UINT32_MAX, UNIT_COUNT)},
    };
}

// Encodes into a buffer of the largest size any message may have, then shrinks it to the count
// encode_net_message returns. Any encoding longer than NET_MAX_MESSAGE_BYTES would overrun this
// buffer.
Bytes encoded(const NetMessage& m) {
    Bytes bytes(NET_MAX_MESSAGE_BYTES);
    bytes.resize(encode_net_message(m, bytes.data()));
    return bytes;
}

// decode_net_message returns nullptr on success and otherwise a text naming the reason, which the
// tests compare word for word.
const char* decode(const Bytes& bytes, NetMessage& m) { return decode_net_message(bytes.data(), bytes.size(), m); }

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An ORDERS message from its parts: first frame, count, then the records.
Bytes orders_bytes(uint32_t first, uint8_t count, const Bytes& records) {
    // The records are copied as given, without any check, so the cases can build runs and heads
    // the encoder would never produce.
    return join({{NET_ORDERS}, le32(first), {count}, records});
}

// A STATE message's bytes from the slot count on.
Bytes state_bytes(uint16_t slots, size_t body_bytes) {
    // The frame is always 60 and the slot count is sent as two little-endian bytes, followed by
    // body_bytes zeros. The cases treat 34 bytes plus 45 per slot as the exact body length.
    Bytes bytes = join({{NET_STATE}, le32(60), {uint8_t(slots), uint8_t(slots >> 8)}});
    bytes.resize(bytes.size() + body_bytes, 0);
    return bytes;
}

// A HELLO whose 16 version bytes are given.
Bytes hello_bytes(const Bytes& version) { return join({{NET_HELLO, 1, 0}, version}); }

// text must fit in 16 bytes. Shorter text is padded with zeros, and a text of exactly 16 bytes
// would leave no terminating zero.
Bytes version16(const char* text) {
    Bytes v(16, 0);
    std::memcpy(v.data(), text, std::strlen(text));
    return v;
}

// A state of every slot is the longest message either side sends.
TEST(NetMessages, TheLongestMessageIsAStateOfEverySlot) {
    // All UNIT_COUNT slots fill the limit exactly, so NET_MAX_MESSAGE_BYTES cannot shrink without
    // cutting a legal STATE. The next check keeps the longest ORDERS below that limit.
    EXPECT_EQ(encoded(state_of(1, UNIT_COUNT)).size(), NET_MAX_MESSAGE_BYTES);
    EXPECT_GT(NET_MAX_MESSAGE_BYTES, NET_MAX_ORDERS_BYTES);
}

TEST(NetMessages, EveryKindComesBackFromItsBytes) {
    // Each case must decode with no reason given and compare equal field by field through
    // same_net_message.
    for (const Named& c : every_kind()) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = encoded(c.message);
        EXPECT_LE(bytes.size(), NET_MAX_MESSAGE_BYTES);
        NetMessage back{};
        // On failure, decode runs a second time only to stream its reason into the message. back
        // is already zeroed, so the result of the second run is the same.
        ASSERT_EQ(decode(bytes, back), nullptr) << decode(bytes, back);
        EXPECT_TRUE(same_net_message(back, c.message));
    }
}

// The bytes both sides must agree on, so that two builds understand each
// other: little-endian numbers, repeated orders sent once with a count.
TEST(NetMessages, TheWireFormatIsFixed) {
    // A person holding the left button at cell 12, 34, so the record carries the two cell bytes
    // after its head.
    const EmpireOrders left_on_12_34 = person_orders(ORDERS_LEFT_HELD, 0, 12, 34);
    struct Case {
        const char* name;
        NetMessage message;
        Bytes bytes;
    };
    // Each run in ORDERS and FRAMES ends with a byte giving its extra frames, one less than its
    // length. So 64 idle frames send a run byte of 63, and two alike followed by another send 1
    // and then 0.
    const Case cases[] = {
        {"hash",
         hash_of(0x01020304, 0x1112131415161718ull),
         {6, 4, 3, 2, 1, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}},
        {"ping", stamped(NET_PING, 0xA0B0C0D0), {7, 0xD0, 0xC0, 0xB0, 0xA0}},
        {"delay change", delay_change(17, 0x01020304), {10, 17, 4, 3, 2, 1}},
        {"ask for frames", ask_frames(0x01020304, 5), {12, 4, 3, 2, 1, 5}},
        {"ready", plain(NET_READY), {4}},
        {"64 idle frames in one run",
         orders(3, std::vector<EmpireOrders>(64, idle_orders(true))),
         {5, 3, 0, 0, 0, 64, 1, 63}},
        {"two alike, then another",
         orders(0x100, {left_on_12_34, left_on_12_34, idle_orders(true)}),
         {5, 0, 1, 0, 0, 3, 1 | ORDERS_LEFT_HELD << 1, 12, 34, 1, 1, 0}},
        {"welcome",
         welcome(-2, 5),
         join({{NET_WELCOME, uint8_t(NET_PROTOCOL_VERSION), uint8_t(NET_PROTOCOL_VERSION >> 8)}, version16("1.0"), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, LEVEL_NORMAL}, Bytes(8, 0)})},
        {"welcome at hard, with a secret",
         welcome(3, 2, LEVEL_HARD, 0x0102030405060708ull),
         join({{NET_WELCOME, uint8_t(NET_PROTOCOL_VERSION), uint8_t(NET_PROTOCOL_VERSION >> 8)}, version16("1.0"), {3, 0, 0, 0, 0, 0, 0, 0, 2, 3}, {8, 7, 6, 5, 4, 3, 2, 1}})},
        // A player's hello is protocol 2's, so that an older host can still
        // refuse it by its version.
        {"player's hello", hello_as(NET_ROLE_PLAYER), join({{NET_HELLO, uint8_t(NET_PROTOCOL_VERSION), 0}, version16("1.3")})},
        {"watcher's hello", hello_as(NET_ROLE_WATCHER), join({{NET_HELLO, uint8_t(NET_PROTOCOL_VERSION), 0}, version16("1.3"), {1}})},
        {"hello coming back",
         hello_as(NET_ROLE_RETURNING, 0x1122334455667788ull, 0x0A0B0C0D),
         join({{NET_HELLO, uint8_t(NET_PROTOCOL_VERSION), 0}, version16("1.3"), {2, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x0D, 0x0C, 0x0B, 0x0A}})},
        {"frames: two alike, then the computer's",
         frames_of(0x100, {frame_with(left_on_12_34, idle_orders(true)), frame_with(left_on_12_34, idle_orders(true)),
                           frame_with(idle_orders(true), idle_orders(false))}),
         {11, 0, 1, 0, 0, 3, 1 | ORDERS_LEFT_HELD << 1, 12, 34, 1, 1, 1, 0, 0}},
    };
    // Only the encoder is checked here; the decoder's handling of the same bytes is covered by the
    // round-trip test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.message), c.bytes);
    }
}

// A WELCOME whose input delay and computer's level (the two bytes before
// the secret's eight) are given.
Bytes welcome_bytes(uint8_t delay, uint8_t level = LEVEL_NORMAL) {
    // The delay of 1 passed to welcome is overwritten along with the level. The last ten bytes are
    // delay, level and the eight-byte secret, hence the offsets 10 and 9.
    Bytes bytes = encoded(welcome(7, 1));
    bytes[bytes.size() - 10] = delay;
    bytes[bytes.size() - 9] = level;
    return bytes;
}

// A hello with the bytes after its version given.
Bytes hello_with(const Bytes& after_version) {
    // The protocol's high byte is written as 0, matching the player's hello in the wire test.
    return join({{NET_HELLO, uint8_t(NET_PROTOCOL_VERSION), 0}, version16("1.3"), after_version});
}

// FRAMES from `first` for `count` frames, the runs' bytes given.
Bytes frames_bytes(uint32_t first, uint8_t count, const Bytes& runs) {
    // The first frame is written out byte by byte, little-endian, the same as le32.
    return join({{NET_FRAMES, uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16), uint8_t(first >> 24), count},
                 runs});
}

// The refusal byte sits right after the kind, followed by protocol 1 as two little-endian bytes
// and the version "1.0".
Bytes refuse_bytes(uint8_t refusal_byte) { return join({{NET_REFUSE, refusal_byte, 1, 0}, version16("1.0")}); }

// Head bytes of one empire's orders: bit 0 a person, bits 1-4 the flags,
// bits 5-7 the speed.
constexpr uint8_t PERSON = 1;
// The flag values are shifted past the person bit into bits 1-4 of the head byte.
constexpr uint8_t LEFT = ORDERS_LEFT_HELD << 1;
constexpr uint8_t NEW_GAME = ORDERS_NEW_GAME << 1;
// speed_bits(4) is 128, the highest speed accepted; speed_bits(5) is 160 and is refused.
constexpr uint8_t speed_bits(int speed) { return uint8_t(speed << 5); }

TEST(NetMessages, BytesNoGameSendsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        Bytes bytes;
        // The text must match decode's reason exactly.
        const char* refusal;  // nullptr: a message
    };
    // A HASH kind byte padded with zeros to the maximum size. It fits the overall limit, so it is
    // refused as too long for its kind.
    Bytes longest_size(NET_MAX_MESSAGE_BYTES, 0);
    longest_size[0] = NET_HASH;
    // One byte past the maximum is refused as "a message too long", which shows the overall length
    // check takes precedence over the kind's own.
    Bytes one_over = longest_size;
    one_over.push_back(0);
    // All 16 version bytes are non-zero here, so the text never ends within its field.
    const Bytes last_version_byte_set = [] {
        Bytes v = version16("1.0");
        v[15] = 'x';
        return v;
    }();
    // Each limit is tested on both sides: the last accepted value next to the first refused one,
    // such as delay 2 and 30 against 1 and 31, or cell 63 against 64.
    const Case cases[] = {
        {"nothing", {}, "an empty message"},
        {"kind 0", {0}, "an unknown kind of message"},
        {"kind 13", {13, 0, 0, 0, 0}, "an unknown kind of message"},

        {"ask for 0 frames", join({{NET_ASK_FRAMES}, le32(5), {0}}), "frames of a wrong number"},
        {"ask for 1 frame", join({{NET_ASK_FRAMES}, le32(5), {1}}), nullptr},
        {"ask for 64 frames", join({{NET_ASK_FRAMES}, le32(5), {64}}), nullptr},
        {"ask for 65 frames", join({{NET_ASK_FRAMES}, le32(5), {65}}), "frames of a wrong number"},
        {"ask from frame 0", join({{NET_ASK_FRAMES}, le32(0), {1}}), "frames beyond counting"},
        {"ask for the last frame that can be counted", join({{NET_ASK_FRAMES}, le32(UINT32_MAX - 1), {1}}), nullptr},
        {"ask beyond counting", join({{NET_ASK_FRAMES}, le32(UINT32_MAX), {1}}), "frames beyond counting"},
        {"ask without its count", join({{NET_ASK_FRAMES}, le32(5)}), "a message cut short"},
        {"ask a byte long", join({{NET_ASK_FRAMES}, le32(5), {1, 0}}), "a message longer than its kind"},

        {"delay change to 1", join({{NET_DELAY, 1}, le32(100)}), "an input delay out of range"},
        {"delay change to 2", join({{NET_DELAY, 2}, le32(100)}), nullptr},
        {"delay change to 30", join({{NET_DELAY, 30}, le32(100)}), nullptr},
        {"delay change to 31", join({{NET_DELAY, 31}, le32(100)}), "an input delay out of range"},
        {"delay change at frame 0", join({{NET_DELAY, 8}, le32(0)}), "a change of the input delay before the first frame"},
        {"delay change at frame 1", join({{NET_DELAY, 8}, le32(1)}), nullptr},
        {"delay change without its frame", {NET_DELAY, 8, 1, 0, 0}, "a message cut short"},
        {"kind 255", {255}, "an unknown kind of message"},
        {"as long as the longest message, longer than its kind", longest_size, "a message longer than its kind"},
        {"one byte over the longest", one_over, "a message too long"},

        {"version from space to tilde", hello_bytes(version16(" ~")), nullptr},
        {"version with a control character", hello_bytes(version16("1.\x1f")), "a game version that is not text"},
        {"version with DEL", hello_bytes(version16("1.\x7f")), "a game version that is not text"},
        {"version beyond ASCII", hello_bytes(version16("1.\x80")), "a game version that is not text"},
        {"version without its end", hello_bytes(last_version_byte_set), "a game version that is not text"},

        {"refusal 0", refuse_bytes(0), "an unknown refusal"},
        {"refusal 1", refuse_bytes(NET_REFUSED_VERSION), nullptr},
        {"refusal 2", refuse_bytes(NET_REFUSED_FULL), nullptr},
        {"refusal 4", refuse_bytes(NET_REFUSED_WATCHERS), nullptr},
        {"refusal 5", refuse_bytes(5), "an unknown refusal"},
        {"refusal without its version", {NET_REFUSE, NET_REFUSED_FULL}, "a message cut short"},

        {"delay 0", welcome_bytes(0), "an input delay out of range"},
        {"delay 1", welcome_bytes(1), "an input delay out of range"},
        {"delay 2", welcome_bytes(2), nullptr},
        {"delay 30", welcome_bytes(30), nullptr},
        {"delay 31", welcome_bytes(31), "an input delay out of range"},
        {"delay 255", welcome_bytes(255), "an input delay out of range"},
        {"level 0", welcome_bytes(5, 0), "an unknown level of the computer"},
        {"level easy", welcome_bytes(5, LEVEL_EASY), nullptr},
        {"level hard", welcome_bytes(5, LEVEL_HARD), nullptr},
        {"level 4", welcome_bytes(5, 4), "an unknown level of the computer"},
        {"level 255", welcome_bytes(5, 255), "an unknown level of the computer"},
        {"a protocol 2 welcome, without a secret", [] {
             Bytes b = welcome_bytes(5);
             // Dropping the eight secret bytes leaves a welcome without its secret, which this
             // decoder refuses as cut short.
             b.resize(b.size() - 8);
             return b;
         }(),
         "a message cut short"},

        {"a player's hello", hello_with({}), nullptr},
        {"a watcher's hello", hello_with({NET_ROLE_WATCHER}), nullptr},
        {"a player's role said aloud", hello_with({NET_ROLE_PLAYER}), "an unknown role"},
        {"role 3", hello_with({3}), "an unknown role"},
        {"a watcher's hello a byte long", hello_with({NET_ROLE_WATCHER, 0}), "a message longer than its kind"},
        {"coming back without a frame", hello_with({NET_ROLE_RETURNING, 1, 2, 3, 4, 5, 6, 7, 8}),
         "a message cut short"},

        {"frames for 0 frames", frames_bytes(1, 0, {}), "frames of a wrong number"},
        {"frames for 64 frames", frames_bytes(1, 64, {PERSON, 0, 63}), nullptr},
        {"frames for 65 frames", frames_bytes(1, 65, {PERSON, 0, 64}), "frames of a wrong number"},
        {"frames from frame 0", frames_bytes(0, 1, {PERSON, 0, 0}), "frames beyond counting"},
        {"the last frames that can be counted", frames_bytes(UINT32_MAX - 2, 2, {PERSON, 0, 1}), nullptr},
        {"frames beyond counting", frames_bytes(UINT32_MAX - 1, 2, {PERSON, 0, 1}), "frames beyond counting"},
        {"a frame without empire 1", frames_bytes(1, 1, {PERSON}), "orders cut short"},
        {"a frame without its count", frames_bytes(1, 1, {PERSON, PERSON}), "a message cut short"},
        {"a run past the frames", frames_bytes(1, 2, {PERSON, 0, 2}), "orders for more frames than the message says"},
        {"nobody who clicks in a frame", frames_bytes(1, 1, {PERSON, LEFT, 5, 5, 0}),
         "orders for an empire nobody commands"},

        {"orders for 0 frames", orders_bytes(1, 0, {}), "orders for a wrong number of frames"},
        {"orders for 1 frame", orders_bytes(1, 1, {PERSON, 0}), nullptr},
        {"orders for 64 frames", orders_bytes(1, 64, {PERSON, 63}), nullptr},
        {"orders for 65 frames", orders_bytes(1, 65, {PERSON, 64}), "orders for a wrong number of frames"},
        {"a run to exactly the count", orders_bytes(1, 3, {PERSON, 0, PERSON, 1}), nullptr},
        {"a run past the count", orders_bytes(1, 2, {PERSON, 2}), "orders for more frames than the message says"},
        {"a second run past the count", orders_bytes(1, 3, {PERSON, 1, PERSON, 1}),
         "orders for more frames than the message says"},
        {"runs short of the count", orders_bytes(1, 3, {PERSON, 1}), "orders cut short"},
        {"a run without its count", orders_bytes(1, 1, {PERSON}), "a message cut short"},
        {"orders of nobody", orders_bytes(1, 1, {0, 0}), "orders of nobody"},
        {"orders of nobody who clicks", orders_bytes(1, 1, {LEFT, 5, 5, 0}), "orders for an empire nobody commands"},
        {"cell 63, 63", orders_bytes(1, 1, {PERSON | LEFT, 63, 63, 0}), nullptr},
        {"cell 64 across", orders_bytes(1, 1, {PERSON | LEFT, 64, 0, 0}), "a cell off the map"},
        {"cell 64 up", orders_bytes(1, 1, {PERSON | LEFT, 0, 64, 0}), "a cell off the map"},
        {"speed 4", orders_bytes(1, 1, {PERSON | speed_bits(4), 0}), nullptr},
        {"speed 5", orders_bytes(1, 1, {PERSON | speed_bits(5), 0}), "a speed that does not exist"},
        {"a new game's seed cut short", orders_bytes(1, 1, {PERSON | NEW_GAME, 1, 2, 3}), "orders cut short"},
        {"the last frames that can be counted", orders_bytes(UINT32_MAX - 2, 2, {PERSON, 1}), nullptr},
        {"frames beyond counting", orders_bytes(UINT32_MAX - 1, 2, {PERSON, 1}), "orders for frames beyond counting"},
        {"orders cut before their count", {NET_ORDERS, 1, 0, 0, 0}, "a message cut short"},

        {"state of no slots", state_bytes(0, 34), nullptr},
        {"state of every slot", state_bytes(UNIT_COUNT, 34 + UNIT_COUNT * 45), nullptr},
        {"state of a slot more", state_bytes(UNIT_COUNT + 1, 34 + UNIT_COUNT * 45),
         "a state of more unit slots than the game has"},
        {"state of a slot more, whole", state_bytes(UNIT_COUNT + 1, 34 + (UNIT_COUNT + 1) * 45),
         "a message too long"},
        {"state of 65535 slots", state_bytes(65535, 34), "a state of more unit slots than the game has"},
        {"state a byte short", state_bytes(2, 34 + 2 * 45 - 1), "a state cut short"},
        {"state a byte long", state_bytes(2, 34 + 2 * 45 + 1), "a message longer than its kind"},
        {"state without its slot count", {NET_STATE, 60, 0, 0, 0, 2}, "a state cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetMessage m{};
        // m starts zeroed for each case, so no case can pass on fields left over from the one
        // before.
        const char* why = decode(c.bytes, m);
        // The reason is streamed only if the check fails, at which point why is not null.
        if (c.refusal == nullptr) EXPECT_EQ(why, nullptr) << why;
        else EXPECT_STREQ(why, c.refusal);
    }
}

// Every message cut at every byte is refused as cut short, never read past
// its end; one byte more is refused as too long for its kind.
TEST(NetMessages, EveryKindCutShortOrLengthenedIsRefused) {
    for (const Named& c : every_kind()) {
        SCOPED_TRACE(c.name);
        // The cuts run from 1 byte up to one less than the whole. The empty case is left out
        // because it has its own reason, "an empty message".
        const Bytes whole = encoded(c.message);
        for (size_t n = 1; n < whole.size(); ++n) {
            SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
            // A copy of exactly n bytes, so that the sanitizers see a read past it.
            const Bytes cut(whole.begin(), whole.begin() + long(n));
            NetMessage m{};
            const char* why = decode(cut, m);
            // A hello with a role, cut right after its version, is a
            // player's hello: that is what lets an older host refuse it.
            if (c.message.kind == NET_HELLO && c.message.role != NET_ROLE_PLAYER && n == encoded(versioned(NET_HELLO, 0, "")).size()) {
                EXPECT_EQ(why, nullptr) << why;
                EXPECT_EQ(m.role, NET_ROLE_PLAYER);
                continue;
            }
            // ASSERT_NE leaves the whole test at the first cut that is accepted, rather than going
            // on to read a reason from a null pointer.
            ASSERT_NE(why, nullptr);
            const std::string reason = why;
            // Which of the three reasons applies depends on where the cut falls: in the message's
            // fixed fields, in an orders record, or in a STATE body.
            EXPECT_TRUE(reason == "a message cut short" || reason == "orders cut short" ||
                        reason == "a state cut short")
                << reason;
        }
        // A zero byte is added, which the decoder meets where the kind should have ended.
        Bytes longer = whole;
        longer.push_back(0);
        NetMessage m{};
        // The longest message there is: one byte more is longer than any. A
        // byte after a player's hello is read as its role.
        const char* expected = whole.size() == NET_MAX_MESSAGE_BYTES ? "a message too long"
                               : c.message.kind == NET_HELLO && c.message.role == NET_ROLE_PLAYER
                                   ? "an unknown role"
                                   : "a message longer than its kind";
        // A message already at NET_MAX_MESSAGE_BYTES (the every-slot STATE) is refused as too long
        // overall, before its kind is considered.
        EXPECT_STREQ(decode(longer, m), expected);
    }
}

// A test may make its side claim another version; the real one comes back.
TEST(NetMessages, OwnVersionIsThisGamesUnlessPretended) {
    NetMessage own{};
    // With nothing pretended, the protocol is this build's NET_PROTOCOL_VERSION and the version
    // text is not empty.
    set_own_version(own);
    EXPECT_EQ(own.protocol, NET_PROTOCOL_VERSION);
    // Keeps the real version so it can be restored once the pretence is checked.
    const std::string real = own.game_version;
    EXPECT_FALSE(real.empty());

    // The pretended values persist for every later set_own_version call, until pretend_own_version
    // is called again.
    pretend_own_version("9.9-test", 77);
    NetMessage pretended{};
    set_own_version(pretended);
    EXPECT_EQ(pretended.protocol, 77);
    EXPECT_STREQ(pretended.game_version, "9.9-test");

    // Restores the real values; without this, later tests in the same process would still claim
    // "9.9-test" and protocol 77.
    pretend_own_version(real.c_str(), NET_PROTOCOL_VERSION);
    NetMessage back{};
    set_own_version(back);
    // same_version_fields compares only the protocol and the version text, which are the only
    // fields set_own_version fills here.
    EXPECT_TRUE(same_version_fields(back, own));
}

}  // namespace
