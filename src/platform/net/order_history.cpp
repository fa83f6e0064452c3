#include "platform/net/order_history.h"

namespace {

// A frame is one byte 0 when it repeats the frame before, else 1 and both
// empires' orders. Every INDEX_EVERY frames one is written whole, and the
// index notes where, so that a read starts near its first frame.
constexpr uint32_t INDEX_EVERY = 64;
constexpr size_t FRAME_MAX_BYTES = 1 + 2 * EMPIRE_ORDERS_MAX_BYTES;
constexpr uint32_t MAX_INDEX = uint32_t(ORDER_HISTORY_BYTES / INDEX_EVERY) + 1;

uint8_t bytes[ORDER_HISTORY_BYTES];
uint32_t index_at[MAX_INDEX];
size_t used = 0;
uint32_t frames = 0;
FrameOrders last{};

size_t put_frame(const FrameOrders& orders, uint8_t* out) {
    size_t n = 0;
    out[n++] = 1;
    for (const EmpireOrders& empire : orders.empire) n += encode_empire_orders(empire, out + n);
    return n;
}

}  // namespace

void order_history_reset() {
    used = 0;
    frames = 0;
    last = FrameOrders{};
}

bool order_history_add(uint32_t frame, const FrameOrders& orders) {
    if (frame != frames + 1) return false;
    if (used + FRAME_MAX_BYTES > ORDER_HISTORY_BYTES) return false;
    const uint32_t at = frame - 1;
    const bool whole = at % INDEX_EVERY == 0;
    if (whole) index_at[at / INDEX_EVERY] = uint32_t(used);
    if (!whole && orders == last) bytes[used++] = 0;
    else used += put_frame(orders, bytes + used);
    last = orders;
    frames = frame;
    return true;
}

uint32_t order_history_frames() { return frames; }

size_t order_history_bytes() { return used; }

bool order_history_read(uint32_t first, int count, FrameOrders* out) {
    if (first == 0 || count < 0 || uint64_t(first) + uint64_t(count) - 1 > frames) return false;
    if (count == 0) return true;
    uint32_t frame = (first - 1) / INDEX_EVERY * INDEX_EVERY + 1;
    size_t at = index_at[(first - 1) / INDEX_EVERY];
    FrameOrders current{};
    for (; frame < first + uint32_t(count); ++frame) {
        if (bytes[at++] != 0)
            for (EmpireOrders& empire : current.empire) {
                // Written by this side itself: it reads back as written.
                if (decode_empire_orders(bytes, used, &at, empire) != nullptr) return false;
            }
        if (frame >= first) out[frame - first] = current;
    }
    return true;
}
