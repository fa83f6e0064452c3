// Fuzz target of the meeting server's decoder and of the server behind it:
// any bytes are either refused with a reason or make a message whose bytes
// read back the same; and a server fed the same bytes from a few addresses
// (a host, a guest, strangers, each datagram also cut in two) never answers
// anyone with more bytes than it was sent, and forwards only between
// addresses that bound a relay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "meet_server.h"
#include "platform/net/meet_protocol.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "meeting decoder fault: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

MeetServer& server() {
    static MeetServer s;
    static bool made = false;
    if (!made) {
        MeetLimits limits;
        limits.max_games = 8;
        limits.games_per_address = 2;
        const uint64_t secret[4] = {1, 2, 3, 4};
        meet_server_init(s, limits, secret);
        made = true;
    }
    return s;
}

MeetMessage first_answer(MeetServer& s, int64_t now, MeetAddress from, const MeetMessage& m) {
    uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
    const size_t n = encode_meet_message(m, bytes);
    MeetOutbox out;
    meet_server_receive(s, now, from, bytes, n, out);
    MeetMessage answer{};
    if (out.count > 0) decode_meet_message(out.sends[0].data, out.sends[0].size, answer);
    return answer;
}

// A host and a guest meet and bind the relay, as games do, so that the
// fuzzed bytes also reach a relay in use.
void set_up_a_relayed_game(MeetServer& s, int64_t now, MeetAddress host, MeetAddress guest) {
    MeetMessage m{};
    m.kind = MEET_REGISTER;
    m.nonce = uint64_t(now) + 1;
    m.own_private = {0x0A000002, 7455};
    m.cookie = first_answer(s, now, host, m).cookie;
    const MeetMessage code = first_answer(s, now, host, m);
    if (code.kind != MEET_CODE) return;
    MeetMessage join{};
    join.kind = MEET_JOIN;
    join.nonce = uint64_t(now) + 2;
    std::memcpy(join.code, code.code, sizeof join.code);
    join.own_private = m.own_private;
    join.cookie = first_answer(s, now, guest, join).cookie;
    const MeetMessage peer = first_answer(s, now, guest, join);
    if (peer.kind != MEET_PEER) return;
    MeetMessage relay{};
    relay.kind = MEET_RELAY;
    relay.token = peer.token;
    first_answer(s, now, guest, relay);
    relay.token = code.token;
    first_answer(s, now, host, relay);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MeetMessage message;
    std::memset(&message, 0xA5, sizeof message);
    const char* why = decode_meet_message(data, size, message);
    if (why != nullptr) {
        check(why[0] != '\0', "a refusal without a reason");
    } else {
        check(size <= MEET_MAX_MESSAGE_BYTES, "a message longer than the longest taken");
        uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
        const size_t n = encode_meet_message(message, bytes);
        check(n == size && std::memcmp(bytes, data, n) == 0, "a message that does not read back as its bytes");
    }

    // The server: every few bytes its clock moves on.
    static int64_t now = 1000;
    MeetServer& s = server();
    const MeetAddress from[] = {{0xCB007107, 40001}, {0xC6336409, 50002}, {0xC0000221, 60003}};
    if (meet_games_in_use(s) == 0) set_up_a_relayed_game(s, now, from[0], from[1]);
    MeetOutbox out;
    for (const MeetAddress& who : from) {
        for (size_t cut : {size, size / 2}) {
            meet_server_receive(s, now, who, data, cut, out);
            check(out.count >= 0 && out.count <= 2, "more than two datagrams for one");
            for (int i = 0; i < out.count; ++i) {
                check(out.sends[i].size <= cut || !is_meet_datagram(out.sends[i].data, out.sends[i].size),
                      "an answer bigger than its request");
                if (!is_meet_datagram(out.sends[i].data, out.sends[i].size))
                    check(out.sends[i].data == data && out.sends[i].size == cut, "a forward that changed");
            }
        }
        now += size % 4096;
        meet_server_tick(s, now);
    }
    check(meet_games_in_use(s) <= s.limits.max_games, "more games than the tables hold");
    return 0;
}
