// The platform seam on SDL.
#include "platform/seam.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/virtual_keys.h"
#include "platform/replay/seam_tap.h"

#if defined(KELDMARK_X11_POINTER)
#include <SDL_syswm.h>
#endif

namespace {

bool video_driver_is(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

// SDL keeps the pointer's screen position on X11 from the last raw motion
// it saw, so a pointer that was warped, or moved while SDL did not listen,
// reads as the old place (the window would follow M once only). The X
// server itself knows.
bool ask_x_server_for_pointer(int* x, int* y) {
#if defined(KELDMARK_X11_POINTER)
    if (main_window == nullptr || !video_driver_is("x11")) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(main_window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    Window root, child;
    int root_x, root_y, window_x, window_y;
    unsigned int buttons;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x, &window_y,
                       &buttons)) {
        return false;
    }
    *x = root_x;
    *y = root_y;
    return true;
#else
    (void)x;
    (void)y;
    return false;
#endif
}

}  // namespace

// SDL refreshes its keyboard state whenever the loop takes an event, so it
// can run ahead of the key flags, which change one event at a time. Every
// answer passes the replay tap, which records it or replaces it.
bool key_held(int virtual_key) {
    return tap_key_held(virtual_key, virtual_key_down_in(virtual_key, SDL_GetKeyboardState(nullptr)));
}

bool key_not_held(int virtual_key) { return !key_held(virtual_key); }

void platform_sleep(int milliseconds) {
    if (milliseconds > 0 && tap_sleeps()) SDL_Delay(static_cast<Uint32>(milliseconds));
}

int64_t calendar_seconds() { return tap_calendar_seconds(static_cast<int64_t>(std::time(nullptr))); }

void cursor_screen_position(int* x, int* y) {
    if (!ask_x_server_for_pointer(x, y)) SDL_GetGlobalMouseState(x, y);
}

// The window keeps its size, enlarged or not; only its place changes. A
// fullscreen window stays where it is. On Wayland only the desktop places
// windows: the player is told once why M does nothing there.
void move_window_to(int x, int y, int, int) {
    if (main_window == nullptr) return;
    if ((SDL_GetWindowFlags(main_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
    if (!tap_window_moves()) return;
    if (video_driver_is("wayland")) {
        static bool told = false;
        if (!told) std::fprintf(stderr, "keldmark: this desktop (Wayland) does not let a program move its window\n");
        told = true;
        return;
    }
    SDL_SetWindowPosition(main_window, x, y);
}
