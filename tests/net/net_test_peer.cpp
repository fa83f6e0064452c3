// net_test_peer: a misbehaving other side for the network tests. It connects
// to a host on 127.0.0.1 over ENet and sends what no game sends, either as a
// stranger or as a guest that joined properly and played idle orders up to
// a frame first, or it crowds the host with silent connections. It exits 0
// once the host has let it go (or it left), 1 when the host kept it.
//
//   net_test_peer PORT stranger ACTION   garbage | orders | silent | silent-hello | connects
//   net_test_peer PORT guest ACTION F    leave | garbage | too-long | orders-ahead | orders-again |
//                                        cell-off-map | hash-61 | hello-again | no-hashes |
//                                        leave-early (all its orders up to F at once, then leaves)
//   net_test_peer PORT crowd ADDRESS N S from ADDRESS (in 127.0.0.0/8), N silent connections at
//                                        once for S seconds, each made again when let go
//
// A silent stranger prints how long the host kept it; a guest that sends no
// hashes plays until the host lets it go.
#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/lockstep.h"
#include "platform/net/net_messages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Longer than any wait of the host's (its 10 s for a silent stranger).
constexpr int64_t LIMIT_MS = 60000;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void give_up(const char* why) {
    std::fprintf(stderr, "net_test_peer: %s\n", why);
    std::exit(1);
}

Bytes bytes_of(const NetMessage& m) {
    Bytes bytes(NET_MAX_MESSAGE_BYTES);
    bytes.resize(encode_net_message(m, bytes.data()));
    return bytes;
}

NetMessage message(NetKind kind) {
    NetMessage m{};
    m.kind = kind;
    set_own_version(m);
    return m;
}

NetMessage orders_from(uint32_t first, const EmpireOrders& orders) {
    NetMessage m = message(NET_ORDERS);
    m.first_frame = first;
    m.frame_count = 1;
    m.orders[0] = orders;
    return m;
}

void send_bytes(ENetHost* host, ENetPeer* peer, const Bytes& bytes) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr || enet_peer_send(peer, 0, packet) != 0) give_up("cannot send");
    enet_host_flush(host);
}

// A host for this side's connections from `source` (any address: null).
ENetHost* open_side(const char* source, size_t peers) {
    if (source == nullptr) return enet_host_create(nullptr, peers, 1, 0, 0);
    ENetAddress from{};
    if (enet_address_set_host_ip(&from, source) != 0) give_up("not an address");
    from.port = 0;
    return enet_host_create(&from, peers, 1, 0, 0);
}

ENetPeer* connect_to(ENetHost* host, uint16_t port) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    ENetPeer* peer = enet_host_connect(host, &address, 1, 0);
    if (peer == nullptr) give_up("no peer to connect with");
    return peer;
}

// Serves the connection until `done` holds; hands every message to `hear`.
// Returns false when the host let this side go first.
template <typename Hear, typename Done>
bool serve(ENetHost* host, Hear hear, Done done) {
    const int64_t deadline = now_ms() + LIMIT_MS;
    while (!done()) {
        if (now_ms() > deadline) give_up("the host neither answered nor let go in time");
        ENetEvent event;
        if (enet_host_service(host, &event, 5) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) return false;
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        NetMessage m;
        const char* why = decode_net_message(event.packet->data, event.packet->dataLength, m);
        enet_packet_destroy(event.packet);
        if (why != nullptr) give_up(why);
        hear(m);
    }
    return true;
}

void wait_until_let_go(ENetHost* host) {
    if (serve(host, [](const NetMessage&) {}, [] { return false; })) give_up("unreachable");
}

void wait_until_connected(ENetHost* host, ENetPeer* peer) {
    const int64_t deadline = now_ms() + LIMIT_MS;
    while (peer->state != ENET_PEER_STATE_CONNECTED) {
        if (now_ms() > deadline) give_up("the host did not take the connection");
        ENetEvent event;
        if (enet_host_service(host, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT)
            give_up("the host refused the connection");
    }
}

// ---- a stranger: never a player of the game

// Connects and leaves again, two at a time (as many as the host keeps from
// one address), ten times over.
void stream_of_connects(uint16_t port) {
    for (int round = 0; round < 10; ++round) {
        ENetHost* host = enet_host_create(nullptr, 2, 1, 0, 0);
        ENetPeer* peers[2];
        for (ENetPeer*& peer : peers) peer = connect_to(host, port);
        for (ENetPeer* peer : peers) wait_until_connected(host, peer);
        // The acknowledgements of the connections first: leaving drops those not yet sent.
        enet_host_flush(host);
        for (ENetPeer* peer : peers) enet_peer_disconnect(peer, 0);
        int left = 0;
        const int64_t deadline = now_ms() + LIMIT_MS;
        while (left < 2 && now_ms() < deadline) {
            ENetEvent event;
            if (enet_host_service(host, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) ++left;
        }
        enet_host_destroy(host);
    }
    std::printf("connected and left 20 times\n");
}

// Keeps `count` connections from `source` to the host for `seconds`, each
// made again (after a moment, so as not to spin) whenever the host lets it
// go; counts how often that happened.
int crowd(uint16_t port, const char* source, int count, int seconds) {
    if (count < 1 || count > 16 || seconds < 1 || seconds > 120) give_up("a crowd of 1 to 16 for 1 to 120 s");
    ENetHost* host = open_side(source, size_t(count));
    if (host == nullptr) give_up("cannot open the crowd's side");
    std::vector<ENetPeer*> peers;
    for (int i = 0; i < count; ++i) peers.push_back(connect_to(host, port));
    int let_go = 0;
    int64_t next_connect = 0;
    const int64_t end = now_ms() + int64_t(seconds) * 1000;
    std::printf("crowding from %s\n", source);
    std::fflush(stdout);
    while (now_ms() < end) {
        ENetEvent event;
        while (enet_host_service(host, &event, 5) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) ++let_go;
        }
        if (now_ms() < next_connect) continue;
        next_connect = now_ms() + 50;
        for (ENetPeer*& peer : peers)
            if (peer->state == ENET_PEER_STATE_DISCONNECTED) peer = connect_to(host, port);
    }
    enet_host_destroy(host);
    std::printf("the crowd from %s was let go %d times\n", source, let_go);
    return 0;
}

int stranger(uint16_t port, const std::string& action) {
    if (action == "connects") {
        stream_of_connects(port);
        return 0;
    }
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetPeer* peer = connect_to(host, port);
    wait_until_connected(host, peer);
    const int64_t connected_at = now_ms();
    if (action == "garbage") send_bytes(host, peer, {0xEE, 0x00, 0xFF});
    else if (action == "orders") send_bytes(host, peer, bytes_of(orders_from(3, idle_orders(true))));
    else if (action == "silent-hello") send_bytes(host, peer, bytes_of(message(NET_HELLO)));
    else if (action != "silent") give_up("unknown stranger action");
    // Whatever the host says (a ping after the hello), this side says nothing more.
    wait_until_let_go(host);
    std::printf("the host let the stranger go (%s) after %lld ms\n", action.c_str(),
                static_cast<long long>(now_ms() - connected_at));
    enet_host_destroy(host);
    return 0;
}

// ---- a guest that joins, plays idle orders up to a frame, then misbehaves

// What the guest sends once its orders reach `last` and the host ran that
// frame; empty: it leaves properly.
Bytes misdeed(const std::string& action, uint32_t last) {
    if (action == "leave" || action == "no-hashes") return {};
    if (action == "garbage") return {0xEE, 0x00, 0xFF};
    if (action == "too-long") return Bytes(NET_MAX_MESSAGE_BYTES + 1, NET_HASH);
    if (action == "orders-ahead") return bytes_of(orders_from(last + 100000, idle_orders(true)));
    if (action == "orders-again") return bytes_of(orders_from(last, idle_orders(true)));
    if (action == "hello-again") return bytes_of(message(NET_HELLO));
    if (action == "cell-off-map") {
        EmpireOrders left_click = idle_orders(true);
        left_click.flags = ORDERS_LEFT_HELD;
        left_click.cell_x = 64;
        left_click.cell_y = 10;
        return bytes_of(orders_from(last + 1, left_click));
    }
    if (action == "hash-61") {
        NetMessage m = message(NET_HASH);
        m.frame = 61;
        m.hash = 1;
        return bytes_of(m);
    }
    give_up("unknown guest action");
}

// Joins, sends idle orders for every frame up to `last` at once as soon as
// it is welcomed, and leaves: the host still has its frames to play.
int leave_early(uint16_t port, uint32_t last) {
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetPeer* peer = connect_to(host, port);
    wait_until_connected(host, peer);
    send_bytes(host, peer, bytes_of(message(NET_HELLO)));
    bool sent = false;
    auto hear = [&](const NetMessage& m) {
        if (m.kind == NET_PING) {
            NetMessage pong = m;
            pong.kind = NET_PONG;
            send_bytes(host, peer, bytes_of(pong));
        } else if (m.kind == NET_WELCOME && !sent) {
            const uint32_t first = uint32_t(m.input_delay) + 1;
            if (first > last || last - first + 1 > uint32_t(NET_MAX_ORDER_FRAMES)) give_up("the frames do not fit");
            send_bytes(host, peer, bytes_of(message(NET_READY)));
            NetMessage orders = message(NET_ORDERS);
            orders.first_frame = first;
            orders.frame_count = int(last - first + 1);
            for (int i = 0; i < orders.frame_count; ++i) orders.orders[i] = idle_orders(true);
            send_bytes(host, peer, bytes_of(orders));
            sent = true;
        }
    };
    if (!serve(host, hear, [&] { return sent; })) give_up("the host let go before the welcome");
    enet_peer_disconnect_later(peer, 0);
    wait_until_let_go(host);
    std::printf("sent its orders up to frame %u and left\n", last);
    enet_host_destroy(host);
    return 0;
}

int guest(uint16_t port, const std::string& action, uint32_t last) {
    if (action == "leave-early") return leave_early(port, last);
    const Bytes bad = misdeed(action, last);
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetPeer* peer = connect_to(host, port);
    wait_until_connected(host, peer);
    send_bytes(host, peer, bytes_of(message(NET_HELLO)));
    bool welcomed = false;
    auto hear = [&](const NetMessage& m) {
        if (m.kind == NET_PING) {
            NetMessage pong = m;
            pong.kind = NET_PONG;
            send_bytes(host, peer, bytes_of(pong));
        } else if (m.kind == NET_WELCOME) {
            if (uint32_t(m.input_delay) + 1 > last) give_up("the delay reaches past the last frame");
            start_lockstep(1, m.input_delay);
            welcomed = true;
            send_bytes(host, peer, bytes_of(message(NET_READY)));
        } else if (m.kind == NET_ORDERS && welcomed) {
            if (const char* why = lockstep_receive_orders(m.first_frame, m.orders, m.frame_count)) give_up(why);
        } else if (m.kind == NET_REFUSE) {
            give_up("refused");
        }
    };
    // Idle orders for every frame up to `last`, made as the host's orders come.
    auto play = [&] {
        if (!welcomed) return false;
        while (lockstep_frame_ready() && lockstep.local_until <= last) {
            FrameOrders frame{};
            lockstep_take_frame(idle_orders(true), frame);
        }
        NetMessage m{};
        while (lockstep_take_outbox(m)) send_bytes(host, peer, bytes_of(m));
        // The host ran frame `last` once its orders for last + delay are here.
        return lockstep.local_until == last + 1 && lockstep.remote_until > last + uint32_t(lockstep.delay);
    };
    if (!serve(host, hear, play)) {
        // A guest that never sends its hashes is let go before its last frame.
        if (action != "no-hashes") give_up("the host let go before the frame");
        std::printf("no-hashes: the host let the guest go after frame %u\n", lockstep.remote_until - 1);
        enet_host_destroy(host);
        return 0;
    }
    std::printf("played idle orders up to frame %u with input delay %d\n", last, lockstep.delay);
    if (bad.empty()) enet_peer_disconnect(peer, 0);
    else send_bytes(host, peer, bad);
    wait_until_let_go(host);
    std::printf("%s: the host let the guest go\n", action.c_str());
    enet_host_destroy(host);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || enet_initialize() != 0) give_up("usage: net_test_peer PORT stranger|guest ACTION [FRAME]");
    const uint16_t port = uint16_t(std::atoi(argv[1]));
    const std::string role = argv[2];
    int status = 1;
    if (role == "stranger" && argc == 4) status = stranger(port, argv[3]);
    else if (role == "guest" && argc == 5) status = guest(port, argv[3], uint32_t(std::atol(argv[4])));
    else if (role == "crowd" && argc == 6) status = crowd(port, argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    else give_up("unknown role, or the frame missing");
    enet_deinitialize();
    return status;
}
