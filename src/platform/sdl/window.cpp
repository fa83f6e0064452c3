// The one game window: borderless, 640 x 480 at the top-left of the screen,
// with a double-buffered RGBA OpenGL context and a 16-bit depth buffer.
#include "platform/window.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "assets/data_files.h"
#include "assets/graphics_init.h"
#include "overlay/hud.h"
#include "path/path_grid.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/sdl_shell.h"
#include "platform/sdl/window_events.h"
#include "render/gl_scaled_frame.h"
#include "world/world.h"

SDL_Window* main_window = nullptr;
SDL_GLContext gl_context = nullptr;

namespace {

constexpr int LARGEST_CHOSEN_SCALE = 6;
int chosen_scale = 1;  // 0: the largest that fits
bool chosen_fullscreen = false;
int opened_scale = 1;

SDL_Cursor* crosshair = nullptr;
bool video_started = false;

constexpr const char* error_caption = "ERROR";
constexpr const char* shutdown_caption = "SHUTDOWN ERROR";
constexpr const char* no_pictures_caption = "Keldmark: no pictures";

// SDL picks the visual inside window creation; the only sign that no
// visual fits the request is its error text.
bool no_suitable_visual() {
    const char* error = SDL_GetError();
    return std::strstr(error, "visual") != nullptr || std::strstr(error, "pixel format") != nullptr;
}

// What a failed start-up has made is released before the user is told.
bool fail_opening(const char* text) {
    char reason[512];
    std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
    close_main_window();
    SDL_SetError("%s", reason);
    report_failure(error_caption, text);
    return false;
}

// Without a display SDL falls back to drivers that show nothing; the game
// would then run unseen. They count only when asked for by name.
bool shows_nothing_unasked(const char* driver) {
    if (driver == nullptr) return true;
    const char* const invisible[] = {"offscreen", "dummy", "evdev"};
    for (const char* name : invisible) {
        if (std::strcmp(driver, name) != 0) continue;
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        return asked == nullptr || std::strstr(asked, name) == nullptr;
    }
    return false;
}

void ask_for_pixel_format(int bits) {
    // The colour depth asked for is a lower bound; the driver may give more.
    const int per_channel = bits >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, per_channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, per_channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, per_channel);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// The enlargement for the window: what was chosen while it fits the
// desktop's usable area, else what fits (the player is told).
int window_scale(int width, int height) {
    if (chosen_fullscreen) return chosen_scale > 0 ? chosen_scale : 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return chosen_scale > 0 ? chosen_scale : 1;
    const WindowScale fitting =
        window_scale_within(chosen_scale, usable.w, usable.h, width, height, LARGEST_CHOSEN_SCALE);
    if (fitting.reduced) {
        std::fprintf(stderr,
                     "keldmark: scale %d (a %d x %d window) is larger than the desktop (%d x %d); "
                     "using scale %d, the largest that fits\n",
                     chosen_scale, width * chosen_scale, height * chosen_scale, usable.w, usable.h, fitting.scale);
    }
    return fitting.scale;
}

// Where the offscreen path is missing, the game is shown at its own size.
void show_at_own_size(const char* reason, int width, int height) {
    std::fprintf(stderr, "keldmark: %s; showing the game at its own size, %d x %d\n", reason, width, height);
    if (chosen_fullscreen) SDL_SetWindowFullscreen(main_window, 0);
    SDL_SetWindowSize(main_window, width, height);
    show_frame_unenlarged();
}

void start_enlarged_frame(int width, int height) {
    if (opened_scale == 1 && !chosen_fullscreen) return;  // the window of old: no copy
    int depth_bits = 16;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    char reason[256] = "";
    if (!start_scaled_frame(SDL_GL_GetProcAddress, width, height, depth_bits, reason, sizeof reason)) {
        show_at_own_size(reason, width, height);
        return;
    }
    int window_width = 0;
    int window_height = 0;
    SDL_GL_GetDrawableSize(main_window, &window_width, &window_height);
    show_frame_enlarged(window_width, window_height, opened_scale, chosen_fullscreen);
}

// With no picture at all the board is plain white: the player is told why
// in a box (the game plays on once it is closed, or ends at once when asked
// to quit meanwhile).
void tell_if_no_pictures() {
    if (pictures_at_start.wanted == 0 || pictures_at_start.loaded > 0) return;
    char folders[8192];
    describe_data_folders(folders, sizeof folders, "\n");
    char text[9000];
    std::snprintf(text, sizeof text,
                  "None of the game's %d pictures could be loaded, so the board will be plain white.\n\n"
                  "Looked for bmp_floor/, bmp_scr/, bmp_unit/ and bmp_land/ in these folders, in order:\n%s\n\n"
                  "The game plays on without them.",
                  pictures_at_start.wanted, folders);
    std::fprintf(stderr, "keldmark: no picture could be loaded; the board will be white\n");
    if (show_message_box(SDL_MESSAGEBOX_WARNING, no_pictures_caption, text, main_window) == BoxEnd::failed) {
        std::fprintf(stderr, "keldmark: could not show a message box about it: %s\n", SDL_GetError());
    }
}

}  // namespace

void choose_window_size(int scale, bool fullscreen) {
    chosen_scale = scale;
    chosen_fullscreen = fullscreen;
}

void report_failure(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    const char* detail = SDL_GetError();
    if (detail[0] != '\0') std::fprintf(stderr, "  (SDL: %s)\n", detail);
    std::fflush(stderr);
    const Uint32 icon = std::strcmp(caption, error_caption) == 0 ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    show_message_box(icon, caption, text, nullptr);
}

bool open_main_window(const char* title, int width, int height, int bits) {
    SDL_ClearError();
    // The window has no decorations, so on Wayland SDL need not load its
    // decoration library, which only complains at every start about plugins
    // it cannot find. The variable of the same name in the environment wins.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (started && shows_nothing_unasked(SDL_GetCurrentVideoDriver())) {
        SDL_SetError("no display to show the window on (only the '%s' video driver)", SDL_GetCurrentVideoDriver());
        started = false;
    }
    if (!started) {
        char reason[512];
        std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
        SDL_Quit();
        SDL_SetError("%s", reason);
        report_failure(error_caption, "Failed To Register The Window Class.");
        return false;
    }
    video_started = true;
    ask_for_pixel_format(bits);

    opened_scale = window_scale(width, height);
    int window_width = width * opened_scale;
    int window_height = height * opened_scale;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS;
    SDL_Rect desktop;
    if (chosen_fullscreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
        // The size of the desktop too, for a desktop without a window manager
        // to make it fullscreen.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_width = desktop.w;
        window_height = desktop.h;
    }
    main_window = SDL_CreateWindow(title, 0, 0, window_width, window_height, flags);
    if (main_window == nullptr) {
        return fail_opening(no_suitable_visual() ? "Can't Find A Suitable PixelFormat." : "Window Creation Error.");
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    help_offers_window_move = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 &&
                              !(driver != nullptr && std::strcmp(driver, "wayland") == 0);
    gl_context = SDL_GL_CreateContext(main_window);
    if (gl_context == nullptr) return fail_opening("Can't Create A GL Rendering Context.");
    if (SDL_GL_MakeCurrent(main_window, gl_context) != 0) return fail_opening("Can't Activate The GL Rendering Context.");

    SDL_ShowWindow(main_window);
    SDL_RaiseWindow(main_window);
    SDL_DisableScreenSaver();
    SDL_StopTextInput();  // key events are all the game reads
    crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (crosshair != nullptr) SDL_SetCursor(crosshair);

    start_enlarged_frame(width, height);
    set_viewport_projection(width, height);
    set_start_projection(width, height);
    // The game draws its own cursor square over the cell under the pointer.
    SDL_ShowCursor(SDL_DISABLE);
    if (!init_graphics()) return fail_opening("Initialization Failed.");
    tell_if_no_pictures();
    return true;
}

void close_main_window() {
    if (gl_context != nullptr) {
        stop_scaled_frame();
        show_frame_unenlarged();
        if (SDL_GL_MakeCurrent(main_window, nullptr) != 0) {
            report_failure(shutdown_caption, "Release Of DC And RC Failed.");
        }
        SDL_GL_DeleteContext(gl_context);
        gl_context = nullptr;
    }
    if (main_window != nullptr) {
        SDL_DestroyWindow(main_window);
        main_window = nullptr;
    }
    if (crosshair != nullptr) {
        SDL_FreeCursor(crosshair);
        crosshair = nullptr;
    }
    release_start_sound();
    if (video_started) {
        SDL_Quit();
        video_started = false;
    }
    release_world();
    if (path_grid) {
        path_grid->destroy();
        delete path_grid;
        path_grid = nullptr;
    }
}
