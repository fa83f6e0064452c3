// Deterministic lockstep between the two sides of a network game, without
// the network itself: orders made in frame n take effect in frame n + D (D,
// the input delay, agreed at the start); a frame runs only when both
// empires' orders for it are in; every 60 frames each side's state hash is
// compared with the other's. Frames are counted from 1, the first frame of
// the network game. Plain data and free functions, so that tests drive it
// directly.
#pragma once
#include <cstdint>

#include "platform/net/net_messages.h"
#include "sim/orders.h"

// Frames of orders kept on each side: more than twice the largest delay, so
// that neither side can get a window ahead of the other.
constexpr uint32_t LOCKSTEP_WINDOW = 128;
constexpr int LOCKSTEP_MIN_DELAY = NET_MIN_INPUT_DELAY;
constexpr int LOCKSTEP_MAX_DELAY = NET_MAX_INPUT_DELAY;
// Both sides compare their state hash after every frame that is a multiple of this.
constexpr uint32_t LOCKSTEP_HASH_PERIOD = 60;
// The other side's hash of a frame comes before its orders for any frame
// more than its delay later (one ordered channel). One still missing when
// this side's own hash this many periods later is made never comes: the
// other side does not compare, and the game counts as out of step.
constexpr uint32_t LOCKSTEP_HASH_MISSING_PERIODS = 3;

enum class LockstepState : uint8_t {
    playing,      // both sides send orders
    alone,        // the other side left: its empire gets no orders from then on
    out_of_step,  // the hashes differed: no frame runs any more
};

struct Lockstep {
    int local_empire;
    int delay;
    LockstepState state;
    uint32_t next_frame;            // the frame that runs next
    uint32_t remote_until;          // the other side's orders are in for frames below this
    uint32_t remote_gone_from;      // alone: from this frame on the other empire has no person
    EmpireOrders local[LOCKSTEP_WINDOW];   // by frame % window
    EmpireOrders remote[LOCKSTEP_WINDOW];
    uint32_t local_until;           // this side's orders are made for frames below this
    uint32_t sent_until;            // and handed to the network for frames below this
    // Each side's hash of the frames being compared, by (frame / period) % 4:
    // the two sides are never that many periods apart.
    struct HashPair {
        uint32_t frame;
        bool has_own, has_remote;
        uint64_t own, remote;
    } hashes[4];
    uint32_t remote_hash_frame;     // the latest frame the other side sent a hash for
    uint32_t desync_frame;          // out_of_step: the frame whose hashes differed
    bool hash_missing;              // out_of_step because the other side's hash of it never came
    // The delay's changes (lockstep_change_delay): the one agreed and to
    // come, the frame the latest one took effect in, and after a shrink the
    // frames whose orders join those of the next frame that keeps its own.
    int pending_delay;              // 0: none to come
    uint32_t pending_from;
    uint32_t delay_changed_in;      // 0: none yet
    // The other side has surely taken the latest change once its orders
    // for this frame came (lockstep_delay_settled).
    uint32_t settled_with;
    int skip_left;
    bool holding;
    EmpireOrders held_back;
};

extern Lockstep lockstep;

// A new game between two sides, this one commanding local_empire.
void start_lockstep(int local_empire, int delay);
// True when the next frame can run.
bool lockstep_frame_ready();
// The next frame's orders of both empires; made_now (this side's orders,
// made in this frame) is kept for frame next + delay. Moves to the next frame.
void lockstep_take_frame(const EmpireOrders& made_now, FrameOrders& frame);

// From frame `from` on, orders made in a frame act `delay` frames later
// (both sides agree on it: the host proposes, the guest takes it). Growing
// from D to D' leaves frames from + D .. from + D' - 1 without orders made
// for them: this side fills them with the orders it made last, less a new
// game (delay_fill_orders). Shrinking by k: the orders made in frames from ..
// from + k - 1 have no frame of their own and join those made in frame
// from + k (merge_held_orders), which act in from + D, the first frame not
// yet filled. Either way every frame gets exactly one set of orders, and the
// other side receives them as always. Refused (returns why) for a delay out
// of range, a frame already run or beyond the window, or while another
// change is still to come.
const char* lockstep_change_delay(int delay, uint32_t from);
// True once the other side's orders show that it took the latest change:
// it may be behind this side by the whole delay, and a second change that
// reaches it before it ran the first one's frame is refused. Orders made
// from frame `from` on act at least the larger of the two delays later;
// earlier ones may come from before it.
bool lockstep_delay_settled();
// The orders that fill the frames a grown delay leaves empty.
EmpireOrders delay_fill_orders(const EmpireOrders& last_made);
// Orders made in a frame that has no frame of its own (after a shrink),
// joined with those made later: the later ones, keeping a new game and a
// speed key of the earlier.
EmpireOrders merge_held_orders(const EmpireOrders& earlier, const EmpireOrders& later);

// The other side's orders for `count` frames from `first`: they must follow
// on from what came before and stay within the window. Returns why they
// are refused, or nullptr.
const char* lockstep_receive_orders(uint32_t first, const EmpireOrders* orders, int count);
// The other side has left (or was dropped): its empire gets no more orders
// after the frames whose orders arrived.
void lockstep_other_side_left();

// After a frame ran: whether its hash is due to be compared (the frame is a
// multiple of the period), and then the own hash for that frame. Noting it
// also finds an earlier hash of the other side's that is overdue (see
// LOCKSTEP_HASH_MISSING_PERIODS).
bool lockstep_hash_due(uint32_t frame);
void lockstep_note_own_hash(uint32_t frame, uint64_t hash);
// The other side's hash. A hash for a frame no side can have reached yet,
// or older than the last, is refused (returns why).
const char* lockstep_receive_hash(uint32_t frame, uint64_t hash);

// True when orders made in an earlier frame wait to be sent. Orders made in
// this frame may wait for the next one, to go out with it: the other side
// needs them at the earliest a frame later, and every datagram less is one
// acknowledgement less.
bool lockstep_orders_due();
// Hands over this side's orders not yet sent (at most a message's worth):
// fills an ORDERS message. False when there is nothing to send.
bool lockstep_take_outbox(NetMessage& message);
