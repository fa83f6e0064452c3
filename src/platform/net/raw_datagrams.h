// Datagrams on the game's own UDP socket that are not ENet's: LAN
// discovery, and whatever else must travel from the game's port without a
// connection. ENet hands every datagram it receives to one intercept
// (installed here) before it reads it; a datagram that starts with
// RAW_DATAGRAM_MARKER goes to the handler of its kind and never reaches
// ENet, everything else goes on to ENet as before.
//
// The marker cannot start an ENet datagram: its first two bytes are a
// header without the sent-time and compression flags, so the third byte is
// where ENet puts its first command, and 0x0F is no ENet command (ENet knows
// 1 to 12 and never sends another). ENet itself would skip such a datagram.
// The marker's last two bytes are 'K' 'M'; the byte after the marker names
// the kind. Kinds taken:
//   'Q', 'A'  a LAN question and its answer (lan_discovery.h)
#pragma once
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>

constexpr uint8_t RAW_DATAGRAM_MARKER[] = {0x0F, 0xFF, 0x0F, 'K', 'M'};
constexpr size_t RAW_DATAGRAM_MARKER_BYTES = sizeof RAW_DATAGRAM_MARKER;
// The marker and the kind: the least a raw datagram holds.
constexpr size_t RAW_DATAGRAM_HEAD_BYTES = RAW_DATAGRAM_MARKER_BYTES + 1;

// Whether the bytes start with the marker and a kind.
bool is_raw_datagram(const uint8_t* data, size_t size);

// Reads one raw datagram of its kind (marker and kind included, as
// received) that came from `from` to `host`'s socket. Returns true when it
// is done with it. A handler that unwraps an ENet datagram may instead put
// it in host->receivedData / receivedDataLength (and host->receivedAddress)
// and return false: ENet then reads that as if it had come so.
using RawDatagramHandler = bool (*)(ENetHost* host, const uint8_t* data, size_t size, const ENetAddress& from);

// The handler for one kind (nullptr: that kind is dropped). Handlers stay
// until replaced; they are plain functions with state of their own.
void set_raw_datagram_handler(uint8_t kind, RawDatagramHandler handler);

// Makes `host`'s socket the one raw datagrams arrive on and are sent from:
// sets its intercept. Called once for each ENet host the game creates.
void install_raw_datagrams(ENetHost* host);
// The host is about to be destroyed: raw datagrams have no socket until the
// next install.
void uninstall_raw_datagrams(ENetHost* host);

// Sends bytes (marker included: the caller builds the datagram) from the
// game's socket to `to`, at once, outside ENet. False when no socket is
// installed or the datagram did not go out.
bool send_raw_datagram(const ENetAddress& to, const uint8_t* data, size_t size);
