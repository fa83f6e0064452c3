// The options that make a game a network game, the same in the game and in
// the headless simulator: --host [PORT] waits for one other player on PORT,
// --join HOST[:PORT] plays with the one who hosts there, --join alone plays
// with the one host found on the LAN, --watch HOST[:PORT] watches the game
// hosted there (or, with a meeting server, --watch CODE), and --find
// [PORT] lists the hosts on the LAN that wait for a player. --name NAME
// (or "name = NAME" in the settings file) is the name a host shows to
// those who look. With a meeting server (--meet SERVER[:PORT], or
// "meet = ..." in the settings file) the host also gets an invite code,
// and --join CODE finds its game.
#pragma once
#include <cstdint>

#include "platform/command_line.h"
#include "platform/net/meet_protocol.h"

// The port a network game uses when none is given.
constexpr uint16_t DEFAULT_GAME_PORT = 7455;

// How long a host waits for its guest to come back after a drop, and the longest wait one may choose.
constexpr int64_t DEFAULT_REJOIN_WAIT_S = 60;
constexpr int64_t MAX_REJOIN_WAIT_S = 3600;

// The longest name a host shows on the LAN.
constexpr size_t PLAYER_NAME_MAX_BYTES = 32;

struct NetworkChoice {
    bool host = false;
    bool join = false;
    bool find = false;
    bool watch = false;       // --watch HOST[:PORT]: address and port as for --join
    uint16_t port = DEFAULT_GAME_PORT;
    char address[256] = {};   // --join: the host's name or address; empty: the one found on the LAN
    bool port_given = false;  // --host PORT or --join HOST:PORT rather than the default
    // --meet: the meeting server's name or address, and its port.
    char meet_server[256] = {};
    uint16_t meet_port = DEFAULT_MEET_PORT;
    // --join CODE or --watch CODE with a meeting server: the code in capitals.
    bool join_code = false;
    bool watch_code = false;
    char code[MEET_CODE_LENGTH + 1] = {};
    // --rejoin-wait: seconds a host waits for its guest to come back after
    // the guest's connection dropped (0: it does not wait).
    int64_t rejoin_wait = DEFAULT_REJOIN_WAIT_S;
};

// A host's name: 1 to PLAYER_NAME_MAX_BYTES printable ASCII characters, or
// empty when none was chosen.
struct PlayerName {
    char text[PLAYER_NAME_MAX_BYTES + 1] = {};
};

// --host's value: nothing (the default port) or a port from 1 to 65535.
bool parse_host_port(const CommandOption& option, const char* text, void* field);
// --join's value: HOST, HOST:PORT, :PORT (the one game found on the LAN on
// PORT) or nothing (the one game found on the default port).
bool parse_join_address(const CommandOption& option, const char* text, void* field);
// --watch's value: HOST or HOST:PORT (the game that HOST hosts, watched).
bool parse_watch_address(const CommandOption& option, const char* text, void* field);
// --find's value: nothing (the default port) or a port from 1 to 65535.
bool parse_find_port(const CommandOption& option, const char* text, void* field);
// --name's value: 1 to PLAYER_NAME_MAX_BYTES printable ASCII characters,
// not starting or ending with a space.
bool parse_player_name(const CommandOption& option, const char* text, void* field);

// The name a host shows: the chosen one, else the login name (from
// getlogin, the password database, then $USER), made fit: printable ASCII
// only (each other character becomes '?'), no spaces at either end, at most
// PLAYER_NAME_MAX_BYTES characters; "player" when nothing is left.
void own_player_name(const PlayerName& chosen, PlayerName& out);
// `raw` made fit as above.
void fit_player_name(const char* raw, PlayerName& out);
// --meet's value: SERVER or SERVER:PORT (default port 7456).
bool parse_meet_option(const CommandOption& option, const char* text, void* field);
// After the command line: a --join or --watch value that is an invite code
// (six characters of the codes' alphabet, either case) is one when a
// meeting server is known and no port is given; otherwise it stays a
// host's name.
void settle_invite_code(NetworkChoice& choice);
