// Raw datagrams on the game's ENet socket, over 127.0.0.1 only: marked
// datagrams reach the handler of their kind and not ENet, ENet's own
// traffic still reaches ENet, and a raw datagram goes out from the game's
// port.
#include <gtest/gtest.h>
#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/net/raw_datagrams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The kind byte the fixture registers `remember` for; the '?' kind used in one test has no handler
// set by this fixture.
constexpr uint8_t TEST_KIND = 'T';

// A file-scope record, since `remember` is a free function with nowhere else to write; SetUp
// resets it before each test so counts never carry over.
struct Heard {
    int count = 0;
    Bytes bytes;
    ENetAddress from = {};
};
Heard heard;

// Counts each call and keeps a copy of the last datagram's bytes and sender; the bytes are
// compared against the whole `marked` datagram, so the handler is given the marker and kind too.
// It returns true on every call.
bool remember(ENetHost*, const uint8_t* data, size_t size, const ENetAddress& from) {
    heard.count += 1;
    heard.bytes.assign(data, data + size);
    heard.from = from;
    return true;
}

// Marker bytes, then the kind byte, then the text without its terminating zero. For example,
// marked('T', "hi") is RAW_DATAGRAM_MARKER_BYTES + 3 bytes long, and marked(kind, "") is the
// marker and the kind only.
Bytes marked(uint8_t kind, const char* text) {
    Bytes b(RAW_DATAGRAM_MARKER, RAW_DATAGRAM_MARKER + RAW_DATAGRAM_MARKER_BYTES);
    b.push_back(kind);
    b.insert(b.end(), text, text + std::strlen(text));
    return b;
}

// Port 0 lets the system pick a free port; callers read the bound port back with
// enet_socket_get_address.
ENetAddress loopback(uint16_t port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    return a;
}

// A steady clock, so the 5 s deadlines below are not moved by changes to the wall clock.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Each test gets a game host on loopback with raw datagrams installed on it and a `remember`
// handler for TEST_KIND, plus a plain UDP socket, the stranger, that talks to the game's port
// outside ENet.
class RawDatagrams : public ::testing::Test {
protected:
    void SetUp() override {
        // Initialized for every test and matched by enet_deinitialize in TearDown.
        ASSERT_EQ(enet_initialize(), 0);
        heard = Heard{};
        ENetAddress any = loopback(0);
        // Up to 4 peers, 1 channel and 0 for both bandwidths; the port is chosen by the system and
        // read back into game_address so the stranger and the guest know where to send.
        game = enet_host_create(&any, 4, 1, 0, 0);
        ASSERT_NE(game, nullptr);
        ASSERT_EQ(enet_socket_get_address(game->socket, &game_address), 0);
        // The host is installed before the handler is set; TearDown undoes both in the reverse
        // order, clearing the handler and uninstalling before the host is destroyed.
        install_raw_datagrams(game);
        set_raw_datagram_handler(TEST_KIND, remember);
        // Bound to a loopback port of its own so its address is known and can be matched with the
        // sender the handler reports.
        stranger = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ASSERT_NE(stranger, ENET_SOCKET_NULL);
        ENetAddress own = loopback(0);
        ASSERT_EQ(enet_socket_bind(stranger, &own), 0);
        ASSERT_EQ(enet_socket_get_address(stranger, &stranger_address), 0);
    }
    // A fatal assertion in SetUp returns early, so game may still be null and stranger still
    // ENET_SOCKET_NULL; both are checked before being freed.
    void TearDown() override {
        set_raw_datagram_handler(TEST_KIND, nullptr);
        if (stranger != ENET_SOCKET_NULL) enet_socket_destroy(stranger);
        if (game != nullptr) {
            uninstall_raw_datagrams(game);
            enet_host_destroy(game);
        }
        enet_deinitialize();
    }

    // A fatal failure in this helper ends only the helper, so the calling test goes on to serve
    // and then fails its own checks.
    void send_from_stranger(const Bytes& bytes) {
        ENetBuffer buffer{};
        // ENetBuffer's data pointer is not const; this buffer is only handed to a send.
        buffer.data = const_cast<uint8_t*>(bytes.data());
        buffer.dataLength = bytes.size();
        // A whole datagram must go out: the send must report every byte of it.
        ASSERT_EQ(enet_socket_send(stranger, &game_address, &buffer, 1), int(bytes.size()));
    }

    // Serves the game's host until `done` holds, at most 5 s; returns the
    // events ENet reported.
    template <typename Done>
    std::vector<ENetEventType> serve_until(Done done) {
        // Each service call waits at most 10 ms, so `done` is checked again about every 10 ms
        // until the 5000 ms deadline; an empty result means ENet reported no event at all.
        std::vector<ENetEventType> events;
        const int64_t deadline = now_ms() + 5000;
        while (!done() && now_ms() < deadline) {
            ENetEvent event;
            if (enet_host_service(game, &event, 10) > 0) {
                events.push_back(event.type);
                // Received packets belong to the caller and are destroyed here; no test keeps one.
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            }
        }
        return events;
    }

    ENetHost* game = nullptr;
    // The game's bound loopback address with its real port, filled in by SetUp.
    ENetAddress game_address = {};
    ENetSocket stranger = ENET_SOCKET_NULL;
    // The stranger's bound address, compared with the sender `remember` records.
    ENetAddress stranger_address = {};
};

TEST(RawDatagramMarker, StartsNoEnetDatagram) {
    // The first word: no sent-time flag (0x8000), no compression (0x4000),
    // so ENet's first command is the third byte, and its number (low four
    // bits) is past the last command ENet knows.
    const unsigned word = unsigned(RAW_DATAGRAM_MARKER[0]) << 8 | RAW_DATAGRAM_MARKER[1];
    EXPECT_EQ(word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME, 0u);
    EXPECT_EQ(word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED, 0u);
    EXPECT_GE(RAW_DATAGRAM_MARKER[2] & ENET_PROTOCOL_COMMAND_MASK, unsigned(ENET_PROTOCOL_COMMAND_COUNT));
}

// The whole marker plus a kind byte is accepted; dropping the kind byte, or flipping the low bit
// of any one marker byte, is refused. The loop flips marker bytes only, never the kind.
TEST(RawDatagramMarker, NeedsTheWholeMarkerAndAKind) {
    const Bytes whole = marked(TEST_KIND, "");
    EXPECT_TRUE(is_raw_datagram(whole.data(), whole.size()));
    EXPECT_FALSE(is_raw_datagram(whole.data(), whole.size() - 1));
    for (size_t i = 0; i < RAW_DATAGRAM_MARKER_BYTES; ++i) {
        Bytes other = whole;
        other[i] ^= 0x01;
        EXPECT_FALSE(is_raw_datagram(other.data(), other.size())) << "byte " << i;
    }
}

// A marked datagram from an outside socket reaches `remember` exactly once, byte for byte, with
// the stranger's address, while ENet reports no event for it.
TEST_F(RawDatagrams, AMarkedDatagramGoesToItsHandlerAndNotToEnet) {
    const Bytes sent = marked(TEST_KIND, "hello");
    send_from_stranger(sent);
    // Serving stops as soon as the handler has fired, or after 5 s if it never does.
    const auto events = serve_until([] { return heard.count > 0; });
    ASSERT_EQ(heard.count, 1);
    EXPECT_EQ(heard.bytes, sent);
    EXPECT_EQ(heard.from.host, stranger_address.host);
    EXPECT_EQ(heard.from.port, stranger_address.port);
    EXPECT_TRUE(events.empty());
}

// The '?' datagram goes first and has no handler; afterwards `heard` holds one call with the
// TEST_KIND datagram, so the '?' one was not passed to `remember`.
TEST_F(RawDatagrams, AKindWithoutHandlerIsDroppedAndOthersStillArrive) {
    send_from_stranger(marked('?', "nobody reads this"));
    send_from_stranger(marked(TEST_KIND, "second"));
    serve_until([] { return heard.count > 0; });
    ASSERT_EQ(heard.count, 1);
    EXPECT_EQ(heard.bytes, marked(TEST_KIND, "second"));
}

// A real ENet client connects to the game's port: both hosts must see their connect event within 5
// s, and ENet's own handshake datagrams must not reach `remember`.
TEST_F(RawDatagrams, EnetTrafficStillReachesEnet) {
    ENetHost* guest = enet_host_create(nullptr, 1, 1, 0, 0);
    ASSERT_NE(guest, nullptr);
    ENetPeer* peer = enet_host_connect(guest, &game_address, 1, 0);
    ASSERT_NE(peer, nullptr);
    bool game_connected = false;
    bool guest_connected = false;
    const int64_t deadline = now_ms() + 5000;
    // Guest and game are serviced in turn, 5 ms each, since each side's handshake needs the
    // other's replies.
    while (!(game_connected && guest_connected) && now_ms() < deadline) {
        ENetEvent event;
        if (enet_host_service(guest, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) guest_connected = true;
        if (enet_host_service(game, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) game_connected = true;
    }
    // Drops the peer at once, with no disconnect exchange, before the guest host is destroyed.
    enet_peer_reset(peer);
    enet_host_destroy(guest);
    EXPECT_TRUE(game_connected);
    EXPECT_TRUE(guest_connected);
    EXPECT_EQ(heard.count, 0);
}

// send_raw_datagram is given no host, only an address; the datagram must arrive at the stranger
// with the game's port as its source.
TEST_F(RawDatagrams, ARawDatagramGoesOutFromTheGamePort) {
    const Bytes sent = marked(TEST_KIND, "from the game");
    ASSERT_TRUE(send_raw_datagram(stranger_address, sent.data(), sent.size()));
    ENetSocketSet set;
    ENET_SOCKETSET_EMPTY(set);
    ENET_SOCKETSET_ADD(set, stranger);
    // Waits up to 5000 ms for the stranger's socket to become readable; a result of 0 or less
    // means nothing came.
    ASSERT_GT(enet_socketset_select(stranger, &set, nullptr, 5000), 0);
    uint8_t got[64];
    ENetBuffer buffer{};
    buffer.data = got;
    buffer.dataLength = sizeof got;
    ENetAddress from{};
    const int n = enet_socket_receive(stranger, &from, &buffer, 1);
    // The 64-byte buffer must hold the whole datagram; n is compared with the length sent.
    ASSERT_EQ(n, int(sent.size()));
    EXPECT_EQ(Bytes(got, got + n), sent);
    EXPECT_EQ(from.port, game_address.port);
}

// With no host installed, send_raw_datagram reports failure by returning false.
TEST_F(RawDatagrams, NothingIsSentOnceTheHostIsGone) {
    uninstall_raw_datagrams(game);
    const Bytes sent = marked(TEST_KIND, "x");
    EXPECT_FALSE(send_raw_datagram(stranger_address, sent.data(), sent.size()));
}

}  // namespace
