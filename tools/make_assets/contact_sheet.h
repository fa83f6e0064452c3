// One picture showing every asset, enlarged and labelled, for looking the
// art over: figures at 4x on a checkerboard (where they are transparent)
// and at 2x and 1x on the floor textures, the floors at 4x and tiled 2 x 2,
// the title over grass, and the sound's waveform.
#pragma once
#include <cstdint>
#include <vector>

#include "asset_set.h"

Picture make_contact_sheet(const std::vector<NamedPicture>& pictures, const std::vector<int16_t>& sound);
