// The meeting server's figures: its memory per waiting game, and how many
// relayed busy games one core carries.
#include "meet_bench.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "meet_server.h"
#include "platform/net/meet_protocol.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "keldmark_bench: meeting server: %s\n", what);
    std::exit(1);
}

// The heap's bytes in use, mapped blocks included: the process's resident
// memory cannot tell, since the heap keeps what earlier measurements freed.
size_t heap_bytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

MeetMessage first_answer(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m) {
    uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
    const size_t n = encode_meet_message(m, bytes);
    MeetOutbox out;
    meet_server_receive(s, now, from, bytes, n, out);
    MeetMessage answer{};
    if (out.count == 0 || decode_meet_message(out.sends[0].data, out.sends[0].size, answer) != nullptr)
        fail("a request got no answer");
    return answer;
}

// A host registers as games do: its cookie first.
MeetMessage register_host(MeetServer& s, int64_t now, MeetAddress from, uint64_t nonce) {
    MeetMessage m{};
    m.kind = MEET_REGISTER;
    m.nonce = nonce;
    m.own_private = {0x0A000002, 7455};
    m.cookie = first_answer(s, now, from, m).cookie;
    return first_answer(s, now, from, m);
}

const uint64_t SECRET[4] = {11, 22, 33, 44};

// The memory a server takes when its tables are made for `games` and
// filled with waiting games through real requests (every table is written
// when it is made, so all of it is resident).
double bytes_per_waiting_game(uint32_t games) {
    const size_t before = heap_bytes();
    MeetServer* server = new MeetServer{};
    MeetLimits limits;
    limits.max_games = games;
    meet_server_init(*server, limits, SECRET);
    for (uint32_t i = 0; i < games; ++i) {
        // Sixteen games an address, as many addresses as that takes.
        const MeetAddress host{0x0A000000 + i / 16, uint16_t(1000 + i % 16)};
        if (register_host(*server, 1000, host, i + 1).kind != MEET_CODE) fail("a host got no code");
    }
    if (meet_games_in_use(*server) != games) fail("the tables hold fewer games than registered");
    const size_t after = heap_bytes();
    if (after - before < meet_server_table_bytes(*server)) fail("the heap grew less than the tables take");
    meet_server_free(*server);
    delete server;
    return double(after - before) / games;
}

struct Socket {
    int fd;
    MeetAddress address;
};

Socket open_socket(uint32_t ip) {
    Socket s{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), {ip, 0}};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    socklen_t size = sizeof a;
    if (s.fd < 0 || bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        fail("cannot open a socket on loopback");
    s.address.port = ntohs(a.sin_port);
    int buffer = 1 << 20;
    setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    return s;
}

void send_to(int fd, const MeetAddress& to, const uint8_t* data, size_t size) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.ip);
    a.sin_port = htons(to.port);
    if (sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) != ssize_t(size))
        fail("a datagram did not go out on loopback");
}

// The server's own work for each relayed datagram, on one core: recvfrom,
// the decoder's check, the lookup, the rate check and sendto, on a real
// socket on loopback. The players' sockets send and drain outside the
// timed part. A busy game sends about 31 datagrams a second each way.
double relayed_games_per_core(int games, int datagrams) {
    constexpr double BUSY_DATAGRAMS_PER_SECOND = 62.0;
    constexpr size_t BUSY_DATAGRAM_BYTES = 60;
    MeetServer server{};
    MeetLimits limits;
    limits.max_games = uint32_t(games);
    // Every player's socket is on 127.0.0.1 here.
    limits.games_per_address = uint32_t(games);
    meet_server_init(server, limits, SECRET);
    Socket relay = open_socket(0x7F000001);
    std::vector<Socket> sides;
    int64_t now = 1000;
    for (int g = 0; g < games; ++g) {
        Socket host = open_socket(0x7F000001), guest = open_socket(0x7F000001);
        const MeetMessage code = register_host(server, now, host.address, uint64_t(g) + 1);
        if (code.kind != MEET_CODE) fail("a host of the relay's games got no code");
        MeetMessage join{};
        join.kind = MEET_JOIN;
        join.nonce = uint64_t(g) + 100000;
        std::memcpy(join.code, code.code, sizeof join.code);
        join.own_private = guest.address;
        join.cookie = first_answer(server, now, guest.address, join).cookie;
        const MeetMessage peer = first_answer(server, now, guest.address, join);
        MeetMessage bind{};
        bind.kind = MEET_RELAY;
        bind.token = code.token;
        first_answer(server, now, host.address, bind);
        bind.token = peer.token;
        if (first_answer(server, now, guest.address, bind).other_relaying != 1) fail("a relay was not bound");
        sides.push_back(host);
        sides.push_back(guest);
    }
    uint8_t datagram[BUSY_DATAGRAM_BYTES];
    std::memset(datagram, 0x80, sizeof datagram);
    uint8_t received[2048];
    // The game's clock: as many busy games' datagrams as they send a second.
    const double ms_per_datagram = 1000.0 / (BUSY_DATAGRAMS_PER_SECOND * games);
    double clock_ms = double(now);
    double server_seconds = 0;
    int forwarded = 0;
    constexpr int BATCH = 64;
    MeetOutbox out;
    for (int sent = 0; sent < datagrams; sent += BATCH) {
        for (int i = 0; i < BATCH; ++i) {
            const Socket& side = sides[size_t(sent + i) % sides.size()];
            send_to(side.fd, relay.address, datagram, sizeof datagram);
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < BATCH; ++i) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = recvfrom(relay.fd, received, sizeof received, 0, reinterpret_cast<sockaddr*>(&from),
                                         &size);
            if (got < 0) fail("the relay's socket lost a datagram on loopback");
            clock_ms += ms_per_datagram;
            meet_server_receive(server, int64_t(clock_ms), {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                                received, size_t(got), out);
            for (int k = 0; k < out.count; ++k) {
                send_to(relay.fd, out.sends[k].to, out.sends[k].data, out.sends[k].size);
                forwarded += 1;
            }
        }
        server_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The other sides take what was forwarded to them.
        for (int i = 0; i < BATCH; ++i) {
            const Socket& side = sides[(size_t(sent + i) % sides.size()) ^ 1];
            if (recv(side.fd, received, sizeof received, 0) < 0) fail("a forwarded datagram was lost");
        }
    }
    if (forwarded != (datagrams + BATCH - 1) / BATCH * BATCH) fail("the relay dropped datagrams of busy games");
    for (const Socket& s : sides) close(s.fd);
    close(relay.fd);
    meet_server_free(server);
    const double per_datagram = server_seconds / forwarded;
    return 1.0 / (per_datagram * BUSY_DATAGRAMS_PER_SECOND);
}

}  // namespace

MeetFigures measure_meeting_server(bool smoke) {
    MeetFigures f;
    f.bytes_per_waiting_game = bytes_per_waiting_game(smoke ? 2000 : 200000);
    double best = 0;
    for (int run = 0; run < (smoke ? 1 : 5); ++run) {
        const double games = relayed_games_per_core(smoke ? 8 : 200, smoke ? 2000 : 200000);
        if (games > best) best = games;
    }
    f.relayed_games_per_core = best;
    return f;
}
