// Fuzz target of the LAN question and answer decoder, which reads every
// such datagram from the network: any bytes are either refused with a
// reason or make a question or answer whose bytes are exactly those read
// (one way to write each), never longer than a question.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/net/lan_discovery.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "LAN datagram decoder fault: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

bool printable(const char* text, size_t most) {
    const size_t length = strnlen(text, most + 1);
    if (length == 0 || length > most) return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LanDatagram datagram;
    std::memset(&datagram, 0xA5, sizeof datagram);
    const char* why = decode_lan_datagram(data, size, datagram);
    if (why != nullptr) {
        check(why[0] != '\0', "a refusal without a reason");
        return 0;
    }
    check(size <= LAN_QUESTION_BYTES, "a datagram longer than a question");
    uint8_t bytes[LAN_QUESTION_BYTES];
    size_t n;
    if (datagram.kind == LanKind::question) {
        n = encode_lan_question(datagram.token, bytes);
    } else {
        check(datagram.kind == LanKind::answer, "neither a question nor an answer");
        check(printable(datagram.version, LAN_VERSION_MAX_BYTES), "a version that is not 1 to 15 characters");
        check(printable(datagram.name, PLAYER_NAME_MAX_BYTES), "a name that is not 1 to 32 characters");
        n = encode_lan_answer(datagram, bytes);
    }
    check(n == size && std::memcmp(bytes, data, n) == 0, "the bytes read are not the bytes written again");
    return 0;
}
