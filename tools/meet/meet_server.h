// keldmark-meet's whole behaviour, without a socket or a clock: every
// datagram that arrives goes through meet_server_receive with the time and
// its sender, and what to send comes back in an outbox. The tests drive it
// with a clock of their own; main.cpp with the real one and one UDP socket.
//
// Built for the open internet. Every table is allocated once, at its
// capacity; anything that would need more is refused. A stranger is never
// sent more bytes than it sent: requests are 64 bytes and answers shorter,
// and nothing but a cookie or a refusal answers an address until it has
// echoed its cookie. Wrong codes are counted per source address (not per
// port), and so are the games an address may hold. A relay forwards only
// between the two sides of one game, at most a busy game's rate.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net/meet_protocol.h"

struct MeetLimits {
    uint32_t max_games = 10000;          // waiting, joined or relayed, in all
    uint32_t games_per_address = 16;     // held at once by one IPv4 address
    uint32_t guess_burst = 10;           // wrong codes an address may send at once...
    int64_t guess_refill_ms = 6000;      // ...and one more after each such wait
    int64_t code_lifetime_ms = 30 * 60 * 1000;
    int64_t waiting_idle_ms = 30000;     // a host that stops keeping its code alive
    int64_t relay_idle_ms = 30000;       // a relay that carries nothing
    uint32_t relay_datagrams_per_s = 120;  // each side; a busy game sends about 31
    uint32_t relay_bytes_per_s = 24576;    // each side; a busy game sends under 3000
    int64_t cookie_window_ms = 30000;    // a cookie holds for one to two windows
    // A game kept for its guest to come back: its code is joinable again
    // this long after the host's latest REOPEN (it sends one a second)...
    int64_t reopen_hold_ms = 3000;
    // ...and a guest paired then that has not come through in this long
    // gives way to the next one (a stranger with the code must not keep the
    // one who left out).
    int64_t return_pairing_ms = 12000;
    // One watcher is paired with a game at a time: the next one is asked
    // to try again until this long after (its host punches each for 3 s).
    int64_t watch_pairing_ms = 1000;
};

enum class MeetSocketUse : uint8_t { answer, forward };

struct MeetSend {
    MeetAddress to;
    const uint8_t* data;   // into own[] or the datagram being forwarded
    size_t size;
    uint8_t own[MEET_MAX_MESSAGE_BYTES];
};

// At most two datagrams leave for one that arrives: the answer, and the
// news of a guest or a watcher to its host.
struct MeetOutbox {
    int count = 0;
    MeetSend sends[2];
};

struct MeetCounters {
    uint64_t datagrams_in;
    uint64_t bytes_in;
    uint64_t datagrams_out;
    uint64_t bytes_out;
    uint64_t dropped;            // garbage, strangers at the relay, over the rate
    uint64_t games_registered;
    uint64_t games_relayed;
    uint64_t watchers_paired;
    uint64_t refusals;
};

// The records of the tables, one per game, per address, per code ended.
enum class GameStage : uint8_t { free, waiting, joined, started };

// One side of a game at the relay, and what it may still send.
struct RelaySide {
    MeetAddress address;
    bool bound;
    uint32_t next;           // chain of relay_buckets: (game * 2 + side) + 1
    int64_t datagram_credit; // thousandths of a datagram
    int64_t byte_credit;     // thousandths of a byte
    int64_t refilled_ms;
};

struct MeetGame {
    GameStage stage;
    bool code_listed;
    char code[MEET_CODE_LENGTH + 1];
    uint32_t code_next;      // chain of code_buckets, or of the free list
    MeetAddress host;
    MeetAddress host_private;
    MeetAddress guest;
    MeetAddress guest_private;
    uint64_t host_nonce;
    uint64_t guest_nonce;
    uint64_t tokens[2];      // the host's and the guest's
    uint64_t punch_key;
    uint32_t address_record; // the host's address, index + 1
    int64_t created_ms;
    int64_t host_seen_ms;
    int64_t relay_seen_ms;
    // Kept for a guest that drops to come back (STARTED with keep): the
    // code stays listed, refused unless the host reopened it lately.
    bool kept;
    int64_t reopened_ms;     // the latest REOPEN, or 0
    int64_t joined_ms;       // when the latest guest was paired
    // The watcher paired last (WATCH), for its repeats and the next one's wait.
    uint64_t watch_nonce;
    uint64_t watch_key;
    MeetAddress watcher;
    MeetAddress watcher_private;   // 0 unless behind the host's public address
    int64_t watch_ms;
    RelaySide relay[2];
    uint64_t relayed_bytes;
    uint64_t relayed_datagrams;
};

// What the server keeps about one IPv4 address: its games and its guesses.
struct MeetAddressRecord {
    uint32_t ip;
    bool used;
    uint32_t games;
    uint32_t next;           // chain of address_buckets, or of the free list
    int64_t guess_credit;    // in milliseconds of waiting (see refill_guesses)
    int64_t refilled_ms;
    uint64_t last_nonce;     // the last REGISTER, answered again when repeated
    uint32_t last_game;      // index + 1
};

struct MeetEndedCode {
    char code[MEET_CODE_LENGTH + 1];
    MeetRefusal why;         // MEET_EXPIRED_CODE or MEET_CODE_USED
    bool used;
};


struct MeetServer {
    MeetLimits limits;
    uint64_t cookie_key[2];
    uint64_t random_key[2];
    uint64_t random_counter;
    std::vector<MeetGame> games;
    std::vector<uint32_t> code_buckets;      // game index + 1 by code, chained
    std::vector<uint32_t> relay_buckets;     // relaying side by address, chained
    std::vector<MeetAddressRecord> addresses;
    std::vector<uint32_t> address_buckets;
    std::vector<MeetEndedCode> ended;        // recent codes, to say "expired" or "begun"
    uint32_t ended_next;
    uint32_t free_game;                      // free lists, index + 1
    uint32_t free_address;
    uint32_t games_in_use;
    uint32_t addresses_in_use;
    int64_t last_sweep_ms;
    MeetCounters counters;
    // One line per game as it ends (and a few about the server); may be null.
    void (*log)(const char* line);
};

// Allocates every table. `secret` seeds the keys of cookies, codes and
// tokens (from the system's random source in the real server).
void meet_server_init(MeetServer& server, const MeetLimits& limits, const uint64_t secret[4]);
void meet_server_free(MeetServer& server);

void meet_server_receive(MeetServer& server, int64_t now_ms, MeetAddress from, const uint8_t* data, size_t size,
                         MeetOutbox& out);
// Ends what has expired; cheap, call it every second or so.
void meet_server_tick(MeetServer& server, int64_t now_ms);

// The server stops: every game held ends, each with its line.
void meet_server_end_all(MeetServer& server, int64_t now_ms);

uint32_t meet_games_in_use(const MeetServer& server);
// The bytes the tables take at their capacity.
size_t meet_server_table_bytes(const MeetServer& server);

// "203.0.113.7:7455"
void format_meet_address(const MeetAddress& address, char* out, size_t size);
