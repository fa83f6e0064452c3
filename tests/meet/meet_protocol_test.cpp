// The meeting messages: each kind through its bytes and back, the decoder's
// refusals, invite codes and server names as players type them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/net/meet_protocol.h"

namespace {

// Fills every field with a nonzero value so that whichever fields a kind carries are present. The
// round trip below compares re-encoded bytes rather than structs, so fields a kind does not carry
// need not come back. The memcpy copies six letters and the terminator.
MeetMessage every_field(MeetKind kind) {
    MeetMessage m{};
    m.kind = kind;
    m.cookie = 0x1122334455667788ULL;
    m.nonce = 0x0102030405060708ULL;
    m.token = 0xA1A2A3A4A5A6A7A8ULL;
    m.punch_key = 0x5555AAAA5555AAAAULL;
    std::memcpy(m.code, "K7M2QX", 7);
    m.own_private = {0x0A000002, 7455};
    m.other_public = {0xCB007107, 40001};
    m.other_private = {0x0A000003, 7455};
    m.lifetime_s = 1800;
    m.other_relaying = 1;
    m.keep = 1;
    m.refusal = MEET_CODE_USED;
    m.role = MEET_GUEST;
    return m;
}

TEST(MeetProtocol, EveryKindReadsBackAndRequestsArePaddedAnswersShorter) {
    const MeetKind requests[] = {MEET_REGISTER, MEET_KEEP, MEET_JOIN, MEET_RELAY, MEET_STARTED, MEET_REOPEN,
                                 MEET_WATCH};
    const MeetKind others[] = {MEET_COOKIE,   MEET_CODE,   MEET_WAITING, MEET_PEER,
                               MEET_RELAYING, MEET_REFUSE, MEET_PUNCH,   MEET_WATCHER};
    // Requests and answers are checked in turn, because they differ in encoded length.
    for (bool request : {true, false}) {
        for (MeetKind kind : request ? std::vector<MeetKind>(std::begin(requests), std::end(requests))
                                     : std::vector<MeetKind>(std::begin(others), std::end(others))) {
            SCOPED_TRACE(int(kind));
            const MeetMessage m = every_field(kind);
            uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
            const size_t n = encode_meet_message(m, bytes);
            // A request is always padded to MEET_REQUEST_BYTES, and every answer is shorter, so an
            // answer never outweighs the request that drew it.
            if (request) {
                EXPECT_EQ(n, MEET_REQUEST_BYTES);
            } else {
                EXPECT_LT(n, MEET_REQUEST_BYTES);
            }
            EXPECT_TRUE(is_meet_datagram(bytes, n));
            MeetMessage back{};
            // A null return means the bytes were accepted; otherwise decode_meet_message returns
            // the reason as text.
            ASSERT_EQ(decode_meet_message(bytes, n, back), nullptr);
            uint8_t again[MEET_MAX_MESSAGE_BYTES];
            // Decoding and then encoding again must give the same length and the same bytes.
            ASSERT_EQ(encode_meet_message(back, again), n);
            EXPECT_EQ(std::memcmp(bytes, again, n), 0);
            EXPECT_EQ(back.kind, kind);
            // Cut short by one byte, or one byte too long: refused.
            EXPECT_NE(decode_meet_message(bytes, n - 1, back), nullptr);
            // An extra zero byte is tried only where the buffer has room for it, and even that
            // extra zero is refused.
            if (n < MEET_MAX_MESSAGE_BYTES) {
                bytes[n] = 0;
                EXPECT_NE(decode_meet_message(bytes, n + 1, back), nullptr);
            }
        }
    }
}

// Each case breaks one rule in an otherwise valid message of its kind. The encoder still writes
// it, and the decoder must refuse it.
TEST(MeetProtocol, TheDecoderRefusesWhatNoSideSends) {
    struct Case {
        const char* what;
        MeetKind kind;
        void (*spoil)(MeetMessage&);
    };
    const Case cases[] = {
        {"a code with an O", MEET_JOIN, [](MeetMessage& m) { m.code[2] = 'O'; }},
        {"a code with a 1", MEET_JOIN, [](MeetMessage& m) { m.code[0] = '1'; }},
        {"a code in small letters", MEET_CODE, [](MeetMessage& m) { m.code[5] = 'x'; }},
        {"a keep without a token", MEET_KEEP, [](MeetMessage& m) { m.token = 0; }},
        {"a join without a nonce", MEET_JOIN, [](MeetMessage& m) { m.nonce = 0; }},
        {"a register without a port", MEET_REGISTER, [](MeetMessage& m) { m.own_private.port = 0; }},
        {"a peer without an address", MEET_PEER, [](MeetMessage& m) { m.other_public.ip = 0; }},
        {"a punch of a third side", MEET_PUNCH, [](MeetMessage& m) { m.role = MeetRole(2); }},
        {"a punch without a key", MEET_PUNCH, [](MeetMessage& m) { m.punch_key = 0; }},
        {"a refusal for no reason", MEET_REFUSE, [](MeetMessage& m) { m.refusal = MeetRefusal(0); }},
        {"a refusal for an unknown reason", MEET_REFUSE,
         [](MeetMessage& m) { m.refusal = MeetRefusal(MEET_LAST_REFUSAL + 1); }},
        {"a relay state of 2", MEET_RELAYING, [](MeetMessage& m) { m.other_relaying = 2; }},
        {"a keep of 2", MEET_STARTED, [](MeetMessage& m) { m.keep = 2; }},
        {"a reopen without a token", MEET_REOPEN, [](MeetMessage& m) { m.token = 0; }},
        {"a watch without a nonce", MEET_WATCH, [](MeetMessage& m) { m.nonce = 0; }},
        {"a watch with an L", MEET_WATCH, [](MeetMessage& m) { m.code[1] = 'L'; }},
        {"a watch without a port", MEET_WATCH, [](MeetMessage& m) { m.own_private.port = 0; }},
        {"a watcher without an address", MEET_WATCHER, [](MeetMessage& m) { m.other_public.port = 0; }},
        {"a watcher without a key", MEET_WATCHER, [](MeetMessage& m) { m.punch_key = 0; }},
        {"a watcher without the host's token", MEET_WATCHER, [](MeetMessage& m) { m.token = 0; }},
    };
    for (const Case& c : cases) {
        MeetMessage m = every_field(c.kind);
        c.spoil(m);
        uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
        const size_t n = encode_meet_message(m, bytes);
        MeetMessage back{};
        const char* why = decode_meet_message(bytes, n, back);
        EXPECT_NE(why, nullptr) << c.what;
    }
    uint8_t bytes[MEET_MAX_MESSAGE_BYTES];
    const size_t n = encode_meet_message(every_field(MEET_KEEP), bytes);
    MeetMessage back{};
    // The byte right after the magic is the protocol version, and the kind follows it.
    bytes[sizeof MEET_MAGIC] = 2;
    EXPECT_STREQ(decode_meet_message(bytes, n, back), "another version of the meeting protocol");
    bytes[sizeof MEET_MAGIC] = MEET_PROTOCOL_VERSION;
    // A kind one past MEET_WATCH is reported as unknown.
    bytes[sizeof MEET_MAGIC + 1] = MEET_WATCH + 1;
    EXPECT_STREQ(decode_meet_message(bytes, n, back), "a meeting message of no known kind");
    // ENet's datagrams are not meeting messages.
    const uint8_t enet[] = {0x8F, 0xFF, 0x12, 0x34, 0x82};
    EXPECT_FALSE(is_meet_datagram(enet, sizeof enet));
}

// An older host's STARTED is its token and zeros: it reads as a game not
// kept, and a STARTED that keeps nothing is those same bytes.
TEST(MeetProtocol, AStartedThatKeepsNothingIsTheOlderHostsBytes) {
    // A STARTED written by hand: magic, version and kind, then 0x2A in the first body byte and
    // zeros up to the request length.
    uint8_t older[MEET_REQUEST_BYTES] = {};
    std::memcpy(older, MEET_MAGIC, sizeof MEET_MAGIC);
    older[sizeof MEET_MAGIC] = MEET_PROTOCOL_VERSION;
    older[sizeof MEET_MAGIC + 1] = MEET_STARTED;
    older[MEET_HEADER_BYTES] = 0x2A;
    MeetMessage m{};
    ASSERT_EQ(decode_meet_message(older, sizeof older, m), nullptr);
    // The byte right after the header reads back as the token's lowest byte, so the token is
    // stored least significant byte first.
    EXPECT_EQ(m.token, 0x2Au);
    EXPECT_EQ(m.keep, 0);
    uint8_t again[MEET_MAX_MESSAGE_BYTES];
    // A STARTED with keep 0 encodes to these same bytes, so nothing past the token is set when
    // nothing is kept.
    ASSERT_EQ(encode_meet_message(m, again), sizeof older);
    EXPECT_EQ(std::memcmp(again, older, sizeof older), 0);
    // The byte just past the eight token bytes is the keep flag.
    older[MEET_HEADER_BYTES + 8] = 1;
    ASSERT_EQ(decode_meet_message(older, sizeof older, m), nullptr);
    EXPECT_EQ(m.keep, 1);
}

TEST(MeetProtocol, InviteCodesAsPlayersTypeThem) {
    char code[MEET_CODE_LENGTH + 1];
    // Small letters are accepted, and the code is written out in capitals.
    EXPECT_TRUE(is_invite_code("k7m2qx", code));
    EXPECT_STREQ(code, "K7M2QX");
    EXPECT_TRUE(is_invite_code("ABCDEF", nullptr));
    for (const char* no : {"", "K7M2Q", "K7M2QXY", "K7M2Q0", "K7M2QO", "K7M2Q1", "K7M2QI", "K7M2QL", "k7m2ql",
                           "K7M-QX", "K7M2Q ", "laptop"})
        EXPECT_FALSE(is_invite_code(no, nullptr)) << no;
    // The alphabet holds 31 characters.
    EXPECT_EQ(std::strlen(MEET_CODE_ALPHABET), 31u);
}

TEST(MeetProtocol, ServerNamesWithAndWithoutAPort) {
    char name[64];
    uint16_t port = 0;
    ASSERT_TRUE(parse_meet_server("meet.example.org", name, sizeof name, &port));
    EXPECT_STREQ(name, "meet.example.org");
    // With no port given, DEFAULT_MEET_PORT is used.
    EXPECT_EQ(port, DEFAULT_MEET_PORT);
    ASSERT_TRUE(parse_meet_server("198.51.100.4:9000", name, sizeof name, &port));
    EXPECT_STREQ(name, "198.51.100.4");
    EXPECT_EQ(port, 9000);
    ASSERT_TRUE(parse_meet_server("h:65535", name, sizeof name, &port));
    EXPECT_EQ(port, 65535);
    // Refused: empty, no host, an empty port, port 0, ports above 65535, digits mixed with
    // letters, a space, and six digits.
    for (const char* no : {"", ":7456", "h:", "h:0", "h:65536", "h:7x", "a b", "h:123456"})
        EXPECT_FALSE(parse_meet_server(no, name, sizeof name, &port)) << no;
    // The longest name that fits, and one longer.
    const std::string fits(sizeof name - 1, 'n');
    // Sixty-three characters still fit a 64-byte buffer along with the terminator; sixty-four do
    // not.
    EXPECT_TRUE(parse_meet_server(fits.c_str(), name, sizeof name, &port));
    EXPECT_FALSE(parse_meet_server((fits + "n").c_str(), name, sizeof name, &port));
}

}  // namespace
