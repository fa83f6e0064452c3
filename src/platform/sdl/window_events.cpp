#include "platform/sdl/window_events.h"

#include "platform/input_state.h"
#include "platform/sdl/virtual_keys.h"
#include "platform/window.h"
#include "world/config.h"

bool quit_requested = false;

namespace {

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

// The pointer is followed only over the window's client area; outside it
// the last position inside stays.
void handle_motion(const SDL_MouseMotionEvent& motion) {
    if (motion.x < 0 || motion.y < 0 || motion.x >= screen_width || motion.y >= screen_height) return;
    mouse_x = motion.x;
    mouse_y = motion.y;
}

void handle_window(const SDL_WindowEvent& window) {
    switch (window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: window_active = false; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_FOCUS_GAINED: window_active = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: set_viewport_projection(window.data1, window.data2); break;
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
