// The keys that the main loop applies after every presented frame: zoom,
// the half-second pause, camera tilt and turn with Shift, and map scrolling.
#pragma once

void apply_camera_keys();
