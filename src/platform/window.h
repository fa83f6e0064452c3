// The game window and its OpenGL context.
#pragma once

#include "render/projection.h"  // set_viewport_projection, set_start_projection

bool open_main_window(const char* title, int width, int height, int bits);
void close_main_window();
