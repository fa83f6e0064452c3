// One whole frame: pacing, window key, the scene, the rules, the heads-up
// text and the overlay. Always returns true.
#pragma once

bool run_frame();
