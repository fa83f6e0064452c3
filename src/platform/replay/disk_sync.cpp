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
};

DiskSync sync_state;

void keep_syncing(int fd) {
    std::unique_lock<std::mutex> lock(sync_state.mutex);
    while (!sync_state.stopping) {
        sync_state.wake.wait_for(lock, std::chrono::seconds(DISK_SYNC_SECONDS));
        lock.unlock();
        fdatasync(fd);
        lock.lock();
    }
}

}  // namespace

void start_disk_sync(int fd) {
    stop_disk_sync();
    sync_state.stopping = false;
    sync_state.thread = std::thread(keep_syncing, fd);
}

void stop_disk_sync() {
    if (!sync_state.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(sync_state.mutex);
        sync_state.stopping = true;
    }
    sync_state.wake.notify_all();
    sync_state.thread.join();
}
