// keldmark_bare_window: the floor under the game's memory. A window of the
// game's kind (borderless 640 x 480, the same GL context attributes and swap
// interval) that does nothing but what every game frame must do at least:
// clear, put one 640 x 480 RGBA overlay over the scene with glDrawPixels,
// and swap. scripts/bench.sh runs it beside the game under the same X server
// and compares their peak resident memory. Runs until it is closed or killed.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// As the game asks for its 16-bit window.
void ask_for_the_games_pixel_format() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

}  // namespace

int main(int, char**) {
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
    SDL_GL_SetSwapInterval(1);
    SDL_ShowCursor(SDL_DISABLE);

    // The overlay state of the game's transfer: blending, and the alpha test
    // that drops what nothing drew.
    glViewport(0, 0, WIDTH, HEIGHT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    std::vector<unsigned char> overlay(static_cast<size_t>(WIDTH) * HEIGHT * 4);

    bool done = false;
    unsigned frame = 0;
    while (!done) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) done = true;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Cleared whole every frame, as the game clears its overlay, with a
        // bar of ink so the transfer has something to draw.
        std::memset(overlay.data(), 0, overlay.size());
        for (int x = 0; x < WIDTH; ++x) {
            unsigned char* p = &overlay[(static_cast<size_t>(frame % HEIGHT) * WIDTH + x) * 4];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
        glRasterPos2i(-1, -1);
        glDrawPixels(WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, overlay.data());
        SDL_GL_SwapWindow(window);
        ++frame;
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
