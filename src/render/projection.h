// The projection of the window: the one set at start-up and the one set on
// every change of the window's size.
#pragma once

// Viewport (0, 0, width, height) and a 45-degree perspective of aspect
// width / height (a height of 0 counts as 1), near 0.1, far 100; leaves the
// model-view matrix current and at identity.
void set_viewport_projection(int width, int height);
// The same perspective with the aspect of a 640 x 480 window and no viewport
// call; the size arguments are not used.
void set_start_projection(int width, int height);
