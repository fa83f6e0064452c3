// Every frame's orders of both empires since the network game began, kept on
// each side so that a player coming back after a drop, or a watcher joining
// late, can be sent the frames it missed. The bytes live in one table made
// before the game; adding a frame never allocates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/orders.h"

// An hour at 60 frames a second takes about 0.3 MiB when idle and a few MiB
// when both players click all the time; this holds many hours.
constexpr size_t ORDER_HISTORY_BYTES = 32u << 20;

// Forgets every frame (a new network game).
void order_history_reset();
// Frame `frame`'s orders; frames come one after the other from 1. False
// (and nothing kept) for a frame out of turn or when the table is full.
bool order_history_add(uint32_t frame, const FrameOrders& orders);
// Frames 1 .. this are held.
uint32_t order_history_frames();
// Frames first .. first + count - 1 into out; false when any is not held.
bool order_history_read(uint32_t first, int count, FrameOrders* out);
// Bytes in use, for the benchmark.
size_t order_history_bytes();
