#include "platform/net/rejoin_rules.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/game_frame.h"
#include "platform/net/lockstep.h"
#include "platform/net/order_history.h"

DropCause drop_cause_of(uint32_t disconnect_data) {
    return disconnect_data == NET_LEAVING ? DropCause::quit : DropCause::connection;
}

bool waits_for_return(DropCause cause, int64_t rejoin_wait_s) {
    return cause == DropCause::connection && rejoin_wait_s > 0;
}

int64_t rejoin_seconds_left(int64_t wait_s, int64_t waited_ms) {
    const int64_t left_ms = wait_s * 1000 - (waited_ms < 0 ? 0 : waited_ms);
    if (left_ms <= 0) return 0;
    return (left_ms + 999) / 1000;
}

RejoinWaitLines rejoin_wait_lines(int64_t seconds_left) {
    RejoinWaitLines lines{};
    std::snprintf(lines.first, sizeof lines.first, "The other player lost the connection:");
    std::snprintf(lines.second, sizeof lines.second, "waiting %" PRId64 " s for them to come back. ESC stops waiting.",
                  seconds_left);
    return lines;
}

RejoinWaitLines rejoin_redial_lines(int64_t seconds_left) {
    RejoinWaitLines lines{};
    std::snprintf(lines.first, sizeof lines.first, "The other player lost the connection:");
    std::snprintf(lines.second, sizeof lines.second, "trying to reach them again for %" PRId64 " s. ESC stops trying.",
                  seconds_left);
    return lines;
}

RejoinPlan judge_returning(const StayerView& stayer, uint64_t secret, uint32_t frame_held) {
    RejoinPlan plan{};
    // Only the one who left knows the secret; nobody else ever gets a place.
    if (stayer.secret == 0 || secret != stayer.secret) {
        plan.verdict = RejoinVerdict::not_the_one;
        return plan;
    }
    if (stayer.wait_over) {
        plan.verdict = RejoinVerdict::wait_over;
        return plan;
    }
    // Still connected to the one it plays with: the place is not free.
    if (!stayer.waiting) {
        plan.verdict = RejoinVerdict::not_the_one;
        return plan;
    }
    // The returner may have run a few frames further than the stayer (the
    // stayer's orders reached it, its own did not come back): the stayer
    // takes its orders for them and runs them too. It cannot have run a
    // frame the stayer made no orders for.
    uint32_t join = stayer.frames_run;
    if (frame_held > join) {
        if (frame_held > stayer.own_orders_to || frame_held - join > REJOIN_MAX_TAKEN_FRAMES) {
            plan.verdict = RejoinVerdict::cannot_meet;
            return plan;
        }
        plan.take_count = frame_held - join;
        join = frame_held;
    }
    const uint32_t missed = join - frame_held;
    if (missed > 0 && join > stayer.history_to) {
        plan.verdict = RejoinVerdict::cannot_meet;
        return plan;
    }
    plan.verdict = RejoinVerdict::take_back;
    plan.join_frame = join;
    plan.send_first = frame_held + 1;
    plan.send_count = missed;
    return plan;
}

const char* check_frames_taken(uint32_t first, const FrameOrders* frames, int count, int own_empire,
                               uint32_t own_lost_to) {
    if (count < 1 || count > NET_MAX_FRAMES_FRAMES || first < lockstep.next_frame ||
        uint64_t(first) + uint64_t(count) > uint64_t(lockstep.next_frame) + REJOIN_MAX_TAKEN_FRAMES)
        return "sent other frames than were asked for";
    for (int i = 0; i < count; ++i) {
        const uint32_t frame = first + uint32_t(i);
        // Orders this side made and still holds must be the ones it sent;
        // those lost with a process that dropped are taken as they come.
        if (frame > own_lost_to) {
            if (frame >= lockstep.local_until) return "sent other frames than were asked for";
            if (!(frames[i].empire[own_empire] == lockstep.local[frame % LOCKSTEP_WINDOW]))
                return "sent frames whose orders of this side's empire are not the ones this side sent";
        }
        if (!frames[i].empire[1 - own_empire].person) return "sent frames with orders of nobody";
    }
    return nullptr;
}

NetRefusal refusal_for(RejoinVerdict verdict) {
    return verdict == RejoinVerdict::wait_over ? NET_REFUSED_WAIT_OVER : NET_REFUSED_FULL;
}

uint32_t frames_messages(uint32_t count) {
    return (count + uint32_t(NET_MAX_FRAMES_FRAMES) - 1) / uint32_t(NET_MAX_FRAMES_FRAMES);
}

void restart_lockstep_at(uint32_t join_frame, int local_empire, int delay) {
    start_lockstep(local_empire, delay);
    const uint32_t d = uint32_t(lockstep.delay);
    lockstep.next_frame = join_frame + 1;
    for (uint32_t f = join_frame + 1; f <= join_frame + d; ++f) {
        lockstep.local[f % LOCKSTEP_WINDOW] = idle_orders(true);
        lockstep.remote[f % LOCKSTEP_WINDOW] = idle_orders(true);
    }
    lockstep.remote_until = join_frame + d + 1;
    lockstep.local_until = lockstep.remote_until;
    lockstep.sent_until = lockstep.remote_until;
    // No hash of a frame before the meeting is awaited any more.
    lockstep.remote_hash_frame = join_frame - join_frame % LOCKSTEP_HASH_PERIOD;
}

ReplayWayBack way_back_for(bool host, const char* address, uint16_t port, const char* meet_server,
                           uint16_t meet_port, const char* code, uint64_t secret, uint64_t token) {
    ReplayWayBack way;
    way.secret = secret;
    const bool met = code != nullptr && code[0] != '\0' && meet_server != nullptr && meet_server[0] != '\0';
    if (met) {
        way.kind = REPLAY_WAY_BACK_MEETING;
        way.port = meet_port;
        std::snprintf(way.address, sizeof way.address, "%s", meet_server);
        std::snprintf(way.code, sizeof way.code, "%s", code);
        if (host) way.token = token;
    } else if (port != 0 && (host || (address != nullptr && address[0] != '\0'))) {
        way.kind = REPLAY_WAY_BACK_ADDRESS;
        way.port = port;
        // A host listens on every address: it keeps only its port.
        if (!host) std::snprintf(way.address, sizeof way.address, "%s", address);
    }
    // An address too long for the recording leads nowhere.
    if (!host && way.kind == REPLAY_WAY_BACK_ADDRESS && address != nullptr &&
        std::strlen(address) >= sizeof way.address)
        way = ReplayWayBack{};
    if (way.kind == REPLAY_WAY_BACK_NONE) way.secret = 0;
    return way;
}

uint64_t new_game_secret() {
    std::random_device device;
    uint64_t secret = 0;
    while (secret == 0) secret = (uint64_t(device()) << 32) ^ uint64_t(device());
    return secret;
}

namespace {

uint32_t catching_frame = 0;

bool always_ready() { return true; }
void missed_orders(const EmpireOrders&, FrameOrders& frame) {
    ++catching_frame;
    if (!order_history_read(catching_frame, 1, &frame)) frame = FrameOrders{};
}
void after_missed() {}
const OrderExchange catching_up = {always_ready, missed_orders, after_missed};

}  // namespace

void play_missed_frames_after(uint32_t held) {
    catching_frame = held;
    set_order_exchange(&catching_up);
}
