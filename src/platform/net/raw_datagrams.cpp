/*
 * Routes datagrams that carry the raw marker to a handler chosen by their kind byte, from inside
 * ENet's intercept, and sends such datagrams straight through the installed host's socket. The
 * handler table and the installed host are shared by every call in the file.
 */
#include "platform/net/raw_datagrams.h"

#include <cstring>

namespace {

RawDatagramHandler handlers[256] = {};
ENetHost* raw_host = nullptr;

int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    // Returning 0 lets ENet read the datagram as usual. The length check in is_raw_datagram also
    // keeps the kind byte read below in range.
    if (!is_raw_datagram(data, size)) return 0;
    const RawDatagramHandler handler = handlers[data[RAW_DATAGRAM_MARKER_BYTES]];
    // A kind with no handler is swallowed: returning 1 tells ENet to skip the datagram.
    if (handler == nullptr) return 1;
    const ENetAddress from = host->receivedAddress;
    return handler(host, data, size, from) ? 1 : 0;
}

}  // namespace

bool is_raw_datagram(const uint8_t* data, size_t size) {
    return size >= RAW_DATAGRAM_HEAD_BYTES && std::memcmp(data, RAW_DATAGRAM_MARKER, RAW_DATAGRAM_MARKER_BYTES) == 0;
}

void set_raw_datagram_handler(uint8_t kind, RawDatagramHandler handler) { handlers[kind] = handler; }

void install_raw_datagrams(ENetHost* host) {
    host->intercept = intercept;
    raw_host = host;
}

void uninstall_raw_datagrams(ENetHost* host) {
    if (raw_host == host) raw_host = nullptr;
}

bool send_raw_datagram(const ENetAddress& to, const uint8_t* data, size_t size) {
    if (raw_host == nullptr) return false;
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(data);
    buffer.dataLength = size;
    return enet_socket_send(raw_host->socket, &to, &buffer, 1) == int(size);
}
