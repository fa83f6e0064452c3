#include "platform/camera_keys.h"

#include "platform/input_state.h"
#include "platform/seam.h"
#include "world/world.h"

// Zoom, tilt and turn change by a small step each frame; every scroll step
// pauses the game for 100 ms, which is what keeps scrolling at a usable
// speed. Nothing is clamped. Only Shift is read from the live keyboard, the
// other keys from the event flags.
void apply_camera_keys() {
    if (key_down[VK_PRIOR]) view_zoom -= 0.12f;
    if (key_down[VK_NEXT]) view_zoom += 0.12f;
    if (key_down[VK_E]) platform_sleep(500);
    if (key_held(VK_SHIFT)) {
        if (key_down[VK_UP]) view_tilt -= 0.5f;
        if (key_down[VK_DOWN]) view_tilt += 0.5f;
        if (key_down[VK_RIGHT]) view_turn += 0.5f;
        if (key_down[VK_LEFT]) view_turn -= 0.5f;
    }
    if (key_not_held(VK_SHIFT)) {
        if (key_down[VK_UP]) {
            map_sy += 1;
            platform_sleep(100);
        }
        if (key_down[VK_DOWN]) {
            map_sy -= 1;
            platform_sleep(100);
        }
        if (key_down[VK_RIGHT]) {
            map_sx += 1;
            platform_sleep(100);
        }
        if (key_down[VK_LEFT]) {
            map_sx -= 1;
            platform_sleep(100);
        }
    }
}
