// Fuzz target of the network message decoder, which reads every byte that
// arrives from the network: any bytes are either refused with a reason or
// make a message that fits the longest message, whose bytes decode to the
// same message again and encode to the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/same_net_message.h"
#include "platform/net/net_messages.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "net message decoder fault: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NetMessage message;
    std::memset(&message, 0xA5, sizeof message);
    const char* why = decode_net_message(data, size, message);
    if (why != nullptr) {
        check(why[0] != '\0', "a refusal without a reason");
        return 0;
    }
    check(size <= NET_MAX_MESSAGE_BYTES, "a message longer than the longest taken");
    check(message.kind != NET_ORDERS || (message.frame_count >= 1 && message.frame_count <= NET_MAX_ORDER_FRAMES),
          "orders for a number of frames no message has");

    uint8_t bytes[NET_MAX_MESSAGE_BYTES];
    const size_t n = encode_net_message(message, bytes);
    check(n <= size, "the message grew when encoded again");
    NetMessage again;
    std::memset(&again, 0x5A, sizeof again);
    const char* why_again = decode_net_message(bytes, n, again);
    if (why_again != nullptr) fail(why_again);
    check(same_net_message(message, again), "the message changed on its way through its bytes");

    uint8_t bytes_again[NET_MAX_MESSAGE_BYTES];
    const size_t n_again = encode_net_message(again, bytes_again);
    check(n_again == n && std::memcmp(bytes, bytes_again, n) == 0, "the same message encoded two ways");
    return 0;
}
