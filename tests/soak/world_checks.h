// What must hold after every frame, whatever the player did: units on the
// map, hit points and gold that make sense, indexes inside their tables,
// counts inside their pools, and no NaN in the view.
#pragma once
#include <string>

// An empty text when all holds; otherwise what is wrong, one fault per line.
std::string world_faults();
