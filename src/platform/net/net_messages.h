// What two sides of a network game say to each other, and the one decoder
// that reads everything arriving from the network: it checks the length,
// the kind and every value before anything acts on a message. Orders use
// the same bytes as replays (sim/orders.h).
//
// A guest connects and says HELLO with its protocol and game version; the
// host answers REFUSE (another version, or the game has two players) or
// PINGs a few times to measure the round trip, then WELCOME with the seed,
// the input delay and the computer's level (the host's choice). During the
// game the host may say DELAY: the input delay changes at a frame to come. The guest opens its window and says READY; from then
// on both send ORDERS for the frames they make and, every 60 frames, the
// HASH of their state. When the hashes of a frame differ, each sends the
// other its STATE at that frame, so that both can name what differs.
//
// A HELLO may also say that its sender comes to watch, or comes back to the
// place it lost (proving it with the game's secret from the welcome, and
// saying up to which frame its own recording holds the game). Either then
// gets the FRAMES it missed: the orders of both empires, frame by frame.
// One that ran frames the host never ran (its own orders for them never
// arrived) is asked for them (ASK_FRAMES) and sends them as FRAMES.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/orders.h"
#include "sim/state_snapshot.h"

// Raised whenever a message changes meaning; both sides must agree on it.
// 2: the welcome carries the computer's level; 3: the game's secret, hellos
// of watchers and of players coming back, and the frames they missed; 4: the
// host asks one coming back for the frames it ran further.
constexpr uint16_t NET_PROTOCOL_VERSION = 5;
// The input delay, in frames, that a welcome may carry. Below 2 the sides
// could wait for each other: each holds its latest orders for a frame.
constexpr int NET_MIN_INPUT_DELAY = 2;
constexpr int NET_MAX_INPUT_DELAY = 30;
// The frames one ORDERS message may cover.
constexpr int NET_MAX_ORDER_FRAMES = 64;
// The frames one FRAMES message may cover.
constexpr int NET_MAX_FRAMES_FRAMES = 64;
// The longest ORDERS and STATE messages, and the longest message either side sends.
constexpr size_t NET_MAX_ORDERS_BYTES = 8 + NET_MAX_ORDER_FRAMES * (EMPIRE_ORDERS_MAX_BYTES + 1);
constexpr size_t NET_MAX_STATE_BYTES = 5 + STATE_SNAPSHOT_MAX_BYTES;
constexpr size_t NET_MAX_FRAMES_BYTES = 6 + NET_MAX_FRAMES_FRAMES * (2 * EMPIRE_ORDERS_MAX_BYTES + 1);
constexpr size_t net_larger(size_t a, size_t b) { return a > b ? a : b; }
constexpr size_t NET_MAX_MESSAGE_BYTES =
    net_larger(net_larger(NET_MAX_ORDERS_BYTES, NET_MAX_STATE_BYTES), NET_MAX_FRAMES_BYTES);

enum NetKind : uint8_t {
    NET_HELLO = 1,
    NET_WELCOME = 2,
    NET_REFUSE = 3,
    NET_READY = 4,
    NET_ORDERS = 5,
    NET_HASH = 6,
    NET_PING = 7,
    NET_PONG = 8,
    NET_STATE = 9,
    NET_DELAY = 10,
    NET_FRAMES = 11,
    NET_ASK_FRAMES = 12,
};

enum NetRefusal : uint8_t {
    NET_REFUSED_VERSION = 1,
    NET_REFUSED_FULL = 2,        // two players already, and the hello is not the one who left
    NET_REFUSED_WAIT_OVER = 3,   // came back after the other side stopped waiting
    NET_REFUSED_WATCHERS = 4,    // as many watchers as a game takes
    NET_LAST_REFUSAL = NET_REFUSED_WATCHERS,
};

// Who says HELLO. A player's hello is the protocol 2 one (so that an older
// host can still say which version it runs); the others carry more.
enum NetRole : uint8_t { NET_ROLE_PLAYER = 0, NET_ROLE_WATCHER = 1, NET_ROLE_RETURNING = 2 };

struct NetMessage {
    NetKind kind;
    // HELLO, WELCOME, REFUSE: the sender's protocol and game version.
    uint16_t protocol;
    char game_version[16];  // NUL-terminated
    // HELLO: who says it; RETURNING: the game's secret and the last frame
    // its recording holds (in `frame`). WELCOME: the secret (0 to a watcher).
    NetRole role;
    uint64_t secret;
    // WELCOME; DELAY: the new delay, from frame `frame` on
    int64_t seed;
    uint8_t input_delay;
    uint8_t computer_level;  // LEVEL_EASY, LEVEL_NORMAL or LEVEL_HARD
    // REFUSE
    NetRefusal refusal;
    // ORDERS: frames first_frame .. first_frame + frame_count - 1
    uint32_t first_frame;
    int frame_count;
    EmpireOrders orders[NET_MAX_ORDER_FRAMES];
    // HASH, STATE; HELLO of a player coming back
    uint32_t frame;
    uint64_t hash;
    // STATE: the sender's shared state after `frame`
    StateSnapshot state;
    // PING, PONG
    uint32_t stamp;
    // FRAMES: the orders both empires ran with in frames first_frame ..
    // first_frame + frame_count - 1; ASK_FRAMES: those frames are wanted
    FrameOrders frames[NET_MAX_FRAMES_FRAMES];
};

// The bytes of a message (at most NET_MAX_MESSAGE_BYTES). Orders of
// consecutive frames that repeat the one before are sent once with a count.
size_t encode_net_message(const NetMessage& message, uint8_t* out);
// Why the bytes are no message, or nullptr when `message` holds one.
const char* decode_net_message(const uint8_t* data, size_t size, NetMessage& message);

// Fills protocol and game_version with this game's.
void set_own_version(NetMessage& message);
// For tests: this side claims another version from now on.
void pretend_own_version(const char* game_version, uint16_t protocol);
