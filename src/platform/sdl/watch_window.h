// The window of a watcher (keldmark --watch): the game is drawn from empire
// 0's side as the frames come from the host. Far behind (joined late), it
// runs frames without drawing them behind a progress bar until it is with
// the game; when the frames stop coming it says why.
#pragma once

// After the window opened, the watcher already welcomed: the game begins
// (and its recording, a watched game).
void start_watch_window();
// Before each pass's frame: true when it may run.
bool watch_frame_may_run();
// Leaves the game. Returns the exit status: 1 when the host let this
// watcher go, else 0.
int end_watch_window();
