// A network game's side of the meeting (platform/net/meet_protocol.h): the
// host registers with a meeting server and gets an invite code; the guest
// joins with the code; both punch through their routers from the game's own
// socket, and fall back on the server's relay when nothing gets through in
// about 3 seconds. Everything goes out from the game's ENet socket as raw
// datagrams (raw_datagrams.h), so that the mapping each router makes for
// the meeting is the one ENet then uses. net_session.cpp calls it; nothing
// here draws or touches the game.
#pragma once
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>

#include "platform/net/meet_protocol.h"

// How long both sides punch before they go through the relay.
constexpr int MEET_PUNCH_MS = 3000;

// The host, once its ENet host is open: registers with the server (resolved
// from `server`), waiting at most 10 seconds for a code. False, after one
// line on stderr naming why, when the server cannot be found, does not
// answer or refuses.
bool meet_host_register(ENetHost* host, const char* server, uint16_t port, const char* program);
// The host's code, once registered (nullptr otherwise), and its token: its
// side of the game on the server (0 otherwise).
const char* meet_invite_code();
uint64_t meet_host_token();
// A host that dropped takes its kept game back, with the code and token its
// recording keeps: from this new socket it reopens the code while it waits
// for its guest (meet_host_in_game), as a host whose guest dropped does. The
// server forgets a kept game 30 s after its host last called in. False,
// after one line on stderr, when the server's name does not resolve.
bool meet_host_resume(ENetHost* host, const char* server, uint16_t port, const char* code, uint64_t token,
                      const char* program);
// The host, while it waits: keeps its code alive, punches towards a guest
// that joined and towards watchers the server paired with it, goes to the
// relay when the guest has not connected (guest_here) once the punching is
// over.
void meet_host_service(bool guest_here);
// The host: its code expired on the server (30 minutes, or lost).
bool meet_code_expired();
// The host, once its game begins: the code ends on the server; with `keep`
// (the host waits for a guest that drops) the server keeps the game, the
// code refused to everyone, so that the guest may find it again.
void meet_host_game_started(bool keep);
// The host, at every service while it plays: punches towards watchers the
// server paired with it. The host of a kept game also calls in now and
// then; while it waits for its guest to come back (awaiting_return), it
// reopens the code and meets whoever joins with it as at the start
// (punches, the relay); once it no longer waits, closes the code again.
void meet_host_in_game(bool awaiting_return);
// The host of a kept game whose server no longer knows it (forgotten, or
// refused): a guest cannot come back through it.
bool meet_host_game_lost();

// The guest, with its ENet host open: asks the server for the game of
// `code`, punches, and gives the address ENet is to connect to (the host's,
// or the server's relay) in `target`. False, after one line on stderr, when
// the code is refused or nothing works. A guest `returning` after a drop
// asks for up to 20 s while the code is closed (its host may not have
// noticed the drop yet). `goes_on`, when given, is called between moments
// of waiting; once it says false, the meeting ends and false comes back
// without a line (the caller gave up and says so).
bool meet_guest_find(ENetHost* host, const char* server, uint16_t port, const char* code, const char* program,
                     ENetAddress* target, bool returning = false, bool (*goes_on)() = nullptr);

// A watcher, with its ENet host open: asks the server to pair it with the
// host of `code` (while that host calls in: before its game begins, or
// while a kept game is played), punches, and gives the host's address,
// as it got through, in `target`. Never through the relay. False, after
// one line on stderr, when the code is refused or nothing gets through.
bool meet_watcher_find(ENetHost* host, const char* server, uint16_t port, const char* code, const char* program,
                       ENetAddress* target);

// Whether the meeting is on for this game, and whether its other side is
// reached through the relay (the address is the server's).
bool meet_active();
bool meet_through_relay(const ENetAddress& other);

// The line a side prints, and the window shows, once connected:
// "connected directly" or "connected through the relay (round trip N ms)".
void meet_connection_text(const ENetAddress& other, uint32_t round_trip_ms, char* out, size_t size);

// Forgets the meeting (the game's host is closed).
void meet_end();

// Tests only: this side ignores every punch, as if its router dropped them,
// so that the game goes through the relay.
void meet_test_ignore_punches();
