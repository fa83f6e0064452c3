/*
 * Copies the whole overlay into the GL framebuffer in one transfer.
 */
#include "overlay/gl_overlay_transfer.h"

#include <GL/gl.h>

#include "world/world.h"

void transfer_overlay() {
    glDrawPixels(screen_width, screen_height, GL_RGBA, GL_UNSIGNED_BYTE, overlay);
}
