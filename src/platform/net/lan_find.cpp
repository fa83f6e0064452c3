/*
 * Looks for hosts on the LAN that wait for a player. It sends one question three times from a
 * fresh non-blocking socket and reads answers until LAN_FIND_MS has passed. An answer is kept only
 * when it decodes, carries this search's token and names a game not yet listed, so a host reached
 * on several addresses counts once. list_lan_games and find_the_lan_game each run one search and
 * differ only in what they print and return.
 */
#include "platform/net/lan_find.h"

#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr int ASKS = 3;
// Where a question goes, at most: interfaces of a busy machine included.
constexpr int MOST_TARGETS = 32;
// Datagrams read in one wake-up, at most (a flood cannot hold the search).
constexpr int READS_PER_WAKE = 64;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Targets {
    ENetAddress address[MOST_TARGETS];
    int count = 0;
    // The port is not compared because every target shares it; when all places are taken, further
    // addresses are dropped silently.
    void add(uint32_t host_network_order, uint16_t port) {
        for (int i = 0; i < count; ++i)
            if (address[i].host == host_network_order) return;
        if (count == MOST_TARGETS) return;
        address[count].host = host_network_order;
        address[count].port = port;
        count += 1;
    }
};

// The broadcast address of every interface that is up and has one, the
// limited broadcast address, and this machine.
Targets question_targets(uint16_t port) {
    Targets t;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
            if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_BROADCAST) == 0) continue;
            if ((i->ifa_flags & IFF_LOOPBACK) != 0 || i->ifa_broadaddr == nullptr) continue;
            t.add(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr, port);
        }
        freeifaddrs(list);
    }
    // These two still go through add, so they are left out if an interface already gave the same
    // address or all MOST_TARGETS places are taken.
    t.add(htonl(INADDR_BROADCAST), port);
    t.add(htonl(INADDR_LOOPBACK), port);
    return t;
}

void ask(ENetSocket socket, const Targets& targets, uint32_t token) {
    uint8_t question[LAN_QUESTION_BYTES];
    ENetBuffer buffer;
    buffer.data = question;
    buffer.dataLength = encode_lan_question(token, question);
    // An interface without a route for the limited broadcast refuses it;
    // the others still go.
    for (int i = 0; i < targets.count; ++i) enet_socket_send(socket, &targets.address[i], &buffer, 1);
}

// One answer to our question: a new game is added, one heard before is not.
void take_answer(const uint8_t* data, size_t size, const ENetAddress& from, uint32_t token, LanGame* games,
                 int most, int& found) {
    LanDatagram answer;
    // Malformed datagrams, questions and answers to another search's token are dropped without a
    // word.
    if (decode_lan_datagram(data, size, answer) != nullptr) return;
    if (answer.kind != LanKind::answer || answer.token != token) return;
    // The game number is the key, so the first address a game answered from is the one kept; once
    // `most` games are listed, new ones are ignored.
    for (int i = 0; i < found; ++i)
        if (games[i].answer.game == answer.game) return;
    if (found == most) return;
    LanGame& game = games[found++];
    game = LanGame{};
    if (enet_address_get_host_ip(&from, game.address, sizeof game.address) != 0)
        std::snprintf(game.address, sizeof game.address, "?");
    game.port = from.port;
    game.answer = answer;
}

void print_found(std::FILE* out, const LanGame* games, int count) {
    for (int i = 0; i < count; ++i) print_lan_game(out, games[i]);
}

}  // namespace

int find_lan_games(uint16_t port, const char* program, LanGame* games, int most) {
    // ENet is initialized once per process and never deinitialized here; after a failed start,
    // started stays false and the next call tries again.
    static bool started = false;
    if (!started && enet_initialize() != 0) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return -1;
    }
    started = true;
    const ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) {
        std::fprintf(stderr, "%s: the network cannot be started\n", program);
        return -1;
    }
    ENetAddress own{};
    own.host = ENET_HOST_ANY;
    own.port = 0;
    // Bound to any port so that answers come back to this socket. Broadcast must be allowed for
    // the broadcast targets, and non-blocking lets the read loop stop when the queue is empty.
    if (enet_socket_bind(socket, &own) != 0 || enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1) != 0 ||
        enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1) != 0) {
        std::fprintf(stderr, "%s: cannot ask the network for games\n", program);
        enet_socket_destroy(socket);
        return -1;
    }
    // A fresh token for each search, so answers to an earlier or another search are ignored.
    const uint32_t token = std::random_device{}();
    const Targets targets = question_targets(port);
    const int64_t start = now_ms();
    int asked = 0;
    int found = 0;
    for (;;) {
        const int64_t now = now_ms();
        if (now - start >= LAN_FIND_MS) break;
        // Questions go out at asked × LAN_FIND_MS / ASKS × 2 / 3 ms, which is 0, 333 and 666 ms
        // for 1500 ms, all within the first two thirds.
        if (asked < ASKS && now - start >= int64_t(asked) * LAN_FIND_MS / ASKS * 2 / 3) {
            ask(socket, targets, token);
            asked += 1;
        }
        // The wait ends at the next question or at the end of the search, and the max below makes
        // it last at least 1 ms.
        const int64_t next_ask = asked < ASKS ? start + int64_t(asked) * LAN_FIND_MS / ASKS * 2 / 3 : start + LAN_FIND_MS;
        const int64_t wake = std::min(next_ask, start + LAN_FIND_MS);
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // A failed wait ends the search with whatever was found so far. A timeout with nothing to
        // read loops back to check the clock and the schedule.
        if (enet_socket_wait(socket, &condition, enet_uint32(std::max<int64_t>(wake - now, 1))) != 0) break;
        if ((condition & ENET_SOCKET_WAIT_RECEIVE) == 0) continue;
        // At most READS_PER_WAKE datagrams are read per wake. A receive of 0 means the queue is
        // empty, and a negative result just moves on to the next read.
        for (int read = 0; read < READS_PER_WAKE; ++read) {
            uint8_t data[512];
            ENetBuffer buffer;
            buffer.data = data;
            buffer.dataLength = sizeof data;
            ENetAddress from{};
            const int n = enet_socket_receive(socket, &from, &buffer, 1);
            if (n == 0) break;
            if (n > 0) take_answer(data, size_t(n), from, token, games, most, found);
        }
    }
    enet_socket_destroy(socket);
    return found;
}

void print_lan_game(std::FILE* out, const LanGame& game) {
    std::fprintf(out, "%s:%u  %s  (keldmark %s, protocol %u)\n", game.address, unsigned(game.port), game.answer.name,
                 game.answer.version, unsigned(game.answer.protocol));
}

int list_lan_games(uint16_t port, const char* program) {
    LanGame games[LAN_FIND_MAX_GAMES];
    const int found = find_lan_games(port, program, games, LAN_FIND_MAX_GAMES);
    // A result of -1 already printed its line, so here only the exit status is set.
    if (found < 0) return 1;
    print_found(stdout, games, found);
    std::fflush(stdout);
    if (found == 0) {
        std::fprintf(stderr, "%s: found no game waiting for a player on port %u of this network\n", program,
                     unsigned(port));
        return 1;
    }
    std::fprintf(stderr, "%s: found %d game%s waiting for a player on port %u\n", program, found,
                 found == 1 ? "" : "s", unsigned(port));
    return 0;
}

bool find_the_lan_game(uint16_t port, const char* program, char* address, size_t address_size, uint16_t* found_port) {
    LanGame games[LAN_FIND_MAX_GAMES];
    const int found = find_lan_games(port, program, games, LAN_FIND_MAX_GAMES);
    if (found < 0) return false;
    if (found == 1) {
        std::snprintf(address, address_size, "%s", games[0].address);
        *found_port = games[0].port;
        std::fprintf(stderr, "%s: found %s:%u (%s) on this network\n", program, games[0].address,
                     unsigned(games[0].port), games[0].answer.name);
        return true;
    }
    if (found == 0) {
        std::fprintf(stderr,
                     "%s: cannot join: found no game waiting for a player on port %u of this network; "
                     "give the host's address: --join HOST[:PORT]\n",
                     program, unsigned(port));
        return false;
    }
    // With several games the user must pick one, so all of them are listed on stderr after the
    // message.
    std::fprintf(stderr, "%s: cannot join: found %d games waiting for a player on port %u; choose one: --join "
                         "HOST:PORT\n",
                 program, found, unsigned(port));
    print_found(stderr, games, found);
    return false;
}
