// An offscreen OpenGL context on Mesa's software renderer, the size of the
// game window, with the projection the platform sets; no display needed.
#pragma once
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "world/world.h"

class OffscreenGl {
public:
    OffscreenGl() : buffer_(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        ok_ = context_ != nullptr &&
              OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, SCREEN_WIDTH, SCREEN_HEIGHT);
        if (ok_) set_window_projection();
    }
    ~OffscreenGl() {
        if (context_) OSMesaDestroyContext(context_);
    }
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    bool ok() const { return ok_; }

    // As the window does for a 640 x 480 client area.
    static void set_window_projection() {
        glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<float>(SCREEN_WIDTH) / static_cast<float>(SCREEN_HEIGHT), 0.1f, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

private:
    OSMesaContext context_ = nullptr;
    std::vector<uint8_t> buffer_;
    bool ok_ = false;
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// The window as the player sees it, row 0 at the bottom.
class WindowPixels {
public:
    WindowPixels() : rgba_(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT * 4) {
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
    }
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgba_[(static_cast<size_t>(y) * SCREEN_WIDTH + x) * 4];
        return {p[0], p[1], p[2]};
    }
    int count(Rgb colour) const {
        int n = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) n += at(x, y) == colour;
        return n;
    }

private:
    std::vector<uint8_t> rgba_;
};
