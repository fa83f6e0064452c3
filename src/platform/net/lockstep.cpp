/*
 * Keeps the two sides of a network game in lockstep through the one global `lockstep`.
 * start_lockstep seeds the first delay frames with idle orders. Each lockstep_take_frame places
 * this side's new orders delay frames ahead and reads both empires' orders for the frame about to
 * run. Received orders raise remote_until, which lockstep_frame_ready checks. Order arrays are
 * rings indexed by frame modulo the window. State hashes go into four rotating pairs, and a
 * mismatch or a long-unmatched own hash turns the state to out_of_step, which only start_lockstep
 * leaves.
 */
#include "platform/net/lockstep.h"

#include <cstring>

Lockstep lockstep = {};

namespace {

// Ring index: with a window of 128, frames 2 and 130 share slot 2, so a slot is reused once its
// frame is out of the window.
uint32_t slot(uint32_t frame) { return frame % LOCKSTEP_WINDOW; }

Lockstep::HashPair& hash_pair(uint32_t frame) {
    // Frames 0 and 240 both map to pair 0 ((240 / 60) % 4 == 0). A pair still holding another
    // frame is wiped and restarted for this one.
    Lockstep::HashPair& pair = lockstep.hashes[(frame / LOCKSTEP_HASH_PERIOD) % 4];
    if (pair.frame != frame) pair = Lockstep::HashPair{frame, false, false, 0, 0};
    return pair;
}

// Once both hashes of a frame are known they must agree.
void compare_hashes(const Lockstep::HashPair& pair) {
    // Nothing is decided until both hashes are in, and equal hashes leave the state alone.
    if (!pair.has_own || !pair.has_remote || pair.own == pair.remote) return;
    // Only the first differing frame is recorded as desync_frame.
    if (lockstep.state == LockstepState::out_of_step) return;
    lockstep.state = LockstepState::out_of_step;
    lockstep.desync_frame = pair.frame;
}

// An own hash made `LOCKSTEP_HASH_MISSING_PERIODS` periods before `frame`
// that the other side never matched.
void find_missing_hash(uint32_t frame) {
    if (lockstep.state != LockstepState::playing) return;
    const Lockstep::HashPair* missing = nullptr;
    for (const Lockstep::HashPair& pair : lockstep.hashes) {
        if (!pair.has_own || pair.has_remote) continue;
        // With a period of 60 and 3 periods, an own hash of frame 60 is overdue once frame reaches
        // 240. The sum is widened so it cannot wrap near the top of uint32.
        if (uint64_t(pair.frame) + uint64_t(LOCKSTEP_HASH_MISSING_PERIODS) * LOCKSTEP_HASH_PERIOD > frame) continue;
        // Of several overdue pairs, the oldest frame is reported.
        if (missing == nullptr || pair.frame < missing->frame) missing = &pair;
    }
    if (missing == nullptr) return;
    lockstep.state = LockstepState::out_of_step;
    lockstep.desync_frame = missing->frame;
    lockstep.hash_missing = true;
}

// A change of the delay that is due in frame n takes effect before the
// orders made in n are placed.
void apply_delay_change(uint32_t n) {
    if (lockstep.pending_delay == 0 || n != lockstep.pending_from) return;
    const int before = lockstep.delay;
    const int after = lockstep.pending_delay;
    // Growing from 3 to 5 at n = 10: local_until is 13, so frames 13 and 14 copy the orders in
    // slot 12 and local_until becomes 15. The orders made in 10 then act in 15.
    if (after > before) {
        const EmpireOrders fill = delay_fill_orders(lockstep.local[slot(lockstep.local_until - 1)]);
        for (uint32_t f = lockstep.local_until; f < n + uint32_t(after); ++f) lockstep.local[slot(f)] = fill;
        lockstep.local_until = n + uint32_t(after);
    } else {
        // Shrinking from 5 to 3 sets skip_left to 2. The orders of frames n and n + 1 are held and
        // join those of n + 2, which act in n + 5, the first frame not yet filled.
        lockstep.skip_left += before - after;
    }
    lockstep.delay = after;
    lockstep.pending_delay = 0;
    lockstep.delay_changed_in = n;
}

// The orders made in frame n, into the frame they act in.
void place_made_orders(uint32_t n, const EmpireOrders& made_now) {
    // While skipping, no slot is written: the orders are merged into any already held and wait.
    if (lockstep.skip_left > 0) {
        lockstep.held_back = lockstep.holding ? merge_held_orders(lockstep.held_back, made_now) : made_now;
        lockstep.holding = true;
        --lockstep.skip_left;
        return;
    }
    const uint32_t later = n + uint32_t(lockstep.delay);
    // The held orders, if any, go out merged into this frame's slot, and holding ends.
    lockstep.local[slot(later)] = lockstep.holding ? merge_held_orders(lockstep.held_back, made_now) : made_now;
    lockstep.holding = false;
    lockstep.local_until = later + 1;
}

}  // namespace

EmpireOrders delay_fill_orders(const EmpireOrders& last_made) {
    EmpireOrders fill = last_made;
    // A fill never repeats a new game, and its seed is cleared.
    fill.flags &= uint8_t(~ORDERS_NEW_GAME);
    fill.seed = 0;
    return fill;
}

EmpireOrders merge_held_orders(const EmpireOrders& earlier, const EmpireOrders& later) {
    EmpireOrders merged = later;
    // A new game of the earlier orders survives when the later have none, with the earlier seed.
    if ((earlier.flags & ORDERS_NEW_GAME) && !(later.flags & ORDERS_NEW_GAME)) {
        merged.flags |= ORDERS_NEW_GAME;
        merged.seed = earlier.seed;
    }
    // A speed of 0 counts as no speed key, so the earlier one is kept.
    if (merged.speed == 0) merged.speed = earlier.speed;
    return merged;
}

const char* lockstep_change_delay(int delay, uint32_t from) {
    if (delay < LOCKSTEP_MIN_DELAY || delay > LOCKSTEP_MAX_DELAY) return "an input delay out of range";
    if (lockstep.pending_delay != 0) return "a change of the input delay while another is to come";
    if (from < lockstep.next_frame) return "a change of the input delay for a frame already run";
    // A shrink is done only once its frames without their own orders passed.
    if (uint64_t(from) < uint64_t(lockstep.next_frame) + uint64_t(lockstep.skip_left))
        return "a change of the input delay too soon after the last";
    if (uint64_t(from) >= uint64_t(lockstep.next_frame) + LOCKSTEP_WINDOW)
        return "a change of the input delay beyond the window";
    lockstep.pending_delay = delay;
    lockstep.pending_from = from;
    // The later of the two delays decides when the other side's orders must show the change. For
    // example, from 100 and delays 3 to 5 gives 105.
    lockstep.settled_with = from + uint32_t(delay > lockstep.delay ? delay : lockstep.delay);
    return nullptr;
}

// remote_until is one past the last frame received, hence the strict comparison.
bool lockstep_delay_settled() { return lockstep.remote_until > lockstep.settled_with; }

void start_lockstep(int local_empire, int delay) {
    // Clears everything, hashes and any pending delay change included.
    std::memset(&lockstep, 0, sizeof lockstep);
    lockstep.local_empire = local_empire;
    lockstep.delay = delay < LOCKSTEP_MIN_DELAY   ? LOCKSTEP_MIN_DELAY
                     : delay > LOCKSTEP_MAX_DELAY ? LOCKSTEP_MAX_DELAY
                                                  : delay;
    lockstep.state = LockstepState::playing;
    lockstep.next_frame = 1;
    // Nobody made orders for the first `delay` frames: both sides are idle.
    for (uint32_t f = 1; f <= uint32_t(lockstep.delay); ++f) {
        lockstep.local[slot(f)] = idle_orders(true);
        lockstep.remote[slot(f)] = idle_orders(true);
    }
    // With delay 3, frames 1 to 3 are idle on both sides and all three counters start at 4. The
    // idle frames are never sent.
    lockstep.remote_until = uint32_t(lockstep.delay) + 1;
    lockstep.local_until = lockstep.remote_until;
    lockstep.sent_until = lockstep.remote_until;
}

bool lockstep_frame_ready() {
    switch (lockstep.state) {
        case LockstepState::out_of_step: return false;
        case LockstepState::alone: return true;
        case LockstepState::playing: return lockstep.next_frame < lockstep.remote_until;
    }
    return false;
}

void lockstep_take_frame(const EmpireOrders& made_now, FrameOrders& frame) {
    const uint32_t n = lockstep.next_frame;
    // The change must be applied before this frame's orders are placed, since it alters where they
    // go.
    apply_delay_change(n);
    place_made_orders(n, made_now);
    const int other = 1 - lockstep.local_empire;
    frame.empire[lockstep.local_empire] = lockstep.local[slot(n)];
    // Once alone, frames from remote_gone_from on get idle orders instead of stale ring slots.
    const bool remote_in = n < lockstep.remote_until &&
                           (lockstep.state != LockstepState::alone || n < lockstep.remote_gone_from);
    frame.empire[other] = remote_in ? lockstep.remote[slot(n)] : idle_orders(false);
    lockstep.next_frame = n + 1;
}

const char* lockstep_receive_orders(uint32_t first, const EmpireOrders* orders, int count) {
    // Orders that arrive after leaving playing are dropped without a refusal.
    if (lockstep.state != LockstepState::playing) return nullptr;  // nothing more is used
    if (count < 1 || count > NET_MAX_ORDER_FRAMES) return "orders for a wrong number of frames";
    if (first != lockstep.remote_until) return "orders for frames out of turn";
    // The other side cannot be more than its delay ahead of frames we ran.
    const uint64_t last = uint64_t(first) + uint64_t(count) - 1;
    // With next_frame 10 and a window of 128, the last frame may be at most 136.
    if (last >= uint64_t(lockstep.next_frame) + LOCKSTEP_WINDOW - 1) return "orders for frames beyond the window";
    for (int i = 0; i < count; ++i) {
        // A refusal here leaves remote_until unchanged, so entries copied before it are not
        // counted as received.
        if (!orders[i].person) return "orders of nobody";
        lockstep.remote[slot(first + uint32_t(i))] = orders[i];
    }
    lockstep.remote_until = first + uint32_t(count);
    return nullptr;
}

void lockstep_other_side_left() {
    if (lockstep.state != LockstepState::playing) return;
    lockstep.state = LockstepState::alone;
    // Frames whose orders already arrived still run with them.
    lockstep.remote_gone_from = lockstep.remote_until;
}

bool lockstep_hash_due(uint32_t frame) { return frame % LOCKSTEP_HASH_PERIOD == 0; }

void lockstep_note_own_hash(uint32_t frame, uint64_t hash) {
    // Before this frame's pair may take the place of the oldest.
    find_missing_hash(frame);
    Lockstep::HashPair& pair = hash_pair(frame);
    pair.has_own = true;
    pair.own = hash;
    compare_hashes(pair);
}

const char* lockstep_receive_hash(uint32_t frame, uint64_t hash) {
    // Frame 0 is never run, so it is never compared.
    if (frame == 0 || frame % LOCKSTEP_HASH_PERIOD != 0) return "a state hash for a frame that is not compared";
    // The other side's hashes must come in rising frame order.
    if (frame <= lockstep.remote_hash_frame) return "a state hash out of turn";
    // The other side ran that frame, so it had our orders for it.
    if (uint64_t(frame) >= uint64_t(lockstep.next_frame) + LOCKSTEP_WINDOW) return "a state hash beyond the window";
    lockstep.remote_hash_frame = frame;
    Lockstep::HashPair& pair = hash_pair(frame);
    pair.has_remote = true;
    pair.remote = hash;
    compare_hashes(pair);
    return nullptr;
}

// At least two unsent frames are needed: the one just made may wait to go out with the next.
bool lockstep_orders_due() {
    // The orders made in the latest frame are those for next_frame - 1 + delay.
    return lockstep.state == LockstepState::playing &&
           lockstep.sent_until + 1 < lockstep.local_until;
}

bool lockstep_take_outbox(NetMessage& message) {
    if (lockstep.state != LockstepState::playing || lockstep.sent_until >= lockstep.local_until) return false;
    uint32_t count = lockstep.local_until - lockstep.sent_until;
    // Anything beyond one message's worth stays for the next call, since sent_until moves only by
    // the number sent.
    if (count > uint32_t(NET_MAX_ORDER_FRAMES)) count = NET_MAX_ORDER_FRAMES;
    message.kind = NET_ORDERS;
    message.first_frame = lockstep.sent_until;
    message.frame_count = int(count);
    for (uint32_t i = 0; i < count; ++i) message.orders[i] = lockstep.local[slot(lockstep.sent_until + i)];
    lockstep.sent_until += count;
    return true;
}
