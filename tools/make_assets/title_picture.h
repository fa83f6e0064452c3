// The title picture: the name KELDMARK in large gold lettering under a small
// shield with crossed swords, in the upper part of the picture. Everything
// else is the magenta key, which the overlay leaves transparent.
#pragma once
#include "picture.h"

constexpr int TITLE_SIZE = 256;

Picture draw_title();
