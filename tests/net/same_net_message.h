// Whether two network messages say the same thing: the kind and the fields
// that kind carries (a decoded message leaves the others as they were).
// Shared by the message tests and the decoder's fuzz target.
#pragma once
#include <cstring>

#include "platform/net/net_messages.h"

// The version text is compared only within its array, up to its first zero, so bytes after the
// terminator are ignored and an unterminated version is still read within bounds.
inline bool same_version_fields(const NetMessage& a, const NetMessage& b) {
    return a.protocol == b.protocol &&
           std::strncmp(a.game_version, b.game_version, sizeof a.game_version) == 0;
}

// Compares only the fields that kind carries, as a decoder fills only those; a kind not listed in
// the switch falls through to false.
inline bool same_net_message(const NetMessage& a, const NetMessage& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case NET_HELLO:
            // Secret and frame count only for a returning player's hello.
            return same_version_fields(a, b) && a.role == b.role &&
                   (a.role != NET_ROLE_RETURNING || (a.secret == b.secret && a.frame == b.frame));
        case NET_WELCOME:
            return same_version_fields(a, b) && a.seed == b.seed && a.input_delay == b.input_delay &&
                   a.computer_level == b.computer_level && a.secret == b.secret;
        case NET_REFUSE: return a.refusal == b.refusal && same_version_fields(a, b);
        case NET_READY: return true;
        case NET_ORDERS:
            if (a.first_frame != b.first_frame || a.frame_count != b.frame_count) return false;
            // Only the first frame_count orders are compared; entries past them may differ.
            for (int i = 0; i < a.frame_count; ++i)
                if (a.orders[i] != b.orders[i]) return false;
            return true;
        case NET_HASH: return a.frame == b.frame && a.hash == b.hash;
        case NET_PING:
        case NET_PONG: return a.stamp == b.stamp;
        case NET_STATE:
            // The snapshots count as the same when compare_state_snapshots finds no differences.
            return a.frame == b.frame && compare_state_snapshots(a.state, b.state).count == 0;
        case NET_DELAY: return a.input_delay == b.input_delay && a.frame == b.frame;
        case NET_FRAMES:
            if (a.first_frame != b.first_frame || a.frame_count != b.frame_count) return false;
            for (int i = 0; i < a.frame_count; ++i)
                if (a.frames[i] != b.frames[i]) return false;
            return true;
        case NET_ASK_FRAMES: return a.first_frame == b.first_frame && a.frame_count == b.frame_count;
    }
    return false;
}
