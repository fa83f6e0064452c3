#include "platform/sdl/window_events.h"

#include "platform/input_state.h"
#include "platform/sdl/virtual_keys.h"
#include "platform/window.h"
#include "world/config.h"

bool quit_requested = false;
FramePlacement frame_placement = {1, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
bool frame_enlarged = false;

namespace {

bool frame_fills_window = false;  // fullscreen: the scale follows the window
int largest_fullscreen_scale = 64;

void place_frame_in(int window_width, int window_height, int scale) {
    if (frame_fills_window) {
        scale = largest_scale_within(window_width, window_height, screen_width, screen_height,
                                     largest_fullscreen_scale);
    }
    frame_placement = place_frame(window_width, window_height, screen_width, screen_height, scale);
}

void handle_key(const SDL_KeyboardEvent& key, bool pressed) {
    const int code = virtual_key_of(key.keysym);
    if (code < 0 || code > 255) return;
    // Alt combinations belong to the desktop and never become game keys;
    // a release always counts, so that no key stays down by mistake.
    if (pressed && ((key.keysym.mod & KMOD_ALT) != 0)) return;
    key_down[code] = pressed ? 1 : 0;
}

void handle_button(const SDL_MouseButtonEvent& button, bool pressed) {
    const int value = pressed ? 1 : 0;
    switch (button.button) {
        case SDL_BUTTON_LEFT: mouse_buttons[MOUSE_LEFT] = value; break;
        case SDL_BUTTON_MIDDLE: mouse_buttons[MOUSE_MIDDLE] = value; break;
        case SDL_BUTTON_RIGHT: mouse_buttons[MOUSE_RIGHT] = value; break;
        default: break;
    }
}

// The pointer is followed only over the game's frame; elsewhere (outside
// the window, over the bars around an enlarged frame) the last position
// over it stays.
void handle_motion(const SDL_MouseMotionEvent& motion) {
    int x = 0;
    int y = 0;
    if (!window_to_frame_pixel(frame_placement, screen_width, screen_height, motion.x, motion.y, &x, &y)) return;
    mouse_x = x;
    mouse_y = y;
}

// An enlarged frame is still drawn at its own size; only where it is shown
// changes.
void handle_size(int width, int height) {
    if (!frame_enlarged) {
        set_viewport_projection(width, height);
        return;
    }
    place_frame_in(width, height, frame_placement.scale);
    set_viewport_projection(screen_width, screen_height);
}

void handle_window(const SDL_WindowEvent& window) {
    switch (window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: window_active = false; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_FOCUS_GAINED: window_active = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: handle_size(window.data1, window.data2); break;
        case SDL_WINDOWEVENT_CLOSE: quit_requested = true; break;
        default: break;
    }
}

}  // namespace

void handle_window_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: quit_requested = true; break;
        case SDL_WINDOWEVENT: handle_window(event.window); break;
        case SDL_KEYDOWN: handle_key(event.key, true); break;
        case SDL_KEYUP: handle_key(event.key, false); break;
        case SDL_MOUSEMOTION: handle_motion(event.motion); break;
        case SDL_MOUSEBUTTONDOWN: handle_button(event.button, true); break;
        case SDL_MOUSEBUTTONUP: handle_button(event.button, false); break;
        default: break;
    }
}

void show_frame_enlarged(int window_width, int window_height, int scale, bool fullscreen) {
    frame_enlarged = true;
    frame_fills_window = fullscreen;
    place_frame_in(window_width, window_height, scale);
}

void show_frame_unenlarged() {
    frame_enlarged = false;
    frame_fills_window = false;
    frame_placement = place_frame(screen_width, screen_height, screen_width, screen_height, 1);
}
