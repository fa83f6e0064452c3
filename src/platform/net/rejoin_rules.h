// The rules of coming back into a network game after a drop, apart from
// the network itself so that tests drive them directly: whether a side
// waits for the other, who may take the place it left, the frame where the
// two meet again, which frames the one who stayed sends, and the lockstep
// starting again at that frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/net_messages.h"
#include "platform/replay/replay.h"

// How the other side went.
enum class DropCause : uint8_t {
    quit,        // it left on purpose (Escape, the end of its frames): its disconnect said so
    connection,  // its connection dropped, or it fell silent
};

// The value a side that leaves on purpose puts in its disconnect, so that
// the one staying does not wait for it.
constexpr uint32_t NET_LEAVING = 0x4C454156u;  // "LEAV"

// The cause of a disconnect that carried `data`.
DropCause drop_cause_of(uint32_t disconnect_data);

// Whether the side that stays pauses and waits for the other to come back.
bool waits_for_return(DropCause cause, int64_t rejoin_wait_s);

// Whole seconds left of a wait of wait_s seconds after waited_ms, rounded
// up (the number the line counts down), never below 0.
int64_t rejoin_seconds_left(int64_t wait_s, int64_t waited_ms);
// What the window shows while it waits, in two lines that each fit one row
// of its notice: "The other player lost the connection:" and "waiting N s
// for them to come back. ESC stops waiting."
struct RejoinWaitLines {
    char first[48];
    char second[80];
};
RejoinWaitLines rejoin_wait_lines(int64_t seconds_left);
// The guest's side of the same wait, while it dials its host again: "The
// other player lost the connection:" and "trying to reach them again for
// N s. ESC stops trying."
RejoinWaitLines rejoin_redial_lines(int64_t seconds_left);

// What the side that stayed knows when a player says it comes back.
struct StayerView {
    uint64_t secret;        // the game's
    bool waiting;           // it pauses for the one who dropped
    bool wait_over;         // it waited, and the wait ran out (or was stopped), or it plays on alone
    uint32_t frames_run;    // it ran frames 1 .. this
    uint32_t own_orders_to; // its own orders are made for frames up to this (>= frames_run)
    uint32_t history_to;    // its order history holds frames 1 .. this
};

enum class RejoinVerdict : uint8_t {
    take_back,      // the place is the returner's again
    not_the_one,    // a wrong secret, or nobody's place is free: refused as a third player
    wait_over,      // the right player, too late
    cannot_meet,    // it holds frames the stayer cannot run, or the stayer cannot send
};

struct RejoinPlan {
    RejoinVerdict verdict;
    uint32_t join_frame;    // both sides' games stand after this frame when play resumes
    uint32_t send_first;    // the frames the stayer sends: send_first .. send_first + send_count - 1
    uint32_t send_count;
    // The returner ran frames the stayer did not (its orders for them never
    // arrived): the stayer takes them from it, frames_run + 1 .. join_frame.
    uint32_t take_count;
};

// The stayer's answer to HELLO RETURNING carrying `secret` and `frame_held`
// (the last frame the returner holds). A returner ahead is taken back only
// as far as the stayer made its own orders (it ran with them), and by at
// most REJOIN_MAX_TAKEN_FRAMES.
RejoinPlan judge_returning(const StayerView& stayer, uint64_t secret, uint32_t frame_held);

// The most frames a stayer takes from a returner ahead of it: a host that
// came back itself lost up to a recording block's frames and the input
// delay's, which its guest ran; always less than the lockstep's window.
constexpr uint32_t REJOIN_MAX_TAKEN_FRAMES = 96;

// Frames a stayer asked a returner for, first .. first + count - 1 (the
// returner ran them; the stayer did not), one message's worth: the stayer's
// own empire's orders in them must be those it made and sent (the
// lockstep's, up to what it made), except in frames up to own_lost_to,
// whose orders it lost when it dropped itself, and the other empire's a
// person's. Why they are refused, or nullptr.
const char* check_frames_taken(uint32_t first, const FrameOrders* frames, int count, int own_empire,
                               uint32_t own_lost_to = 0);

// The refusal a verdict other than take_back sends.
NetRefusal refusal_for(RejoinVerdict verdict);

// The number of FRAMES messages `count` frames take.
uint32_t frames_messages(uint32_t count);

// The lockstep starts again after join_frame, as at the start of a game:
// the `delay` frames after it are idle for both empires, and orders made
// from then on take effect `delay` frames later.
void restart_lockstep_at(uint32_t join_frame, int local_empire, int delay);

// What a recording keeps of the way back into its network game: a guest
// the host's address and port (or, met through a meeting server, the
// server and the invite code); a host the port it listens on (or the server,
// its code and its token there, with which it reopens the code after it
// dropped itself). Empty address and code: none.
ReplayWayBack way_back_for(bool host, const char* address, uint16_t port, const char* meet_server,
                           uint16_t meet_port, const char* code, uint64_t secret, uint64_t token = 0);

// A new game's secret: random, never 0 (0 says "no secret").
uint64_t new_game_secret();

// A side coming back catches up: the game's next frames, from held + 1 on,
// run with the orders of the order history (until the game's exchange is
// set again).
void play_missed_frames_after(uint32_t held);
