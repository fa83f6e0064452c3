// The host's side of the handshake as a state machine: every kind of
// message, sent by a peer in every state the host can hold it in, is
// accepted (and does what it should) or refused or dropped, as designed.
// The host runs in this process; the peers are ENet connections over
// 127.0.0.1 made by the test.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/net/lockstep.h"
#include "platform/net/net_messages.h"
#include "platform/net/net_session.h"

namespace {

// Long enough for a busy machine; a test that passes never waits it out.
constexpr int64_t LIMIT_MS = 10000;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint16_t free_port() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// One peer of the host's, on its own ENet host.
struct Peer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool gone = false;
    std::vector<NetMessage> heard;

    void serve() {
        ENetEvent event;
        while (host != nullptr && enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            NetMessage m;
            if (decode_net_message(event.packet->data, event.packet->dataLength, m) == nullptr) heard.push_back(m);
            enet_packet_destroy(event.packet);
        }
    }
    bool heard_kind(NetKind kind) const {
        for (const NetMessage& m : heard)
            if (m.kind == kind) return true;
        return false;
    }
    int count_of(NetKind kind) const {
        int n = 0;
        for (const NetMessage& m : heard) n += m.kind == kind;
        return n;
    }
    void say(const NetMessage& m) {
        uint8_t bytes[NET_MAX_MESSAGE_BYTES];
        const size_t n = encode_net_message(m, bytes);
        enet_peer_send(peer, 0, enet_packet_create(bytes, n, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
    void leave() {
        if (host == nullptr) return;
        if (!gone) enet_peer_disconnect_now(peer, 0);
        enet_host_destroy(host);
        host = nullptr;
    }
};

NetMessage message_of(NetKind kind) {
    NetMessage m{};
    m.kind = kind;
    set_own_version(m);
    return m;
}

// A valid message of each kind, as a guest in a game would send it.
NetMessage sample(NetKind kind, const NetMessage& last_ping) {
    NetMessage m = message_of(kind);
    switch (kind) {
        case NET_WELCOME:
            m.seed = 5;
            m.input_delay = 2;
            break;
        case NET_REFUSE: m.refusal = NET_REFUSED_FULL; break;
        case NET_ORDERS:
            m.first_frame = uint32_t(lockstep.delay) + 1;
            m.frame_count = 1;
            m.orders[0] = idle_orders(true);
            break;
        case NET_HASH:
            m.frame = 60;
            m.hash = 7;
            break;
        case NET_PING: m.stamp = 99; break;
        case NET_PONG: m.stamp = last_ping.stamp; break;
        default: break;
    }
    return m;
}

class Handshake : public ::testing::Test {
protected:
    std::vector<Peer*> peers;
    uint16_t port = 0;
    // The host's lines on standard error, kept to tell why it let a peer go.
    std::FILE* said = nullptr;
    int saved_stderr = -1;

    std::string host_said() {
        std::fflush(stderr);
        std::string text;
        std::rewind(said);
        char chunk[1024];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, said)) > 0) text.append(chunk, n);
        return text;
    }

    void SetUp() override {
        said = std::tmpfile();
        std::fflush(stderr);
        saved_stderr = dup(2);
        dup2(fileno(said), 2);
        ASSERT_EQ(enet_initialize(), 0);
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
            const uint16_t p = free_port();
            if (net_host_open(p, "handshake test")) port = p;
        }
        ASSERT_NE(port, 0) << "no port for the host";
    }
    void TearDown() override {
        for (Peer* p : peers) {
            p->leave();
            delete p;
        }
        for (int i = 0; i < 20; ++i) net_service(1);
        net_close();
        std::fflush(stderr);
        dup2(saved_stderr, 2);
        close(saved_stderr);
        std::fclose(said);
    }

    // Serves the host and every peer until `done` holds; false after the limit.
    template <typename Done>
    bool serve_until(Done done) {
        const int64_t deadline = now_ms() + LIMIT_MS;
        while (!done()) {
            if (now_ms() > deadline) return false;
            net_service(1);
            for (Peer* p : peers) p->serve();
        }
        return true;
    }

    Peer& connect() {
        Peer* p = new Peer;
        peers.push_back(p);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        p->host = enet_host_create(nullptr, 1, 1, 0, 0);
        p->peer = enet_host_connect(p->host, &address, 1, 0);
        EXPECT_TRUE(serve_until([p] { return p->peer->state == ENET_PEER_STATE_CONNECTED || p->gone; }));
        return *p;
    }

    // A peer said hello and heard the host's first ping.
    Peer& candidate() {
        Peer& p = connect();
        p.say(message_of(NET_HELLO));
        EXPECT_TRUE(serve_until([&p] { return p.heard_kind(NET_PING) || p.gone; }));
        return p;
    }

    // A candidate that answered every ping and was welcomed.
    Peer& welcomed() {
        Peer& p = candidate();
        size_t answered = 0;
        EXPECT_TRUE(serve_until([&] {
            while (answered < p.heard.size()) {
                const NetMessage& m = p.heard[answered++];
                if (m.kind == NET_PING) {
                    NetMessage pong = m;
                    pong.kind = NET_PONG;
                    p.say(pong);
                }
            }
            return p.heard_kind(NET_WELCOME) || p.gone;
        }));
        return p;
    }

    // The guest of a game that began.
    Peer& guest() {
        Peer& p = welcomed();
        p.say(message_of(NET_READY));
        EXPECT_TRUE(serve_until([] { return net_host_wait(5, 0) == NetWait::started; }));
        return p;
    }
};

enum class State { stranger, stranger_while_joining, candidate, welcomed, guest, stranger_in_game };
const char* state_names[] = {"a stranger", "a stranger while another joins", "a candidate (said hello)",
                             "welcomed, not ready",  "the guest in the game",
                             "a stranger in the game"};

// For each state, what the host does with HELLO, WELCOME, REFUSE, READY,
// ORDERS, HASH, PING and PONG: a (accepted), r (refused: told why, let go),
// d (dropped).
struct Row {
    State state;
    const char* outcomes;
};
const Row TABLE[] = {
    {State::stranger, "adddddd" "d"},
    {State::stranger_while_joining, "rddddddd"},
    {State::candidate, "ddddddda"},
    {State::welcomed, "dddadddd"},
    {State::guest, "ddddaaaa"},
    {State::stranger_in_game, "rddddddd"},
};
const NetKind KINDS[] = {NET_HELLO, NET_WELCOME, NET_REFUSE, NET_READY, NET_ORDERS, NET_HASH, NET_PING, NET_PONG};

class HandshakeTable : public Handshake, public ::testing::WithParamInterface<std::pair<Row, int>> {};

TEST_P(HandshakeTable, EachMessageInEachStateIsTakenOrRefusedAsDesigned) {
    const Row row = GetParam().first;
    const int k = GetParam().second;
    const NetKind kind = KINDS[k];
    const char outcome = row.outcomes[k];
    SCOPED_TRACE(std::string(state_names[int(row.state)]) + " sends kind " + std::to_string(int(kind)) +
                 ", expected " + outcome);
    Peer* p = nullptr;
    switch (row.state) {
        case State::stranger: p = &connect(); break;
        case State::stranger_while_joining:
            candidate();
            p = &connect();
            break;
        case State::candidate: p = &candidate(); break;
        case State::welcomed: p = &welcomed(); break;
        case State::guest: p = &guest(); break;
        case State::stranger_in_game:
            guest();
            p = &connect();
            break;
    }
    ASSERT_FALSE(p->gone) << "the host let the peer go before the message";
    const NetMessage last_ping = p->heard.empty() ? NetMessage{} : p->heard.back();
    const int pings_before = p->count_of(NET_PING);
    const uint32_t remote_until = lockstep.remote_until;
    p->say(sample(kind, last_ping));

    if (outcome == 'd' || outcome == 'r') {
        ASSERT_TRUE(serve_until([p] { return p->gone; })) << "expected the host to let the peer go";
        EXPECT_EQ(p->heard_kind(NET_REFUSE), outcome == 'r');
        // For what it sent, not for a time limit that ran out meanwhile.
        const std::string lines = host_said();
        EXPECT_NE(lines.find(outcome == 'r' ? "refused" : "dropped"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("within"), std::string::npos) << lines;
        return;
    }
    // Accepted: what the message does, seen, and the peer still there.
    switch (row.state) {
        case State::stranger:  // the hello makes it the candidate: the host pings it
        case State::candidate:  // the answer to a ping: the next ping
            ASSERT_TRUE(serve_until([&] { return p->count_of(NET_PING) > pings_before || p->gone; }));
            break;
        case State::welcomed:  // ready: the game begins
            ASSERT_TRUE(serve_until([] { return net_host_wait(5, 0) == NetWait::started; }));
            break;
        case State::guest:
            if (kind == NET_ORDERS) {
                ASSERT_TRUE(serve_until([&] { return lockstep.remote_until == remote_until + 1 || p->gone; }));
            } else if (kind == NET_HASH) {
                ASSERT_TRUE(serve_until([&] { return lockstep.remote_hash_frame == 60 || p->gone; }));
            } else {
                // A ping is answered; after a pong, a ping of the guest's still is.
                if (kind == NET_PONG) p->say(sample(NET_PING, last_ping));
                ASSERT_TRUE(serve_until([&] { return p->heard_kind(NET_PONG) || p->gone; }));
            }
            break;
        default: FAIL() << "no message is accepted there";
    }
    EXPECT_FALSE(p->gone) << "the host let an accepted peer go";
}

std::vector<std::pair<Row, int>> all_cells() {
    std::vector<std::pair<Row, int>> cells;
    for (const Row& row : TABLE)
        for (int k = 0; k < 8; ++k) cells.push_back({row, k});
    return cells;
}

INSTANTIATE_TEST_SUITE_P(EveryStateAndKind, HandshakeTable, ::testing::ValuesIn(all_cells()),
                         [](const ::testing::TestParamInfo<std::pair<Row, int>>& info) {
                             return "state" + std::to_string(int(info.param.first.state)) + "_kind" +
                                    std::to_string(int(KINDS[info.param.second]));
                         });

}  // namespace
