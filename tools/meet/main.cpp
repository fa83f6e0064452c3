// keldmark-meet: the meeting server of Keldmark's network games. Hands out
// invite codes, tells the two sides of a game each other's addresses, and
// relays the games whose routers let nothing through. One UDP socket, one
// thread; everything it does is in meet_server.cpp.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "meet_server.h"
#include "platform/command_line.h"

namespace {

// Prefix of every line written to standard error and of the version line.
constexpr const char* PROGRAM = "keldmark-meet";

// Filled by parse_command_line through the field offsets in meet_options; these initialisers are
// the values used when an option is absent.
struct MeetCommandLine {
    int64_t port = DEFAULT_MEET_PORT;
    OptionText bind = {};
    int64_t max_games = 10000;
    int64_t games_per_address = 16;
    bool help = false;
    bool version = false;
};

// Each entry ties an option to its parser and to its MeetCommandLine field by offsetof. Numeric
// entries carry the text and bounds of their allowed range, 1 to 65535 for the port.
const CommandOption meet_options[] = {
    {"port", 'p', "PORT", "the UDP port to serve on (default 7456)", parse_whole_number,
     offsetof(MeetCommandLine, port), "a port from 1 to 65535", 1, 65535, false},
    {"bind", 0, "ADDRESS", "serve on this IPv4 address only (default: all)", parse_text,
     offsetof(MeetCommandLine, bind), "an IPv4 address", 0, 0, false},
    {"max-games", 0, "N",
     "games held at once, waiting, joining or relayed\n(default 10000; each takes a few hundred bytes)",
     parse_whole_number, offsetof(MeetCommandLine, max_games), "a count from 1 to 4000000", 1, 4000000, false},
    {"games-per-address", 0, "N", "games one IPv4 address may hold at once\n(default 16)", parse_whole_number,
     offsetof(MeetCommandLine, games_per_address), "a count from 1 to 1000000", 1, 1000000, false},
    {"help", 'h', nullptr, "print this text and exit", parse_switch, offsetof(MeetCommandLine, help), nullptr, 0, 0,
     false},
    {"version", 0, nullptr, "print the version and exit", parse_switch, offsetof(MeetCommandLine, version), nullptr,
     0, 0, false},
};
constexpr size_t meet_option_count = sizeof meet_options / sizeof meet_options[0];

void print_help() {
    std::fputs(
        "usage: keldmark-meet [options]\n"
        "The meeting server of Keldmark's network games: a host registers and gets\n"
        "an invite code, the guest joins with it, and the two are told each other's\n"
        "addresses to connect directly; when their routers let nothing through, the\n"
        "server relays their game. One UDP port; one line on standard error per game.\n"
        "\n",
        stdout);
    print_option_help(stdout, meet_options, meet_option_count);
    std::fputs(
        "\n"
        "Players use it with 'keldmark --host --meet SERVER' and\n"
        "'keldmark --join CODE --meet SERVER' (or 'meet = SERVER' in their settings).\n"
        "See also: man 6 keldmark-meet\n",
        stdout);
}

// Written by the signal handler and read by the main loop, which sees it within the one-second
// poll timeout or when poll returns EINTR.
volatile std::sig_atomic_t stopping = 0;
void on_signal(int) { stopping = 1; }

// Monotonic milliseconds: steady_clock does not jump when the wall clock is set, so the server's
// timeouts and rate credits measure elapsed time.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Flushed after each line so a game's line appears at once even when standard error goes to a
// file.
void log_line(const char* line) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, line);
    std::fflush(stderr);
}

// Fills all 32 bytes from getrandom, retrying after EINTR and continuing after short reads. Any
// other failure returns false, and main then exits without serving.
bool fill_secret(uint64_t secret[4]) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(secret);
    while (got < 4 * sizeof(uint64_t)) {
        const ssize_t n = getrandom(bytes + got, 4 * sizeof(uint64_t) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// Sends every datagram queued in out, converting each host-order address to network order.
void send_all(int fd, const MeetOutbox& out) {
    for (int i = 0; i < out.count; ++i) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(out.sends[i].to.ip);
        to.sin_port = htons(out.sends[i].to.port);
        // A full buffer loses the datagram, as the network may anyway.
        (void)sendto(fd, out.sends[i].data, out.sends[i].size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
    }
}

}  // namespace

int main(int argc, char** argv) {
    MeetCommandLine line;
    char error[256];
    // A parse error is printed through report_usage_error, and its status becomes the exit status.
    if (!parse_command_line(meet_options, meet_option_count, &line, argc, argv, nullptr, error, sizeof error))
        return report_usage_error(PROGRAM, error);
    if (line.help) {
        print_help();
        return 0;
    }
    if (line.version) {
        std::printf("%s %s\n", PROGRAM, keldmark_version());
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(line.port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // An empty --bind keeps INADDR_ANY; otherwise the text must parse as a dotted IPv4 address.
    if (line.bind.text[0] != '\0' && inet_pton(AF_INET, line.bind.text, &address.sin_addr) != 1)
        return report_usage_error(PROGRAM, "--bind needs an IPv4 address such as 203.0.113.5");

    // The four words become the two 128-bit keys of meet_server_init: the cookie key and the
    // random key.
    uint64_t secret[4];
    if (!fill_secret(secret)) {
        std::fprintf(stderr, "%s: the system's random source cannot be read\n", PROGRAM);
        return 1;
    }
    // SOCK_CLOEXEC keeps the socket from being inherited across exec.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "%s: cannot open UDP port %u: %s\n", PROGRAM, unsigned(line.port), std::strerror(errno));
        return 1;
    }
    MeetLimits limits;
    limits.max_games = uint32_t(line.max_games);
    limits.games_per_address = uint32_t(line.games_per_address);
    static MeetServer server;
    // Set before init, which leaves log alone, so every game's line reaches standard error.
    server.log = log_line;
    meet_server_init(server, limits, secret);

    // No SA_RESTART flag is set, so a signal makes a blocking poll return with EINTR and the loop
    // can check stopping.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    char shown[32];
    format_meet_address({ntohl(address.sin_addr.s_addr), uint16_t(line.port)}, shown, sizeof shown);
    std::fprintf(stderr, "%s %s: serving on UDP %s, at most %u games, %u per address\n", PROGRAM,
                 keldmark_version(), shown, unsigned(limits.max_games), unsigned(limits.games_per_address));
    std::fflush(stderr);

    // Holds one datagram at a time; longer ones are recognised through MSG_TRUNC below.
    static uint8_t datagram[2048];
    MeetOutbox out;
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most a second, so expiry sweeps still run when nothing arrives.
        const int ready = poll(&p, 1, 1000);
        // EINTR falls through to the sweep and the stopping check; any other poll error ends the
        // loop.
        if (ready < 0 && errno != EINTR) break;
        // Everything waiting, then the expiry sweep.
        for (int n = 0; ready > 0 && n < 4096; ++n) {
            // Reads at most 4096 datagrams per wake-up, without blocking, before the sweep runs.
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            // With MSG_TRUNC, recvfrom returns the datagram's full length even when it was cut to
            // fit the buffer, which the check below relies on.
            const ssize_t got = recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC,
                                         reinterpret_cast<sockaddr*>(&from), &from_size);
            // Usually EAGAIN: nothing more is waiting.
            if (got < 0) break;
            // Longer than any game sends: not forwarded cut short.
            if (size_t(got) > sizeof datagram) continue;
            const MeetAddress sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
            // Replies are sent before the next datagram is read: receive resets out, and forwarded
            // sends point into datagram, which the next recvfrom overwrites.
            meet_server_receive(server, now_ms(), sender, datagram, size_t(got), out);
            send_all(fd, out);
        }
        // Called on every wake-up; the tick itself runs a sweep at most once a second.
        meet_server_tick(server, now_ms());
    }
    // Read before end_all empties the tables.
    const unsigned held = meet_games_in_use(server);
    // Ends every game so that each one writes its closing line.
    meet_server_end_all(server, now_ms());
    std::fprintf(stderr, "%s: stopped with %u games held; %llu datagrams in, %llu out, %llu dropped\n", PROGRAM, held, (unsigned long long)server.counters.datagrams_in,
                 (unsigned long long)server.counters.datagrams_out, (unsigned long long)server.counters.dropped);
    close(fd);
    meet_server_free(server);
    return 0;
}
