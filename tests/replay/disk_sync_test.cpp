// The thread that puts a recording on the disk: one at a time, stopped with
// one last sync of its own file before the file closes, across several
// games one after another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "assets/temp_folder.h"
#include "platform/replay/disk_sync.h"
#include "replay_fixture.h"

namespace {

int open_file(const TempFolder& folder, const char* name) {
    const std::string path = (folder.path() / name).string();
    return ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
}

TEST(DiskSync, StoppingSyncsOnceMoreAndStartingAgainStopsTheOneBefore) {
    TempFolder folder;
    const int first = open_file(folder, "first");
    const int second = open_file(folder, "second");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const DiskSyncCounts before = disk_sync_counts();
    ASSERT_FALSE(before.running);

    start_disk_sync(first);
    EXPECT_TRUE(disk_sync_counts().running);
    // A new file: the thread of the first stops after its last sync.
    start_disk_sync(second);
    DiskSyncCounts now = disk_sync_counts();
    EXPECT_EQ(now.started, before.started + 2);
    EXPECT_EQ(now.stopped, before.stopped + 1);
    EXPECT_EQ(now.syncs, before.syncs + 1);
    EXPECT_EQ(now.last_fd, first);
    EXPECT_TRUE(now.running);

    stop_disk_sync();
    now = disk_sync_counts();
    EXPECT_EQ(now.stopped, before.stopped + 2);
    EXPECT_EQ(now.syncs, before.syncs + 2);
    EXPECT_EQ(now.last_fd, second);
    EXPECT_FALSE(now.running);

    // Stopping what is stopped does nothing.
    stop_disk_sync();
    EXPECT_EQ(disk_sync_counts().stopped, now.stopped);
    EXPECT_EQ(disk_sync_counts().syncs, now.syncs);
    ::close(first);
    ::close(second);
}

// Three recorded games in a row, and one whose file cannot be made: each
// recording runs its own thread from its start to its finish, and none is
// left running between games.
TEST(DiskSync, EachRecordedGameHasItsThreadFromStartToFinish) {
    TempFolder folder;
    for (int game = 0; game < 3; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        const DiskSyncCounts before = disk_sync_counts();
        const std::string path = (folder.path() / ("game" + std::to_string(game) + ".kmreplay")).string();
        ASSERT_TRUE(start_replay_recording(path.c_str(), false, 40 + game, "disk sync test"));
        DiskSyncCounts now = disk_sync_counts();
        EXPECT_EQ(now.started, before.started + 1);
        EXPECT_TRUE(now.running);
        HeadlessOptions options;
        options.seed = 40 + game;
        options.frames = 200;
        options.main_loop_passes = true;
        open_headless_world(options.seed);
        run_headless_game(options);
        EXPECT_TRUE(disk_sync_counts().running);
        ASSERT_TRUE(finish_replay_recording(nullptr));
        close_headless_world();
        now = disk_sync_counts();
        EXPECT_EQ(now.started, before.started + 1);
        EXPECT_EQ(now.stopped, before.stopped + 1);
        EXPECT_GE(now.syncs, before.syncs + 1) << "the last sync before the file closed";
        EXPECT_FALSE(now.running);
    }
    const DiskSyncCounts before = disk_sync_counts();
    const std::string nowhere = (folder.path() / "no-such-folder" / "game.kmreplay").string();
    EXPECT_FALSE(start_replay_recording(nowhere.c_str(), false, 1, "disk sync test"));
    EXPECT_EQ(disk_sync_counts().started, before.started);
    EXPECT_FALSE(disk_sync_counts().running);
}

}  // namespace
