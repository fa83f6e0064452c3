// keldmark_bare_window: the floor under the game. A window of the game's
// kind (borderless 640 x 480, the same GL context attributes) paced by the
// game's own pacer at 60 frames a second, that does nothing but what every
// game frame must do at least: clear, put one 640 x 480 RGBA overlay over
// the scene with glDrawPixels, and swap. With --terrain it also draws the
// terrain of a new game's start view with the game's own code, between the
// clear and the overlay. scripts/bench.sh runs it beside the game under the
// same X server: the plain window is the floor under the game's memory, the
// one with terrain the floor under its processor time. Runs until it is
// closed or killed.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/graphics_init.h"
#include "overlay/gl_overlay_transfer.h"
#include "overlay/overlay.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/sdl/frame_pacing.h"
#include "render/frame_steps.h"
#include "render/projection.h"
#include "world/world.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int FPS = 60;
// The seed of the new game whose start view the terrain shows.
constexpr int64_t GAME_SEED = 1700000000;

// As the game asks for its 16-bit window.
void ask_for_the_games_pixel_format() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// The overlay state of the game's transfer: blending, and the alpha test
// that drops what nothing drew.
void set_overlay_state() {
    glViewport(0, 0, WIDTH, HEIGHT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
}

// The game's start-up (pictures, world, first game) for a seeded game, in
// the window's projection.
bool start_terrain() {
    reset_scripted_platform();
    scripted_platform.calendar_time = GAME_SEED;
    set_viewport_projection(WIDTH, HEIGHT);
    return init_graphics();
}

// One frame: the clear, the terrain when asked, and the overlay (cleared
// whole as the game clears it, with a bar of ink so the transfer has
// something to draw).
void draw_frame(bool terrain, std::vector<unsigned char>& own_overlay, unsigned frame) {
    const int ink_row = static_cast<int>(frame % HEIGHT);
    if (!terrain) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::memset(own_overlay.data(), 0, own_overlay.size());
        std::memset(&own_overlay[static_cast<size_t>(ink_row) * WIDTH * 4], 255, WIDTH * 4);
        glRasterPos2i(-1, -1);
        glDrawPixels(WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, own_overlay.data());
        return;
    }
    clear_frame();
    apply_camera();
    draw_terrain();
    draw_line(0, ink_row, WIDTH - 1, ink_row, 255, 255, 255);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    transfer_overlay();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

}  // namespace

int main(int argc, char** argv) {
    const bool terrain = argc == 2 && std::strcmp(argv[1], "--terrain") == 0;
    if (argc > 2 || (argc == 2 && !terrain)) {
        std::fprintf(stderr, "usage: keldmark_bare_window [--terrain]\n");
        return 2;
    }
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "keldmark_bare_window: %s\n", SDL_GetError());
        return 1;
    }
    ask_for_the_games_pixel_format();
    SDL_Window* window = SDL_CreateWindow("KELDMARK floor", 0, 0, WIDTH, HEIGHT,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "keldmark_bare_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // The pacer keeps the rate, as in the game on a display of another rate.
    SDL_GL_SetSwapInterval(0);
    SDL_ShowCursor(SDL_DISABLE);
    set_overlay_state();
    if (terrain && !start_terrain()) {
        std::fprintf(stderr, "keldmark_bare_window: the game's start-up failed\n");
        return 1;
    }
    std::vector<unsigned char> own_overlay(terrain ? 0 : static_cast<size_t>(WIDTH) * HEIGHT * 4);

    FramePacing pacing;
    start_frame_pacing(pacing, FPS, false, steady_pacer_clock.now_ns());
    bool done = false;
    for (unsigned frame = 0; !done; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) done = true;
        draw_frame(terrain, own_overlay, frame);
        wait_for_frame_deadline(pacing, steady_pacer_clock);
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
