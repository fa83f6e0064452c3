// The network side of a two-player game, over ENet: the host listens on a
// port and takes one guest; both then trade orders and state hashes by the
// lockstep (platform/net/lockstep.h) through a reliable ordered channel. The
// window and the headless simulator both use it, on the game's thread;
// nothing here draws. Every message that arrives is read by the one decoder
// (net_messages.h) before it acts; a peer that sends what no game sends is
// dropped with one line on standard error.
#pragma once
#include <cstdint>

#include "platform/replay/replay.h"

// The host: listens on `port` of every address. False, after one line on
// stderr, when the port cannot be opened. While it waits for a guest it
// answers the LAN's questions (lan_discovery.h) with the name given to
// net_host_name.
bool net_host_open(uint16_t port, const char* program);
// The name the host shows on the LAN (1 to 32 printable ASCII characters,
// as own_player_name makes it); "player" until told.
void net_host_name(const char* name);

// The host with a meeting server: `port`, or any free port when that one is
// taken (the meeting server tells the guest which).
bool net_host_open_or_any(uint16_t port, const char* program);
// The port the host listens on.
uint16_t net_host_port();
// The host, once open: registers with the meeting server and prints
// "invite code: CODE" on stderr. False, after one line saying why (and the
// port closed), when the server cannot be reached or refuses.
bool net_host_meet(const char* server, uint16_t port);
// The host's invite code, or nullptr; whether it has expired meanwhile.
const char* net_invite_code();
bool net_invite_code_expired();

enum class NetWait : uint8_t { waiting, started, failed };
// The host, while it waits for a guest: serves the network for up to
// wait_ms. `seed` is the game's seed, sent with the welcome. Returns started
// once a guest has been welcomed and is ready (the game then starts).
NetWait net_host_wait(int64_t seed, int wait_ms);

// The guest: connects to address:port, says hello and waits for the
// welcome, at most 10 seconds. On success gives the host's seed; otherwise
// writes one line to stderr saying why (nobody answered, refused and why)
// and returns false.
bool net_join(const char* address, uint16_t port, const char* program, int64_t* seed);
// The guest with an invite code: asks the meeting server at server:port,
// punches through to the host or goes through the server's relay, then
// joins as net_join does.
bool net_join_code(const char* server, uint16_t port, const char* code, const char* program, int64_t* seed);
// Met through a meeting server: "connected directly" or "connected through
// the relay (round trip N ms)" once connected; otherwise "".
const char* net_connection_text();
// The guest, once its window is open: tells the host to start.
void net_guest_ready();

// Both sides, once the game starts: the lockstep begins with the agreed
// input delay and the frames' orders are traded from now on.
void net_begin_game();
// The agreed input delay, in frames (known once the game starts).
int net_input_delay();
// The game's secret: drawn by the host, sent to the guest with the welcome
// and kept in both recordings, so that only a player who dropped out can
// take its place again (0 before a game).
uint64_t net_game_secret();
// What this side's recording keeps of the way back into the game (the
// address or meeting server it joined through, or the port it hosts on)
// and the secret, once the game starts.
ReplayWayBack net_way_back();

// Coming back after a drop. A host whose guest's connection dropped (not
// one that quit) pauses for up to `seconds` (0: it does not wait) for the
// guest to come back with its recording; set before the port is opened.
// A guest whose host dropped so (joined by address) pauses as long and
// dials the host again every second from its game in memory, with the
// same handshake as net_come_back; set before joining.
void net_set_rejoin_wait(int64_t seconds);
// The guest that dropped, its game rebuilt from its recording up to
// frame_held (and the order history holding frames 1 .. frame_held):
// reconnects to the host the way back names (its address, or through the
// same meeting server with the game's invite code), proves it with the secret,
// and receives the frames it missed into the order history. True with the
// frame where both meet and the host's state hash there; otherwise one line
// on stderr saying why (refused after the wait, not this game's player...).
bool net_come_back(const ReplayWayBack& way, uint32_t frame_held, const char* program, uint32_t* join_frame,
                   uint64_t* join_hash);
// The host that dropped, its game rebuilt from its recording (`recorded`,
// its session) up to frame_held, the order history holding frames 1 ..
// frame_held: listens again on the port its way back names (or reopens its
// code on the meeting server from a new port) and stands paused, as a host
// whose guest dropped, for the rejoin wait, while its guest reaches it
// again; the guest's account of the frames it ran further (and of this
// side's orders for them, lost with the process that dropped) is taken
// when it comes. `first_seed` is the calendar second the game's first frame
// was seeded with, for watchers, who play the game from its start. False,
// after one line on stderr, when it cannot (no way back or token, no wait,
// the port taken): the recording then goes on alone.
bool net_host_come_back(const ReplaySession& recorded, uint32_t frame_held, int64_t first_seed,
                        const char* program);
// While net_come_back dials and waits for the host, `serve` is called about
// every 50 ms (a window answers its events and draws); it returns false to
// give up, and net_come_back then returns false without a line of its own
// (the caller says why). nullptr: none.
void net_set_dial_hook(bool (*serve)());
// Once the missed frames ran and the hashes agree: the lockstep starts again
// after join_frame and the game's frames trade orders again.
void net_resume_game(uint32_t join_frame);
// The host stops waiting for its guest to come back, or the guest stops
// dialling its host (the person said so): play goes on without the other
// side, as after a wait that ran out.
void net_stop_waiting();
// The computer's level the game is played at: the host's, sent with the
// welcome (set once the guest has joined, or the host has welcomed it).
uint8_t net_computer_level();
// This side's empire: 0 for the host, 1 for the guest.
int net_local_empire();

// Serves the network for up to wait_ms (0: only what is waiting).
void net_service(int wait_ms);

// What the window tells the person, and the simulator on stderr.
struct NetStatus {
    bool other_left;          // the other side left or was dropped
    uint32_t left_at_frame;   // the first frame it had no orders for
    bool out_of_step;         // the state hashes differed
    uint32_t desync_frame;
    // Once the other side's state at that frame came: where the two part
    // ("frame 4260: units[37].hp 12.5 here, 12.4 there") and the report file
    // (nullptr when it could not be written).
    bool desync_named;
    const char* desync_line;
    const char* desync_report;
    uint64_t bytes_sent;      // by this side, ENet's headers included
    uint64_t bytes_received;
    uint64_t packets_sent;    // datagrams: each also carries 28 bytes of UDP and IPv4 headers
    uint64_t packets_received;
    uint32_t round_trip_ms;   // measured at the start
    uint64_t order_messages_sent;  // ORDERS messages, and their bytes (ENet's headers not included)
    uint64_t order_bytes_sent;
    int input_delay_now;      // the input delay in force (it follows the link)
    uint32_t delay_changes;   // how often it changed
    // Either side, while it pauses after a drop for the guest to come back
    // (the host waits; the guest, `redialing`, dials the host again): the
    // whole seconds left of the wait.
    bool waiting_return;
    int64_t return_seconds_left;
    bool redialing;
};
NetStatus net_status();

// Leaves the game: tells the other side (waiting briefly for it to hear)
// and closes the port.
void net_close();

// Only tests reach these (a build of the simulator made for the tests).
// After the given frame this side's game is changed, as if the two games
// had gone out of step: the named field of the shared state (as a desync
// report names it: "units[37].hp", "game_speed"), or with none, one gold
// more for empire 0.
void net_test_desync_at(uint32_t frame, const char* field = nullptr);
// This side claims another game version and protocol.
void net_test_pretend_version(const char* game_version, uint16_t protocol);
// Met through a server, this side ignores every punch (as if its router
// dropped them): the game goes through the relay.
void net_test_ignore_punches();
// The host keeps the input delay the game starts at, whatever the link does.
void net_test_keep_delay();
