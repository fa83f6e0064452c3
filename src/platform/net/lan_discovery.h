// Finding a game on the LAN without its address: a player looking for games
// broadcasts a QUESTION to the game's port; every host still waiting for a
// player ANSWERs from its game socket with its name, game version and
// protocol. Both travel as raw datagrams (raw_datagrams.h), read by the one
// decoder below, which checks the length, the kind and every value.
//
// Nothing private goes out: the name the player chose (or the login name),
// the version, and a number the host drew at random for this game so that
// one host heard twice (on two addresses) is listed once. An answer is
// never bigger than its question: the question is padded to the longest
// answer, and the host answers only a question of exactly that length.
//
// Bytes, numbers little-endian:
//   QUESTION  marker 'Q' | format 1 | token u32 | zeros up to LAN_QUESTION_BYTES
//   ANSWER    marker 'A' | format 1 | token u32 (the question's) | game u32 |
//             protocol u16 | version length u8, version | name length u8, name
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/network_options.h"
#include "platform/net/raw_datagrams.h"

constexpr uint8_t LAN_QUESTION_KIND = 'Q';
constexpr uint8_t LAN_ANSWER_KIND = 'A';
constexpr uint8_t LAN_FORMAT = 1;
// The game version an answer may carry (as the network messages do).
constexpr size_t LAN_VERSION_MAX_BYTES = 15;
constexpr size_t LAN_ANSWER_FIXED_BYTES = RAW_DATAGRAM_HEAD_BYTES + 1 + 4 + 4 + 2 + 1 + 1;
constexpr size_t LAN_ANSWER_MAX_BYTES = LAN_ANSWER_FIXED_BYTES + LAN_VERSION_MAX_BYTES + PLAYER_NAME_MAX_BYTES;
constexpr size_t LAN_QUESTION_BYTES = LAN_ANSWER_MAX_BYTES;
static_assert(LAN_ANSWER_MAX_BYTES <= LAN_QUESTION_BYTES, "an answer must never outgrow its question");

enum class LanKind : uint8_t { question, answer };

struct LanDatagram {
    LanKind kind;
    uint32_t token;     // drawn by the one who asks; the answer repeats it
    // ANSWER only
    uint32_t game;      // drawn by the host for this game
    uint16_t protocol;
    char version[LAN_VERSION_MAX_BYTES + 1];   // 1 to 15 printable ASCII characters
    char name[PLAYER_NAME_MAX_BYTES + 1];      // 1 to 32 printable ASCII characters
};

// The bytes of a question (LAN_QUESTION_BYTES of them).
size_t encode_lan_question(uint32_t token, uint8_t* out);
// The bytes of an answer (at most LAN_ANSWER_MAX_BYTES); version and name
// must be what the decoder accepts.
size_t encode_lan_answer(const LanDatagram& answer, uint8_t* out);
// Why the bytes are no question or answer, or nullptr when `datagram`
// holds one.
const char* decode_lan_datagram(const uint8_t* data, size_t size, LanDatagram& datagram);
