// The options that make a game a network game, the same in the game and in
// the headless simulator: --host [PORT] waits for one other player on PORT,
// --join HOST[:PORT] plays with the one who hosts there.
#pragma once
#include <cstdint>

#include "platform/command_line.h"

// The port a network game uses when none is given.
constexpr uint16_t DEFAULT_GAME_PORT = 7455;

struct NetworkChoice {
    bool host = false;
    bool join = false;
    uint16_t port = DEFAULT_GAME_PORT;
    char address[256] = {};   // --join: the host's name or address
};

// --host's value: nothing (the default port) or a port from 1 to 65535.
bool parse_host_port(const CommandOption& option, const char* text, void* field);
// --join's value: HOST or HOST:PORT.
bool parse_join_address(const CommandOption& option, const char* text, void* field);
