/*
 * Runs one background thread that calls fdatasync on a file descriptor every DISK_SYNC_SECONDS,
 * with all shared state guarded by one mutex. start_disk_sync stops any earlier thread before
 * starting a new one. stop_disk_sync sets the stop flag, wakes the thread and joins it. The
 * counters record each of these steps for tests.
 */
#include "platform/replay/disk_sync.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct DiskSync {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // last_fd stays -1 until the first sync happens.
    DiskSyncCounts counts{0, 0, 0, -1, false};
};

DiskSync sync_state;

void keep_syncing(int fd) {
    std::unique_lock<std::mutex> lock(sync_state.mutex);
    // Syncs every few seconds, and once more when told to stop, even when
    // that came before the thread got going.
    for (;;) {
        // Woken early only to stop (never spuriously).
        sync_state.wake.wait_for(lock, std::chrono::seconds(DISK_SYNC_SECONDS), [] { return sync_state.stopping; });
        const bool last = sync_state.stopping;
        // The lock is released around fdatasync so that stop_disk_sync and disk_sync_counts are
        // not held up while the disk is busy.
        lock.unlock();
        fdatasync(fd);
        lock.lock();
        ++sync_state.counts.syncs;
        sync_state.counts.last_fd = fd;
        // A stop seen before the wait ended still gets this final sync before the thread returns.
        if (last) return;
    }
}

}  // namespace

void start_disk_sync(int fd) {
    stop_disk_sync();
    std::lock_guard<std::mutex> lock(sync_state.mutex);
    sync_state.stopping = false;
    sync_state.thread = std::thread(keep_syncing, fd);
    ++sync_state.counts.started;
    sync_state.counts.running = true;
}

void stop_disk_sync() {
    // With no thread running this does nothing, so repeated stops, and the stop inside
    // start_disk_sync, leave the counters unchanged.
    if (!sync_state.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(sync_state.mutex);
        sync_state.stopping = true;
    }
    sync_state.wake.notify_all();
    sync_state.thread.join();
    std::lock_guard<std::mutex> lock(sync_state.mutex);
    ++sync_state.counts.stopped;
    sync_state.counts.running = false;
}

DiskSyncCounts disk_sync_counts() {
    std::lock_guard<std::mutex> lock(sync_state.mutex);
    return sync_state.counts;
}
