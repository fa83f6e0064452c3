// The LAN's questions and answers and their one decoder: both come back from
// their bytes, an answer never outgrows a question, and every way the bytes
// can be wrong is refused with its reason, lengths tested at their limits.
// Then a waiting host over 127.0.0.1: it answers a question, and no more
// than its limit a second.
#include <gtest/gtest.h>
#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/net/lan_discovery.h"
#include "platform/net/net_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes a buffer for a whole question and then shrinks it to the length the encoder returns, so a
// wrong encoded length shows up in the size checks.
Bytes question_bytes(uint32_t token) {
    Bytes b(LAN_QUESTION_BYTES);
    b.resize(encode_lan_question(token, b.data()));
    return b;
}

// Zero-initialises the datagram and fixes token, game and protocol, so only version and name vary
// between cases; snprintf cuts either string to its array and always ends it with a terminator.
LanDatagram answer_of(const std::string& version, const std::string& name) {
    LanDatagram a{};
    a.kind = LanKind::answer;
    a.token = 0x01020304;
    a.game = 0xA1B2C3D4;
    a.protocol = 513;
    std::snprintf(a.version, sizeof a.version, "%s", version.c_str());
    std::snprintf(a.name, sizeof a.name, "%s", name.c_str());
    return a;
}

// Starts from the longest possible answer and shrinks to what the encoder wrote, so its size is
// fixed bytes plus version and name lengths.
Bytes answer_bytes(const LanDatagram& a) {
    Bytes b(LAN_ANSWER_MAX_BYTES);
    b.resize(encode_lan_answer(a, b.data()));
    return b;
}

// Returns nullptr when the bytes decode, else the reason, which the refusal table compares as
// text.
const char* decode(const Bytes& b, LanDatagram& d) { return decode_lan_datagram(b.data(), b.size(), d); }

TEST(LanDiscovery, AQuestionComesBackFromItsBytes) {
    const Bytes b = question_bytes(0xDEADBEEF);
    EXPECT_EQ(b.size(), LAN_QUESTION_BYTES);
    EXPECT_TRUE(is_raw_datagram(b.data(), b.size()));
    LanDatagram d{};
    ASSERT_EQ(decode(b, d), nullptr);
    EXPECT_EQ(d.kind, LanKind::question);
    EXPECT_EQ(d.token, 0xDEADBEEFu);
}

TEST(LanDiscovery, AnswersComeBackFromTheirBytesAtEveryLengthLimit) {
    const std::string longest_name(PLAYER_NAME_MAX_BYTES, 'n');
    const std::string longest_version(LAN_VERSION_MAX_BYTES, '9');
    const struct {
        std::string version, name;
    } cases[] = {{"1.1", "alice"}, {"1", "b"}, {longest_version, longest_name}, {"1.1", " ~!spaces inside~ "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " / " + c.name);
        const LanDatagram a = answer_of(c.version, c.name);
        const Bytes b = answer_bytes(a);
        // For "1.1" and "alice" this is the fixed part plus 3 plus 5; the next line checks that no
        // answer exceeds a question.
        EXPECT_EQ(b.size(), LAN_ANSWER_FIXED_BYTES + c.version.size() + c.name.size());
        EXPECT_LE(b.size(), LAN_QUESTION_BYTES);
        LanDatagram d{};
        ASSERT_EQ(decode(b, d), nullptr);
        EXPECT_EQ(d.kind, LanKind::answer);
        EXPECT_EQ(d.token, a.token);
        EXPECT_EQ(d.game, a.game);
        EXPECT_EQ(d.protocol, a.protocol);
        EXPECT_STREQ(d.version, c.version.c_str());
        EXPECT_STREQ(d.name, c.name.c_str());
    }
}

TEST(LanDiscovery, TheLongestAnswerIsAsLongAsAQuestion) {
    const Bytes b = answer_bytes(answer_of(std::string(LAN_VERSION_MAX_BYTES, 'v'), std::string(PLAYER_NAME_MAX_BYTES, 'n')));
    // The longest version and name together fill exactly a question's length, which bounds every
    // answer.
    EXPECT_EQ(b.size(), LAN_ANSWER_MAX_BYTES);
    EXPECT_EQ(b.size(), question_bytes(1).size());
}

// An answer whose name (the last field) is given by hand: its length byte
// and its bytes.
Bytes answer_with_name(uint8_t length, const Bytes& name) {
    // Builds version "1.1" and name "x"; the last two bytes are the name's length byte and its one
    // byte, so dropping them leaves everything before the name.
    Bytes b = answer_bytes(answer_of("1.1", "x"));
    b.resize(b.size() - 2);
    b.push_back(length);
    // The length byte and the bytes are given apart, so they may disagree, as in "a name of 33".
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

TEST(LanDiscovery, BadBytesAreRefusedWithTheirReason) {
    const Bytes question = question_bytes(7);
    const Bytes answer = answer_bytes(answer_of("1.1", "alice"));
    const Bytes longest =
        answer_bytes(answer_of(std::string(LAN_VERSION_MAX_BYTES, 'v'), std::string(PLAYER_NAME_MAX_BYTES, 'n')));
    // Each helper takes its Bytes by value, so every case alters its own copy and question, answer
    // and longest stay as encoded.
    auto changed = [](Bytes b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    auto cut = [](Bytes b, size_t size) {
        b.resize(size);
        return b;
    };
    auto grown = [](Bytes b) {
        b.push_back(0);
        return b;
    };
    // Offset of the version's length byte: after the head come a one-byte field (the format byte
    // that "another format" changes), a 4-byte token, a 4-byte game and a 2-byte protocol. Cutting
    // at +2 keeps one of the three bytes of "1.1"; cutting at +4 keeps all of "1.1" but drops the
    // name's length byte.
    const size_t version_length_at = RAW_DATAGRAM_HEAD_BYTES + 1 + 4 + 4 + 2;
    const struct {
        const char* what;
        Bytes bytes;
        const char* why;
    } cases[] = {
        {"nothing", {}, "not a raw datagram"},
        {"the marker cut", cut(question, RAW_DATAGRAM_HEAD_BYTES - 1), "not a raw datagram"},
        {"another marker", changed(question, 3, 'X'), "not a raw datagram"},
        {"another kind", changed(question, RAW_DATAGRAM_MARKER_BYTES, 'M'), "not a LAN question or answer"},
        {"the format cut", cut(question, RAW_DATAGRAM_HEAD_BYTES), "cut short"},
        {"the token cut", cut(question, RAW_DATAGRAM_HEAD_BYTES + 4), "cut short"},
        {"another format", changed(question, RAW_DATAGRAM_HEAD_BYTES, 2), "another format"},
        {"a question one byte short", cut(question, LAN_QUESTION_BYTES - 1), "a question of the wrong length"},
        {"a question one byte long", grown(question), "a question of the wrong length"},
        {"a question padded with a 1", changed(question, LAN_QUESTION_BYTES - 1, 1),
         "a question padded with something else than zeros"},
        {"an answer without its lengths", cut(answer, LAN_ANSWER_FIXED_BYTES - 1), "an answer cut short"},
        {"an answer cut in its version", cut(answer, version_length_at + 2), "an answer cut short"},
        {"an answer without its name", cut(answer, version_length_at + 4), "an answer cut short"},
        {"an answer cut in its name", cut(answer, answer.size() - 1), "an answer cut short"},
        {"an answer with a byte more", grown(answer), "an answer with bytes after its name"},
        {"an empty version", changed(answer, version_length_at, 0), "a game version that is not text"},
        {"a version of 16", changed(answer, version_length_at, 16), "a game version that is not text"},
        {"a version not text", changed(answer, version_length_at + 1, 0x7F), "a game version that is not text"},
        {"an empty name", answer_with_name(0, {}), "a name that is not text"},
        {"a name of 33", answer_with_name(33, Bytes(33, 'n')), "a name that is not text"},
        {"a name with a control", answer_with_name(3, {'a', 0x1F, 'b'}), "a name that is not text"},
        {"a name with UTF-8", answer_with_name(2, {0xC3, 0xA9}), "a name that is not text"},
        {"an answer longer than any", grown(longest), "an answer too long"},
    };
    for (const auto& c : cases) {
        LanDatagram d{};
        // The same d is reused across cases; only the returned reason is checked, not what d holds
        // after a refusal.
        const char* why = decode(c.bytes, d);
        ASSERT_NE(why, nullptr) << c.what;
        EXPECT_STREQ(why, c.why) << c.what;
    }
    // The same lengths at their limits are taken.
    LanDatagram d{};
    // 32 name bytes are taken while the table refuses 33, so 32 is the upper limit; the decoded
    // name must be the full 32 characters.
    EXPECT_EQ(decode(answer_with_name(32, Bytes(32, 'n')), d), nullptr);
    EXPECT_EQ(std::string(d.name), std::string(32, 'n'));
    // A lone space counts as text, while an empty name and byte 0x1F are refused.
    EXPECT_EQ(decode(answer_with_name(1, {' '}), d), nullptr);
}

// ---- a waiting host over 127.0.0.1

uint16_t free_loopback_port() {
    ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    enet_socket_bind(probe, &a);
    enet_socket_get_address(probe, &a);
    enet_socket_destroy(probe);
    return a.port;
}

class WaitingHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        // Set before the host opens, so its answers carry "alice", as the first host test expects.
        net_host_name("alice");
        bool open = false;
        // Up to five fresh ports; the test fails below if none of them opens.
        for (int tries = 0; tries < 5 && !open; ++tries) {
            port = free_loopback_port();
            open = net_host_open(port, "lan_discovery_test");
        }
        ASSERT_TRUE(open);
        // The asking socket binds to port 0 on loopback and is made nonblocking, so a receive with
        // nothing queued returns at once instead of stalling answers_within.
        asker = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ENetAddress own{};
        enet_address_set_host_ip(&own, "127.0.0.1");
        ASSERT_EQ(enet_socket_bind(asker, &own), 0);
        ASSERT_EQ(enet_socket_set_option(asker, ENET_SOCKOPT_NONBLOCK, 1), 0);
        enet_address_set_host_ip(&host_address, "127.0.0.1");
        host_address.port = port;
    }
    void TearDown() override {
        net_close();
        enet_socket_destroy(asker);
    }
    void send(const Bytes& b) {
        ENetBuffer buffer{};
        buffer.data = const_cast<uint8_t*>(b.data());
        buffer.dataLength = b.size();
        // A short send fails the test here instead of showing up as a missing answer later.
        ASSERT_EQ(enet_socket_send(asker, &host_address, &buffer, 1), int(b.size()));
    }
    // Lets the host serve for a while (up to `ms`), gathering what comes.
    std::vector<Bytes> answers_within(int ms) {
        std::vector<Bytes> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Alternates between letting the host serve and draining every datagram already queued,
        // until the deadline passes.
        while (std::chrono::steady_clock::now() < end) {
            net_host_wait(1, 10);
            for (;;) {
                uint8_t data[256];
                ENetBuffer buffer{};
                buffer.data = data;
                buffer.dataLength = sizeof data;
                ENetAddress from{};
                const int n = enet_socket_receive(asker, &from, &buffer, 1);
                // A result of zero or less means nothing is waiting (or a receive error); either
                // way the inner loop ends.
                if (n <= 0) break;
                // Every reply must come from the host's own port, not some other sender.
                EXPECT_EQ(from.port, port);
                got.emplace_back(data, data + n);
            }
        }
        return got;
    }
    // Filled in by SetUp; host_address points the asker at the host.
    uint16_t port = 0;
    ENetSocket asker = ENET_SOCKET_NULL;
    ENetAddress host_address = {};
};

TEST_F(WaitingHost, AnswersAQuestionWithItsNameAndVersion) {
    const Bytes q = question_bytes(0x5EED);
    send(q);
    const std::vector<Bytes> got = answers_within(500);
    ASSERT_EQ(got.size(), 1u);
    // Checks on the live host that its answer is no longer than the question that caused it.
    EXPECT_LE(got[0].size(), q.size());
    LanDatagram d{};
    ASSERT_EQ(decode(got[0], d), nullptr);
    EXPECT_EQ(d.kind, LanKind::answer);
    EXPECT_EQ(d.token, 0x5EEDu);
    EXPECT_STREQ(d.name, "alice");
    EXPECT_STREQ(d.version, KELDMARK_EXPECTED_VERSION);
}

TEST_F(WaitingHost, AnswersNoQuestionOfAnotherLengthNorAnAnswer) {
    Bytes longer = question_bytes(1);
    longer.push_back(0);
    // A question one byte long and one byte short are both sent, then an answer; none of the three
    // may draw a reply within 500 ms.
    send(longer);
    Bytes shorter = question_bytes(2);
    shorter.pop_back();
    send(shorter);
    send(answer_bytes(answer_of("1.1", "mallory")));
    EXPECT_EQ(answers_within(500).size(), 0u);
}

TEST_F(WaitingHost, AnswersAtMostTwentyQuestionsASecond) {
    // All 21 questions go out at once, so they fall well inside one second; with a limit of 20 a
    // second, exactly one must go unanswered.
    for (uint32_t i = 0; i < 21; ++i) send(question_bytes(i));
    const std::vector<Bytes> got = answers_within(500);
    EXPECT_EQ(got.size(), 20u);
}

}  // namespace
