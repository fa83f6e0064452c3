// The meeting server's behaviour on a clock of the test's own: codes, the
// meeting, the relay, and every refusal and limit a server on the open
// internet needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "meet_server.h"
#include "platform/net/meet_protocol.h"

namespace {

constexpr uint64_t SECRET[4] = {1, 2, 3, 4};
constexpr MeetAddress HOST = {0xCB007107, 40001};      // 203.0.113.7
constexpr MeetAddress GUEST = {0xC6336409, 50002};     // 198.51.100.9
constexpr MeetAddress STRANGER = {0xC0000221, 60003};  // 192.0.2.33
constexpr MeetAddress PRIVATE = {0x0A000002, 7455};    // 10.0.0.2

struct Fixture {
    MeetServer server{};
    int64_t now = 1000000;
    MeetOutbox out;
    std::vector<std::string> log;
    uint64_t next_nonce = 100;

    explicit Fixture(MeetLimits limits = {}) {
        meet_server_init(server, limits, SECRET);
        server.log = nullptr;
    }
    ~Fixture() { meet_server_free(server); }

    // Sends one message; the answers are in `out`.
    void send(MeetAddress from, const MeetMessage& m) {
        uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
        const size_t n = encode_meet_message(m, bytes);
        meet_server_receive(server, now, from, bytes, n, out);
        for (int i = 0; i < out.count; ++i) {
            if (!is_meet_datagram(out.sends[i].data, out.sends[i].size)) continue;
            // Never more than the request, to anyone.
            EXPECT_LE(out.sends[i].size, n) << "an answer bigger than its request";
        }
    }
    void send_raw(MeetAddress from, const std::vector<uint8_t>& bytes) {
        meet_server_receive(server, now, from, bytes.data(), bytes.size(), out);
    }
    MeetMessage answer(int i = 0) const {
        MeetMessage m{};
        EXPECT_LT(i, out.count);
        if (i >= out.count) return m;
        const char* why = decode_meet_message(out.sends[i].data, out.sends[i].size, m);
        EXPECT_EQ(why, nullptr) << why;
        return m;
    }

    // REGISTER and JOIN, the cookie fetched first.
    MeetMessage with_cookie(MeetAddress from, MeetMessage m) {
        m.nonce = next_nonce++;
        m.cookie = 0;
        send(from, m);
        EXPECT_EQ(out.count, 1);
        const MeetMessage cookie = answer();
        EXPECT_EQ(cookie.kind, MEET_COOKIE);
        EXPECT_EQ(cookie.nonce, m.nonce);
        m.cookie = cookie.cookie;
        send(from, m);
        return out.count > 0 ? answer() : MeetMessage{};
    }
    MeetMessage host(MeetAddress from = HOST) {
        MeetMessage m{};
        m.kind = MEET_REGISTER;
        m.own_private = PRIVATE;
        return with_cookie(from, m);
    }
    MeetMessage join(const char* code, MeetAddress from = GUEST) {
        MeetMessage m{};
        m.kind = MEET_JOIN;
        std::memcpy(m.code, code, MEET_CODE_LENGTH);
        m.own_private = PRIVATE;
        return with_cookie(from, m);
    }
    // WATCH, the cookie fetched first; a repeat keeps its nonce.
    MeetMessage watch(const char* code, MeetAddress from, MeetAddress own_private = PRIVATE) {
        MeetMessage m{};
        m.kind = MEET_WATCH;
        std::memcpy(m.code, code, MEET_CODE_LENGTH);
        m.own_private = own_private;
        const MeetMessage first = with_cookie(from, m);
        last_watch = m;
        last_watch.nonce = next_nonce - 1;
        return first;
    }
    MeetMessage watch_again(MeetAddress from) {
        MeetMessage m = last_watch;
        m.cookie = meet_cookie_of(from);
        send(from, m);
        return out.count > 0 ? answer() : MeetMessage{};
    }
    MeetMessage last_watch{};
    // The cookie this address holds now (fetched with a throwaway nonce).
    uint64_t meet_cookie_of(MeetAddress from) {
        MeetMessage m{};
        m.kind = MEET_WATCH;
        std::memcpy(m.code, "222222", MEET_CODE_LENGTH);
        m.own_private = PRIVATE;
        m.nonce = 1;
        send(from, m);
        return out.count > 0 && answer().kind == MEET_COOKIE ? answer().cookie : 0;
    }
    MeetMessage token_message(MeetKind kind, uint64_t token, MeetAddress from) {
        MeetMessage m{};
        m.kind = kind;
        m.token = token;
        send(from, m);
        return out.count > 0 ? answer() : MeetMessage{};
    }
    void pass(int64_t ms) {
        // The sweep runs every second, as the real server's loop runs it.
        for (int64_t t = 0; t < ms; t += 1000) {
            now += ms - t < 1000 ? ms - t : 1000;
            meet_server_tick(server, now);
        }
    }
};

// A code that is none of the server's: its letters shifted.
std::string other_code(const char* code) {
    std::string s(code, MEET_CODE_LENGTH);
    s[0] = s[0] == 'A' ? 'B' : 'A';
    return s;
}

TEST(MeetServer, HostGetsACodeOfTheAlphabetAndTheGuestMeetsIt) {
    Fixture f;
    const MeetMessage code = f.host();
    ASSERT_EQ(code.kind, MEET_CODE);
    EXPECT_TRUE(is_invite_code(code.code, nullptr));
    for (char c : std::string(code.code)) EXPECT_EQ(std::strchr("0O1IL", c), nullptr) << c;
    EXPECT_EQ(code.lifetime_s, 1800);

    EXPECT_EQ(f.token_message(MEET_KEEP, code.token, HOST).kind, MEET_WAITING);

    const MeetMessage peer = f.join(code.code);
    ASSERT_EQ(peer.kind, MEET_PEER);
    EXPECT_EQ(peer.other_public, HOST);
    EXPECT_EQ(peer.other_private, PRIVATE);
    // The host hears at once, at its own address.
    ASSERT_EQ(f.out.count, 2);
    EXPECT_EQ(f.out.sends[1].to, HOST);
    const MeetMessage to_host = f.answer(1);
    EXPECT_EQ(to_host.kind, MEET_PEER);
    EXPECT_EQ(to_host.other_public, GUEST);
    EXPECT_EQ(to_host.punch_key, peer.punch_key);
    EXPECT_NE(to_host.token, peer.token);
    // And again on its next call.
    EXPECT_EQ(f.token_message(MEET_KEEP, code.token, HOST).kind, MEET_PEER);
}

TEST(MeetServer, CodesDifferBetweenGames) {
    Fixture f;
    std::vector<std::string> codes;
    for (int i = 0; i < 16; ++i) {
        const MeetMessage code = f.host();
        ASSERT_EQ(code.kind, MEET_CODE);
        for (const std::string& c : codes) EXPECT_NE(c, code.code);
        codes.push_back(code.code);
    }
}

TEST(MeetServer, ARepeatedRegisterGetsTheSameCode) {
    Fixture f;
    MeetMessage m{};
    m.kind = MEET_REGISTER;
    m.own_private = PRIVATE;
    const MeetMessage first = f.with_cookie(HOST, m);
    ASSERT_EQ(first.kind, MEET_CODE);
    // The same request (its answer lost on the way).
    m.nonce = first.nonce;
    m.cookie = 0;
    f.send(HOST, m);
    m.cookie = f.answer().cookie;
    f.send(HOST, m);
    EXPECT_EQ(std::string(f.answer().code), std::string(first.code));
    EXPECT_EQ(meet_games_in_use(f.server), 1u);
}

struct Refused {
    const char* name;
    MeetRefusal expected;
};

// Unknown codes, expired ones, used ones, taken games: each refused with its reason.
TEST(MeetServer, CodesThatCannotBeJoinedAreRefusedWithTheirReason) {
    const Refused cases[] = {{"unknown", MEET_UNKNOWN_CODE},
                             {"expired after 30 minutes", MEET_EXPIRED_CODE},
                             {"game begun", MEET_CODE_USED},
                             {"another guest first", MEET_GAME_TAKEN}};
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const MeetMessage code = f.host();
        ASSERT_EQ(code.kind, MEET_CODE);
        std::string asked = code.code;
        if (c.expected == MEET_UNKNOWN_CODE) asked = other_code(code.code);
        if (c.expected == MEET_EXPIRED_CODE) {
            // The host keeps calling in; the code still ends at 30 minutes.
            for (int s = 0; s < 30 * 60 - 10; s += 10) {
                f.pass(10000);
                f.token_message(MEET_KEEP, code.token, HOST);
            }
            ASSERT_EQ(f.join(code.code, {STRANGER.ip, 1}).kind, MEET_PEER) << "joinable just before 30 minutes";
            Fixture g;
            const MeetMessage code2 = g.host();
            for (int s = 0; s < 30 * 60; s += 10) {
                g.pass(10000);
                g.token_message(MEET_KEEP, code2.token, HOST);
            }
            const MeetMessage refusal = g.join(code2.code);
            ASSERT_EQ(refusal.kind, MEET_REFUSE);
            EXPECT_EQ(refusal.refusal, MEET_EXPIRED_CODE);
            EXPECT_EQ(g.token_message(MEET_KEEP, code2.token, HOST).refusal, MEET_UNKNOWN_TOKEN);
            continue;
        }
        if (c.expected == MEET_CODE_USED) {
            ASSERT_EQ(f.join(code.code).kind, MEET_PEER);
            f.token_message(MEET_STARTED, code.token, HOST);
            EXPECT_EQ(meet_games_in_use(f.server), 0u) << "a game begun directly is forgotten";
        }
        if (c.expected == MEET_GAME_TAKEN) {
            ASSERT_EQ(f.join(code.code).kind, MEET_PEER);
        }
        const MeetMessage refusal = f.join(asked.c_str(), STRANGER);
        ASSERT_EQ(refusal.kind, MEET_REFUSE);
        EXPECT_EQ(refusal.refusal, c.expected);
        EXPECT_STRNE(meet_refusal_text(refusal.refusal), "refused");
    }
}

TEST(MeetServer, AHostThatStopsCallingInLosesItsCode) {
    Fixture f;
    const MeetMessage code = f.host();
    f.pass(29000);
    EXPECT_EQ(f.token_message(MEET_KEEP, code.token, HOST).kind, MEET_WAITING);
    f.pass(29000);
    EXPECT_EQ(meet_games_in_use(f.server), 1u);
    f.pass(1000);
    f.pass(1000);
    EXPECT_EQ(meet_games_in_use(f.server), 0u);
    EXPECT_EQ(f.join(code.code).refusal, MEET_EXPIRED_CODE);
}

TEST(MeetServer, WrongCodesAreLimitedPerAddressNotPerPort) {
    Fixture f;
    const MeetMessage code = f.host();
    const std::string wrong = other_code(code.code);
    // Ten wrong codes are answered as unknown, from any port of one address...
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.join(wrong.c_str(), {STRANGER.ip, uint16_t(1000 + i)}).refusal, MEET_UNKNOWN_CODE) << i;
    // ...then even the right one is refused, from that address only.
    EXPECT_EQ(f.join(code.code, {STRANGER.ip, 2000}).refusal, MEET_TOO_MANY_GUESSES);
    EXPECT_EQ(f.join(wrong.c_str(), {STRANGER.ip + 1, 2000}).refusal, MEET_UNKNOWN_CODE);
    // One more guess after 6 seconds.
    f.pass(5000);
    EXPECT_EQ(f.join(wrong.c_str(), {STRANGER.ip, 2001}).refusal, MEET_TOO_MANY_GUESSES);
    f.pass(1000);
    EXPECT_EQ(f.join(wrong.c_str(), {STRANGER.ip, 2002}).refusal, MEET_UNKNOWN_CODE);
    EXPECT_EQ(f.join(code.code, {STRANGER.ip, 2003}).refusal, MEET_TOO_MANY_GUESSES);
}

TEST(MeetServer, NothingButACookieUntilTheAddressEchoesIt) {
    Fixture f;
    MeetMessage m{};
    m.kind = MEET_REGISTER;
    m.own_private = PRIVATE;
    m.nonce = 7;
    for (uint64_t cookie : {uint64_t(0), uint64_t(12345)}) {
        m.cookie = cookie;
        f.send(HOST, m);
        ASSERT_EQ(f.out.count, 1);
        EXPECT_EQ(f.answer().kind, MEET_COOKIE);
        EXPECT_LT(f.out.sends[0].size, MEET_REQUEST_BYTES);
    }
    // A cookie is good for the address it was sent to only.
    m.cookie = f.answer().cookie;
    f.send(GUEST, m);
    EXPECT_EQ(f.answer().kind, MEET_COOKIE);
    EXPECT_EQ(meet_games_in_use(f.server), 0u);
    // And for a while: a minute later it is stale.
    f.pass(61000);
    f.send(HOST, m);
    EXPECT_EQ(f.answer().kind, MEET_COOKIE);
    EXPECT_EQ(meet_games_in_use(f.server), 0u);
}

TEST(MeetServer, GarbageGetsNoAnswer) {
    Fixture f;
    const MeetMessage code = f.host();
    std::vector<std::vector<uint8_t>> garbage = {
        {},
        {0x0F},
        {0x0F, 0xFF, 0x0F, 'K', 'M', 'M'},
        {0x0F, 0xFF, 0x0F, 'K', 'M', 'M', 1},
        {0x0F, 0xFF, 0x0F, 'K', 'M', 'M', 1, 99},
        {0x0F, 0xFF, 0x0F, 'K', 'M', 'M', 9, MEET_REGISTER},
        {0x0F, 0xFF, 0x0F, 'K', 'M', 'Q', 1, MEET_REGISTER},
        std::vector<uint8_t>(64, 0xFF),
        std::vector<uint8_t>(1400, 0x00),
    };
    // A request one byte short, one byte long, and padded with other than zeros.
    MeetMessage keep{};
    keep.kind = MEET_KEEP;
    keep.token = code.token;
    std::vector<uint8_t> bytes(MEET_MAX_MESSAGE_BYTES);
    encode_meet_message(keep, bytes.data());
    garbage.emplace_back(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    garbage.push_back(longer);
    std::vector<uint8_t> dirty = bytes;
    dirty[63] = 1;
    garbage.push_back(dirty);
    // An answer sent to the server.
    MeetMessage cookie{};
    cookie.kind = MEET_COOKIE;
    cookie.cookie = 1;
    std::vector<uint8_t> answer_bytes(MEET_MAX_MESSAGE_BYTES);
    answer_bytes.resize(encode_meet_message(cookie, answer_bytes.data()));
    garbage.push_back(answer_bytes);
    for (const auto& g : garbage) {
        f.send_raw(STRANGER, g);
        EXPECT_EQ(f.out.count, 0) << "answered " << g.size() << " bytes of garbage";
    }
    EXPECT_EQ(f.server.counters.dropped, garbage.size());
    EXPECT_EQ(meet_games_in_use(f.server), 1u);
}

// Two sides in the relay, as the guest's game would use it.
struct RelayedGame {
    MeetMessage code, host_peer, guest_peer;
};

RelayedGame relayed(Fixture& f) {
    RelayedGame r;
    r.code = f.host();
    r.guest_peer = f.join(r.code.code);
    r.host_peer = f.token_message(MEET_KEEP, r.code.token, HOST);
    EXPECT_EQ(f.token_message(MEET_RELAY, r.host_peer.token, HOST).other_relaying, 0);
    EXPECT_EQ(f.token_message(MEET_RELAY, r.guest_peer.token, GUEST).other_relaying, 1);
    return r;
}

TEST(MeetServer, TheRelayCarriesBothWaysBetweenItsTwoSidesOnly) {
    Fixture f;
    const RelayedGame r = relayed(f);
    const std::vector<uint8_t> datagram = {0x8F, 0xFF, 1, 2, 3, 4, 5};
    f.send_raw(HOST, datagram);
    ASSERT_EQ(f.out.count, 1);
    EXPECT_EQ(f.out.sends[0].to, GUEST);
    EXPECT_EQ(std::vector<uint8_t>(f.out.sends[0].data, f.out.sends[0].data + f.out.sends[0].size), datagram);
    f.send_raw(GUEST, datagram);
    ASSERT_EQ(f.out.count, 1);
    EXPECT_EQ(f.out.sends[0].to, HOST);

    // A stranger, one on another port of a side's address, a side that
    // never bound: nothing goes anywhere.
    for (MeetAddress who : {STRANGER, MeetAddress{HOST.ip, uint16_t(HOST.port + 1)}}) {
        f.send_raw(who, datagram);
        EXPECT_EQ(f.out.count, 0);
    }
    // A stranger with a made-up token cannot bind.
    EXPECT_EQ(f.token_message(MEET_RELAY, r.guest_peer.token ^ 1, STRANGER).refusal, MEET_UNKNOWN_TOKEN);
    f.send_raw(STRANGER, datagram);
    EXPECT_EQ(f.out.count, 0);

    // The game begins: the code ends, the relay carries on until it goes quiet.
    f.token_message(MEET_STARTED, r.code.token, HOST);
    EXPECT_EQ(f.join(r.code.code, STRANGER).refusal, MEET_CODE_USED);
    f.pass(29000);
    f.send_raw(HOST, datagram);
    EXPECT_EQ(f.out.count, 1);
    f.pass(29000);
    EXPECT_EQ(meet_games_in_use(f.server), 1u);
    f.pass(2000);
    EXPECT_EQ(meet_games_in_use(f.server), 0u);
    f.send_raw(HOST, datagram);
    EXPECT_EQ(f.out.count, 0);
}

TEST(MeetServer, TheRelayCarriesNoMoreThanABusyGameNeeds) {
    MeetLimits limits;
    Fixture f(limits);
    relayed(f);
    const std::vector<uint8_t> small(60, 0x80);
    // A busy game: 31 datagrams a second, each way, for a minute, all carried.
    for (int s = 0; s < 60; ++s) {
        for (int i = 0; i < 31; ++i) {
            f.send_raw(HOST, small);
            ASSERT_EQ(f.out.count, 1);
            f.send_raw(GUEST, small);
            ASSERT_EQ(f.out.count, 1);
            f.now += 1000 / 31;
        }
    }
    // A flood: the side's second of credit, then nothing.
    f.pass(2000);
    int carried = 0;
    for (int i = 0; i < 1000; ++i) {
        f.send_raw(HOST, small);
        carried += f.out.count;
    }
    EXPECT_EQ(carried, int(limits.relay_datagrams_per_s));
    // Big datagrams run out of bytes first.
    f.pass(2000);
    const std::vector<uint8_t> big(1024, 0x80);
    carried = 0;
    for (int i = 0; i < 100; ++i) {
        f.send_raw(GUEST, big);
        carried += f.out.count;
    }
    EXPECT_EQ(carried, int(limits.relay_bytes_per_s / 1024));
}

TEST(MeetServer, GamesAreBoundedPerAddressAndInAll) {
    MeetLimits limits;
    limits.max_games = 40;
    limits.games_per_address = 16;
    Fixture f(limits);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(f.host({HOST.ip, uint16_t(1000 + i)}).kind, MEET_CODE) << i;
    EXPECT_EQ(f.host({HOST.ip, 2000}).refusal, MEET_TOO_MANY_GAMES);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(f.host({GUEST.ip + i, 1000}).kind, MEET_CODE) << i;
    EXPECT_EQ(meet_games_in_use(f.server), 40u);
    EXPECT_EQ(f.host({STRANGER.ip, 1000}).refusal, MEET_SERVER_FULL);
    // The tables never grow: what they took at the start is all they take.
    const size_t bytes = meet_server_table_bytes(f.server);
    EXPECT_EQ(f.server.games.size(), 40u);
    // Once the hosts go quiet, room again.
    f.pass(31000);
    EXPECT_EQ(meet_games_in_use(f.server), 0u);
    EXPECT_EQ(f.host({STRANGER.ip, 1000}).kind, MEET_CODE);
    EXPECT_EQ(meet_server_table_bytes(f.server), bytes);
}

TEST(MeetServer, AddressesAreForgottenOnceTheyHoldNothing) {
    MeetLimits limits;
    limits.max_games = 4;
    Fixture f(limits);
    const size_t capacity = f.server.addresses.size();
    // Many addresses guessing: their records fill the table, then age out.
    for (uint32_t i = 0; i < capacity; ++i) EXPECT_EQ(f.join("AAAAAA", {0x0A000000 + i, 1}).refusal, MEET_UNKNOWN_CODE);
    EXPECT_EQ(f.join("AAAAAA", {0x0B000000, 1}).refusal, MEET_SERVER_FULL);
    f.pass(limits.guess_refill_ms + 1000);
    EXPECT_EQ(f.server.addresses_in_use, 0u);
    EXPECT_EQ(f.join("AAAAAA", {0x0B000000, 1}).refusal, MEET_UNKNOWN_CODE);
}

// A game begun by a host that waits for a guest that drops (STARTED with
// keep): the server keeps it.
MeetMessage kept_game(Fixture& f) {
    const MeetMessage code = f.host();
    EXPECT_EQ(f.join(code.code).kind, MEET_PEER);
    MeetMessage started{};
    started.kind = MEET_STARTED;
    started.token = code.token;
    started.keep = 1;
    f.send(HOST, started);
    EXPECT_EQ(f.out.count, 0);
    return code;
}

TEST(MeetServer, AKeptGameTakesAGuestAgainOnlyWhileItsHostReopensIt) {
    Fixture f;
    const MeetMessage code = kept_game(f);
    const MeetAddress back = {GUEST.ip, uint16_t(GUEST.port + 7)};
    // In play: refused to everyone, kept for as long as the host calls in.
    EXPECT_EQ(f.join(code.code, STRANGER).refusal, MEET_CODE_USED);
    for (int i = 0; i < 12; ++i) {
        f.pass(10000);
        EXPECT_EQ(f.token_message(MEET_KEEP, code.token, HOST).kind, MEET_WAITING);
    }
    EXPECT_EQ(meet_games_in_use(f.server), 1u);
    EXPECT_EQ(f.join(code.code, back).refusal, MEET_CODE_USED) << "the host has not reopened it";
    // Only the host's token reopens it.
    EXPECT_EQ(f.token_message(MEET_REOPEN, code.token ^ 1, STRANGER).refusal, MEET_UNKNOWN_TOKEN);
    EXPECT_EQ(f.join(code.code, back).refusal, MEET_CODE_USED);
    // The host waits: the next guest is paired as at the start, with a new
    // token and punch key, both sides told.
    EXPECT_EQ(f.token_message(MEET_REOPEN, code.token, HOST).kind, MEET_WAITING);
    const MeetMessage peer = f.join(code.code, back);
    ASSERT_EQ(peer.kind, MEET_PEER);
    EXPECT_EQ(peer.other_public, HOST);
    ASSERT_EQ(f.out.count, 2);
    EXPECT_EQ(f.out.sends[1].to, HOST);
    const MeetMessage to_host = f.answer(1);
    EXPECT_EQ(to_host.other_public, back);
    EXPECT_EQ(to_host.token, code.token);
    EXPECT_EQ(to_host.punch_key, peer.punch_key);
    EXPECT_EQ(f.token_message(MEET_REOPEN, code.token, HOST).punch_key, peer.punch_key) << "told again";
    // The relay takes the new guest's token.
    EXPECT_EQ(f.token_message(MEET_RELAY, peer.token, back).kind, MEET_RELAYING);
    // Another with the code, while that pairing is fresh: taken.
    EXPECT_EQ(f.join(code.code, STRANGER).refusal, MEET_GAME_TAKEN);
    // Back in play: closed again, and kept.
    MeetMessage started{};
    started.kind = MEET_STARTED;
    started.token = code.token;
    f.send(HOST, started);
    EXPECT_EQ(f.join(code.code, STRANGER).refusal, MEET_CODE_USED);
    EXPECT_EQ(f.token_message(MEET_KEEP, code.token, HOST).kind, MEET_WAITING);
    // The host stops calling in (its game is over): forgotten, the code still said to be used.
    f.pass(f.server.limits.waiting_idle_ms + 1000);
    EXPECT_EQ(meet_games_in_use(f.server), 0u);
    EXPECT_EQ(f.join(code.code, STRANGER).refusal, MEET_CODE_USED);
}

TEST(MeetServer, AReopenedCodeHoldsForItsMomentAndAPairingThatNeverCameGivesWay) {
    struct Case {
        const char* what;
        int64_t after_reopen_ms;
        MeetKind expected;
    };
    const MeetLimits limits;
    const Case cases[] = {{"just reopened", 0, MEET_PEER},
                          {"the last moment", limits.reopen_hold_ms - 1, MEET_PEER},
                          {"the host stopped reopening", limits.reopen_hold_ms, MEET_REFUSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const MeetMessage code = kept_game(f);
        f.token_message(MEET_REOPEN, code.token, HOST);
        f.now += c.after_reopen_ms;
        EXPECT_EQ(f.join(code.code, STRANGER).kind, c.expected);
    }
    // A stranger paired first; the one who left asks while the host reopens
    // every second: refused as taken until the pairing is return_pairing_ms
    // old, then paired in its place.
    Fixture f;
    const MeetMessage code = kept_game(f);
    f.token_message(MEET_REOPEN, code.token, HOST);
    const MeetMessage first = f.join(code.code, STRANGER);
    ASSERT_EQ(first.kind, MEET_PEER);
    for (int64_t t = 0; t + 1000 < limits.return_pairing_ms; t += 1000) {
        f.now += 1000;
        f.token_message(MEET_REOPEN, code.token, HOST);
    }
    f.now += limits.return_pairing_ms - 1000 * ((limits.return_pairing_ms - 1) / 1000) - 1;
    EXPECT_EQ(f.join(code.code).refusal, MEET_GAME_TAKEN) << "one millisecond early";
    f.now += 1;
    const MeetMessage second = f.join(code.code);
    ASSERT_EQ(second.kind, MEET_PEER);
    EXPECT_NE(second.punch_key, first.punch_key);
    EXPECT_NE(second.token, first.token);
    EXPECT_EQ(f.answer(1).other_public, GUEST);
    // The stranger's token no longer binds the relay.
    EXPECT_EQ(f.token_message(MEET_RELAY, first.token, STRANGER).refusal, MEET_UNKNOWN_TOKEN);
}

// A host that dropped itself comes back as a new process on another port,
// with the token its recording kept: its REOPEN moves the game's host there,
// the guest asking again is paired with that address, and the PEER the new
// host gets names its token (it never saw the old process's nonce).
TEST(MeetServer, AHostThatCameBackOnAnotherPortReopensItsKeptGameFromThere) {
    Fixture f;
    const MeetMessage code = kept_game(f);
    const MeetAddress new_host = {HOST.ip, uint16_t(HOST.port + 11)};
    const MeetAddress back = {GUEST.ip, uint16_t(GUEST.port + 7)};
    f.pass(20000);  // the old host went quiet a while ago, not yet forgotten
    EXPECT_EQ(f.token_message(MEET_REOPEN, code.token, new_host).kind, MEET_WAITING);
    const MeetMessage peer = f.join(code.code, back);
    ASSERT_EQ(peer.kind, MEET_PEER);
    EXPECT_EQ(peer.other_public, new_host);
    ASSERT_EQ(f.out.count, 2);
    EXPECT_EQ(f.out.sends[1].to, new_host);
    EXPECT_EQ(f.answer(1).token, code.token);
    // Back in play from there: kept, as long as the new host calls in.
    f.token_message(MEET_STARTED, code.token, new_host);
    EXPECT_EQ(f.token_message(MEET_KEEP, code.token, new_host).kind, MEET_WAITING);
    // Too late: once forgotten, the token no longer reopens anything.
    Fixture late;
    const MeetMessage gone = kept_game(late);
    late.pass(late.server.limits.waiting_idle_ms + 1000);
    EXPECT_EQ(late.token_message(MEET_REOPEN, gone.token, new_host).refusal, MEET_UNKNOWN_TOKEN);
}

TEST(MeetServer, OnlyAKeptGameReopens) {
    Fixture f;
    const MeetMessage code = f.host();
    EXPECT_EQ(f.token_message(MEET_REOPEN, code.token, HOST).refusal, MEET_CODE_USED) << "waiting";
    const RelayedGame r = relayed(f);
    f.token_message(MEET_STARTED, r.code.token, HOST);
    EXPECT_EQ(f.token_message(MEET_REOPEN, r.code.token, HOST).refusal, MEET_CODE_USED) << "begun, not kept";
    EXPECT_EQ(f.join(r.code.code, STRANGER).refusal, MEET_CODE_USED);
}

// What a watcher is told and what its host hears: each the other's public
// address, one punch key, and a private address only behind the same
// public one.
void expect_watcher_paired(const Fixture& f, const MeetMessage& peer, MeetAddress watcher, uint64_t host_token,
                           MeetAddress host_private_seen, MeetAddress watcher_private_seen) {
    ASSERT_EQ(peer.kind, MEET_PEER);
    EXPECT_EQ(peer.other_public, HOST);
    EXPECT_EQ(peer.other_private, host_private_seen);
    ASSERT_EQ(f.out.count, 2);
    EXPECT_EQ(f.out.sends[1].to, HOST);
    const MeetMessage to_host = f.answer(1);
    EXPECT_EQ(to_host.kind, MEET_WATCHER);
    EXPECT_EQ(to_host.token, host_token);
    EXPECT_EQ(to_host.punch_key, peer.punch_key);
    EXPECT_EQ(to_host.other_public, watcher);
    EXPECT_EQ(to_host.other_private, watcher_private_seen);
}

TEST(MeetServer, AWatcherIsPairedWithAHostThatCallsInOneAtATimeAndNeverRelayed) {
    Fixture f;
    const MeetMessage code = f.host();
    const MeetAddress watcher = {STRANGER.ip, 61000};
    // Before the game begins.
    const MeetMessage peer = f.watch(code.code, watcher);
    expect_watcher_paired(f, peer, watcher, code.token, {0, 0}, {0, 0});
    EXPECT_NE(peer.punch_key, 0u);
    // Its answer lost, the same request again: the same pairing, both told.
    const MeetMessage again = f.watch_again(watcher);
    expect_watcher_paired(f, again, watcher, code.token, {0, 0}, {0, 0});
    EXPECT_EQ(again.punch_key, peer.punch_key);
    // A watcher holds no side of the game: the relay is not its.
    EXPECT_EQ(f.token_message(MEET_RELAY, peer.token, watcher).refusal, MEET_UNKNOWN_TOKEN);
    // The next watcher waits until the first one's pairing is a second old.
    const MeetAddress second = {STRANGER.ip + 1, 62000};
    f.pass(f.server.limits.watch_pairing_ms - 1);
    EXPECT_EQ(f.watch(code.code, second).refusal, MEET_TRY_AGAIN);
    EXPECT_STRNE(meet_refusal_text(MEET_TRY_AGAIN), "refused");
    f.pass(1);
    const MeetMessage next = f.watch(code.code, second);
    expect_watcher_paired(f, next, second, code.token, {0, 0}, {0, 0});
    EXPECT_NE(next.punch_key, peer.punch_key);
    // A guest still joins as before.
    EXPECT_EQ(f.join(code.code).kind, MEET_PEER);
}

TEST(MeetServer, AWatcherBehindTheHostsRouterGetsItsPrivateAddressAndGivesItsOwn) {
    Fixture f;
    const MeetMessage code = f.host();
    const MeetAddress watcher = {HOST.ip, 40077};
    const MeetAddress watcher_private = {0x0A000009, 7455};
    expect_watcher_paired(f, f.watch(code.code, watcher, watcher_private), watcher, code.token, PRIVATE,
                          watcher_private);
}

TEST(MeetServer, AGameInPlayIsWatchedOnlyWhenKept) {
    {
        Fixture f;
        const MeetMessage code = kept_game(f);
        f.pass(20000);
        EXPECT_EQ(f.token_message(MEET_KEEP, code.token, HOST).kind, MEET_WAITING);
        expect_watcher_paired(f, f.watch(code.code, STRANGER), STRANGER, code.token, {0, 0}, {0, 0});
        // The code still takes no guest.
        EXPECT_EQ(f.join(code.code, {STRANGER.ip, 9}).refusal, MEET_CODE_USED);
    }
    {
        Fixture f;
        const MeetMessage code = f.host();
        ASSERT_EQ(f.join(code.code).kind, MEET_PEER);
        f.token_message(MEET_STARTED, code.token, HOST);
        EXPECT_EQ(f.watch(code.code, STRANGER).refusal, MEET_CODE_USED);
    }
}

TEST(MeetServer, WrongCodesToWatchCountAsGuesses) {
    Fixture f;
    const MeetMessage code = f.host();
    const std::string wrong = other_code(code.code);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.watch(wrong.c_str(), {STRANGER.ip, uint16_t(1000 + i)}).refusal, MEET_UNKNOWN_CODE) << i;
    EXPECT_EQ(f.watch(code.code, {STRANGER.ip, 2000}).refusal, MEET_TOO_MANY_GUESSES);
    EXPECT_EQ(f.join(code.code, {STRANGER.ip, 2001}).refusal, MEET_TOO_MANY_GUESSES);
}

TEST(MeetServer, OneLinePerGame) {
    static std::vector<std::string> lines;
    lines.clear();
    Fixture f;
    f.server.log = [](const char* line) { lines.emplace_back(line); };
    // Begun directly, relayed and gone quiet, never joined.
    const MeetMessage a = f.host();
    f.join(a.code);
    f.token_message(MEET_STARTED, a.token, HOST);
    const RelayedGame b = relayed(f);
    f.send_raw(HOST, {0x80, 1, 2});
    f.token_message(MEET_STARTED, b.code.token, HOST);
    const MeetMessage c = f.host({STRANGER.ip, 5});
    f.pass(31000);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(std::string("game ") + a.code + ": began, connected directly"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("relayed 3 bytes in 1 datagrams"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(std::string("game ") + c.code + ": host went quiet"), std::string::npos) << lines[2];
    // A kept game: a line as it begins, as its guest comes back, and as it ends.
    lines.clear();
    const MeetMessage k = kept_game(f);
    f.token_message(MEET_REOPEN, k.token, HOST);
    f.join(k.code, {GUEST.ip, 9});
    f.token_message(MEET_STARTED, k.token, HOST);
    f.pass(31000);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(std::string("game ") + k.code +
                            ": began, connected directly (host 203.0.113.7:40001, guest 198.51.100.9:50002); kept"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(std::string("game ") + k.code + ": the two sides met again, connected directly (host "
                                                             "203.0.113.7:40001, guest 198.51.100.9:9)"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("over, its host went quiet"), std::string::npos) << lines[2];
}

}  // namespace
