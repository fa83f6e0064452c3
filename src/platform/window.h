// The game window and its OpenGL context.
#pragma once

bool open_main_window(const char* title, int width, int height, int bits);
void close_main_window();
void set_viewport_projection(int width, int height);
void set_start_projection(int width, int height);
