/*
 * Sets a 45-degree perspective with near plane 0.1 and far plane 100, sized to the window or to a
 * fixed 4:3 start, and leaves the model-view matrix current and reset.
 */
#include "render/projection.h"

#include <GL/gl.h>
#include <GL/glu.h>

void set_viewport_projection(int width, int height) {
    // A zero height would make the aspect divide by zero.
    if (height == 0) height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<float>(width) / static_cast<float>(height), static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Used once, before the first size event: the aspect of a 640 x 480 window.
void set_start_projection(int, int) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(4.0f / 3.0f), static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
