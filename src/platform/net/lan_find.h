// The one who looks for a game on the LAN: --find lists the hosts that wait
// for a player, --join without an address joins the one found. The question
// is broadcast on every interface that has a broadcast address (and to the
// limited broadcast address, and to 127.0.0.1 for a host on this machine);
// answers are read from a socket of its own, for LAN_FIND_MS.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/net/lan_discovery.h"

// How long the one who asks listens; the question goes out three times in
// the first two thirds of it, in case one is lost.
constexpr int LAN_FIND_MS = 1500;
// The most games one search lists.
constexpr int LAN_FIND_MAX_GAMES = 16;

struct LanGame {
    char address[16];   // dotted IPv4
    uint16_t port;
    LanDatagram answer; // its game, protocol, version and name
};

// Asks the LAN for games on `port`; fills games (at most `most`, one per
// game however many addresses it answered from) and returns how many, or -1
// after one line on stderr when no socket could be opened.
int find_lan_games(uint16_t port, const char* program, LanGame* games, int most);

// "192.0.2.10:7455  alice  (keldmark 1.1, protocol 1)"
void print_lan_game(std::FILE* out, const LanGame& game);

// --find: the games found on stdout, one a line, and how many on stderr.
// Returns the exit status: 0 when at least one was found, 1 otherwise.
int list_lan_games(uint16_t port, const char* program);

// --join without an address: true, with the host's address and port, when
// exactly one game was found; otherwise says so on stderr (listing them)
// and returns false.
bool find_the_lan_game(uint16_t port, const char* program, char* address, size_t address_size,
                       uint16_t* found_port);
