// Puts what a recording has written on the disk every few seconds, from a
// thread of its own: fdatasync can wait for the disk, and no frame may.
// The recorder writes and flushes a block every second; this makes sure it
// is on the disk within SYNC_SECONDS more, so that a power cut loses at most
// that much of a game.
#pragma once
#include <cstdint>

constexpr int DISK_SYNC_SECONDS = 5;

// Starts syncing the open file descriptor fd (stopping any earlier one).
void start_disk_sync(int fd);
// Stops the thread, after one last sync; before the file is closed.
void stop_disk_sync();

// What the thread did since the program began (for the tests): threads
// started and stopped, syncs made, the file descriptor of the latest one.
struct DiskSyncCounts {
    uint32_t started;
    uint32_t stopped;
    uint32_t syncs;
    int last_fd;
    bool running;
};
DiskSyncCounts disk_sync_counts();
