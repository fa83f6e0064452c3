/*
 * Draws the game into an offscreen framebuffer of fixed size and copies it, scaled, into the
 * window. start_scaled_frame finds the framebuffer and blit entry points, attaches a colour and a
 * depth renderbuffer, and leaves the framebuffer bound so later drawing lands there. Each frame,
 * show_scaled_frame blits it to the window and binds it again. The handles and sizes are
 * file-scope state; stop_scaled_frame releases them, and drawing then goes to the window.
 */
#include "render/gl_scaled_frame.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

namespace {

// The entry points of framebuffer objects and blits: ARB (or GL 3.0) names
// where there, else the EXT ones; the tokens are the same.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSEXTPROC gen_framebuffers;
    PFNGLDELETEFRAMEBUFFERSEXTPROC delete_framebuffers;
    PFNGLBINDFRAMEBUFFEREXTPROC bind_framebuffer;
    PFNGLGENRENDERBUFFERSEXTPROC gen_renderbuffers;
    PFNGLDELETERENDERBUFFERSEXTPROC delete_renderbuffers;
    PFNGLBINDRENDERBUFFEREXTPROC bind_renderbuffer;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbuffer_storage;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebuffer_renderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check_framebuffer_status;
    PFNGLBLITFRAMEBUFFEREXTPROC blit_framebuffer;
};

FramebufferCalls calls;
GLuint framebuffer = 0;
GLuint renderbuffers[2] = {0, 0};  // colour, depth
int frame_width = 0;
int frame_height = 0;

// Matches the name as a whole word of the space-separated extension string: a hit must start the
// string or follow a space, and end at a space or the string's end. A name that only begins a
// longer one is passed over, and the search resumes one character later.
bool has_extension(const char* name) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (all == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(all, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool starts = at == all || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// Looks up the name with the suffix appended, such as glBindFramebufferEXT, and stores the result
// even when it is null.
template <typename Call>
bool load(GlEntryLookup lookup, Call& call, const char* name, const char* suffix) {
    char full[64];
    std::snprintf(full, sizeof full, "%s%s", name, suffix);
    call = reinterpret_cast<Call>(lookup(full));
    return call != nullptr;
}

// Stops at the first call not found, so the members loaded before it keep their values until
// another suffix overwrites them.
bool load_calls(GlEntryLookup lookup, const char* suffix) {
    return load(lookup, calls.gen_framebuffers, "glGenFramebuffers", suffix) &&
           load(lookup, calls.delete_framebuffers, "glDeleteFramebuffers", suffix) &&
           load(lookup, calls.bind_framebuffer, "glBindFramebuffer", suffix) &&
           load(lookup, calls.gen_renderbuffers, "glGenRenderbuffers", suffix) &&
           load(lookup, calls.delete_renderbuffers, "glDeleteRenderbuffers", suffix) &&
           load(lookup, calls.bind_renderbuffer, "glBindRenderbuffer", suffix) &&
           load(lookup, calls.renderbuffer_storage, "glRenderbufferStorage", suffix) &&
           load(lookup, calls.framebuffer_renderbuffer, "glFramebufferRenderbuffer", suffix) &&
           load(lookup, calls.check_framebuffer_status, "glCheckFramebufferStatus", suffix) &&
           load(lookup, calls.blit_framebuffer, "glBlitFramebuffer", suffix);
}

// The EXT path also needs the blit extension, because show_scaled_frame relies on
// glBlitFramebuffer.
bool find_calls(GlEntryLookup lookup) {
    if (has_extension("GL_ARB_framebuffer_object") && load_calls(lookup, "")) return true;
    return has_extension("GL_EXT_framebuffer_object") && has_extension("GL_EXT_framebuffer_blit") &&
           load_calls(lookup, "EXT");
}

void say(char* reason, int reason_size, const char* text) { std::snprintf(reason, size_t(reason_size), "%s", text); }

}  // namespace

bool start_scaled_frame(GlEntryLookup lookup, int width, int height, int depth_bits, char* reason,
                        int reason_size) {
    // If the frame is already started, this returns at once and the size given now is not applied.
    if (framebuffer != 0) return true;
    if (!find_calls(lookup)) {
        say(reason, reason_size, "the OpenGL driver has no framebuffer objects");
        return false;
    }
    calls.gen_framebuffers(1, &framebuffer);
    calls.gen_renderbuffers(2, renderbuffers);
    calls.bind_renderbuffer(GL_RENDERBUFFER_EXT, renderbuffers[0]);
    calls.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    calls.bind_renderbuffer(GL_RENDERBUFFER_EXT, renderbuffers[1]);
    calls.renderbuffer_storage(GL_RENDERBUFFER_EXT, depth_bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                               width, height);
    calls.bind_renderbuffer(GL_RENDERBUFFER_EXT, 0);
    calls.bind_framebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    calls.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, renderbuffers[0]);
    calls.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffers[1]);
    // An incomplete frame is torn down, which also rebinds the window for drawing.
    if (calls.check_framebuffer_status(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        stop_scaled_frame();
        say(reason, reason_size, "the OpenGL driver refused the offscreen frame");
        return false;
    }
    frame_width = width;
    frame_height = height;
    return true;
}

void stop_scaled_frame() {
    if (framebuffer == 0) return;
    // Rebinds the window before deleting, so drawing continues there; the names are zeroed so that
    // start_scaled_frame can build the frame again.
    calls.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
    calls.delete_framebuffers(1, &framebuffer);
    calls.delete_renderbuffers(2, renderbuffers);
    framebuffer = 0;
    renderbuffers[0] = renderbuffers[1] = 0;
}

bool scaled_frame_in_use() { return framebuffer != 0; }

void show_scaled_frame(const FramePlacement& placement) {
    if (framebuffer == 0) return;
    calls.bind_framebuffer(GL_READ_FRAMEBUFFER_EXT, framebuffer);
    calls.bind_framebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    // Example: a 640 x 480 frame at scale 2 in a 1300 x 1000 window, with top 20, shows 1280 x 960
    // and starts at bottom 1000 - 20 - 960 = 20.
    const int shown_width = frame_width * placement.scale;
    const int shown_height = frame_height * placement.scale;
    // GL counts rows from the bottom.
    const int bottom = placement.window_height - placement.top - shown_height;
    // The window is cleared to black only when the copy leaves part of it uncovered; the game's
    // own clear colour is read first and put back afterwards.
    if (placement.left > 0 || placement.top > 0 || shown_width < placement.window_width ||
        shown_height < placement.window_height) {
        GLfloat game_clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, game_clear);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(game_clear[0], game_clear[1], game_clear[2], game_clear[3]);
    }
    calls.blit_framebuffer(0, 0, frame_width, frame_height, placement.left, bottom, placement.left + shown_width,
                           bottom + shown_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binding both the read and draw targets back to the offscreen frame makes the next frame draw
    // there.
    calls.bind_framebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
}
