// What a game says to a meeting server (keldmark-meet), what the server
// answers, and what the two sides of a game say to each other while they
// punch through their routers; one decoder reads all of it before anything
// acts on it. All of it travels on the game's own UDP socket, beside ENet,
// on one server port.
//
// The host sends REGISTER; the server answers COOKIE (a value the host must
// echo, which proves the host receives at its address), and the echo gets a
// CODE: six characters for the guest, and a token for the host. The host then
// sends KEEP every second; the server answers WAITING, or PEER once a guest
// has joined. The guest sends JOIN with the code (after its own COOKIE) and
// gets PEER at once; the host is told too. PEER gives each side the other's
// address as the server sees it (public) and as the side sees itself
// (private), and a punch key. Both sides then send PUNCH to both addresses
// of the other; the first one through starts the usual ENet connection.
// When nothing gets through, both send RELAY with their token, and the
// server forwards every datagram between the two sides' addresses that is
// not one of these messages: the guest's ENet connects to the server. The
// host ends the code with STARTED when its game begins.
//
// A host that waits for its guest to come back after a drop says so in its
// STARTED (keep): the server then keeps the game, its code refused to
// everyone, while the host calls in with KEEP every few seconds of play.
// Once the guest drops, the host sends REOPEN every second of its wait; a
// JOIN with the code is then paired as at the start (PEER to both,
// punches, the relay), and the host's next STARTED closes the code again.
// The game's secret, not the code, decides who may take the place.
//
// A watcher sends WATCH with the code (after its own COOKIE) while the host
// calls in: before the game begins, or while a kept game is played. The
// server answers PEER with the host's address and a punch key of the
// watcher's own, tells the host WATCHER (the watcher's address and that
// key), and both punch; the watcher's ENet then connects to the host
// directly. Watchers never go through the relay, which carries one game's
// two players. One watcher is paired with a game at a time (TRY_AGAIN to
// the next for a second), and either side's private address is given only
// to a side behind the same public address, so that a request never makes
// a host send to an address of the requester's choosing elsewhere.
//
// Every message sent to the server is exactly MEET_REQUEST_BYTES long and
// every answer is shorter, so the server never sends more than it receives.
#pragma once
#include <cstddef>
#include <cstdint>

// The meeting server's UDP port when none is given.
constexpr uint16_t DEFAULT_MEET_PORT = 7456;

// The first bytes of every message: the marker of the game's raw datagrams
// (platform/net/raw_datagrams.h; no ENet datagram starts with it), the kind
// of raw datagram that the meeting is ('M'), the protocol's version, and
// the message's kind.
constexpr uint8_t MEET_MAGIC[6] = {0x0F, 0xFF, 0x0F, 'K', 'M', 'M'};
constexpr uint8_t MEET_PROTOCOL_VERSION = 1;
constexpr size_t MEET_HEADER_BYTES = sizeof MEET_MAGIC + 2;
// Every request to the server, padded with zeros.
constexpr size_t MEET_REQUEST_BYTES = 64;
constexpr size_t MEET_MAX_MESSAGE_BYTES = MEET_REQUEST_BYTES;

// Invite codes: six characters from an alphabet without look-alikes (no
// 0/O, no 1/I/L).
constexpr size_t MEET_CODE_LENGTH = 6;
constexpr char MEET_CODE_ALPHABET[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr size_t MEET_CODE_ALPHABET_SIZE = sizeof MEET_CODE_ALPHABET - 1;

enum MeetKind : uint8_t {
    // to the server
    MEET_REGISTER = 1,
    MEET_KEEP = 2,
    MEET_JOIN = 3,
    MEET_RELAY = 4,
    MEET_STARTED = 5,
    MEET_REOPEN = 6,
    MEET_WATCH = 7,
    // from the server
    MEET_COOKIE = 20,
    MEET_CODE = 21,
    MEET_WAITING = 22,
    MEET_PEER = 23,
    MEET_RELAYING = 24,
    MEET_REFUSE = 25,
    MEET_WATCHER = 26,
    // between the two sides
    MEET_PUNCH = 40,
};

enum MeetRefusal : uint8_t {
    MEET_UNKNOWN_CODE = 1,
    MEET_EXPIRED_CODE = 2,     // 30 minutes went by
    MEET_CODE_USED = 3,        // its game has begun
    MEET_GAME_TAKEN = 4,       // another guest joined first
    MEET_TOO_MANY_GUESSES = 5,
    MEET_TOO_MANY_GAMES = 6,   // from this address
    MEET_SERVER_FULL = 7,
    MEET_UNKNOWN_TOKEN = 8,    // the game is over or expired on the server
    MEET_TRY_AGAIN = 9,        // another watcher is being paired with the game
    MEET_LAST_REFUSAL = MEET_TRY_AGAIN,
};

// Why, in words, for a line on standard error.
const char* meet_refusal_text(MeetRefusal why);

// An IPv4 address and port, host byte order.
struct MeetAddress {
    uint32_t ip;
    uint16_t port;
};
inline bool operator==(const MeetAddress& a, const MeetAddress& b) { return a.ip == b.ip && a.port == b.port; }

enum MeetRole : uint8_t { MEET_HOST = 0, MEET_GUEST = 1 };

struct MeetMessage {
    MeetKind kind;
    uint64_t cookie;            // REGISTER, JOIN, WATCH (0: none yet), COOKIE
    uint64_t nonce;             // REGISTER, JOIN, WATCH: the sender's; COOKIE, CODE, PEER, REFUSE echo it
    uint64_t token;             // KEEP, RELAY, STARTED, REOPEN, CODE, PEER, RELAYING, WATCHER: one side of one game
    uint64_t punch_key;         // PEER, PUNCH, WATCHER
    char code[MEET_CODE_LENGTH + 1];   // JOIN, WATCH, CODE
    MeetAddress own_private;    // REGISTER, JOIN, WATCH: the sender's own address on its network
    MeetAddress other_public;   // PEER, WATCHER
    MeetAddress other_private;  // PEER, WATCHER (0: none given)
    uint16_t lifetime_s;        // CODE: how long the code lives
    uint8_t other_relaying;     // RELAYING: 1 once the other side goes through the relay too
    uint8_t keep;               // STARTED: 1 when the host waits for a guest that drops to come back
    MeetRefusal refusal;        // REFUSE
    MeetRole role;              // PUNCH: who sent it
};

// Whether the bytes start like a meeting message (the magic): such
// datagrams belong to the meeting, never to ENet.
bool is_meet_datagram(const uint8_t* data, size_t size);

// The bytes of a message (at most MEET_MAX_MESSAGE_BYTES); requests are
// padded to MEET_REQUEST_BYTES.
size_t encode_meet_message(const MeetMessage& message, uint8_t* out);
// Why the bytes are no message, or nullptr when `message` holds one.
const char* decode_meet_message(const uint8_t* data, size_t size, MeetMessage& message);

// Whether text is an invite code: six characters of the alphabet, either
// case. When it is and `upper` is not null, the code in capitals goes there
// (MEET_CODE_LENGTH + 1 bytes).
bool is_invite_code(const char* text, char* upper);

// "SERVER" or "SERVER:PORT": the name into `name` (size bytes) and the port
// (DEFAULT_MEET_PORT when none). False when it is not that.
bool parse_meet_server(const char* text, char* name, size_t size, uint16_t* port);
