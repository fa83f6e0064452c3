// Puts the overlay over the scene: one pixel transfer of the whole window at
// the default raster position, so overlay row 0 is the window's bottom row.
// Expects blending on and texturing off; the alpha test drops the pixels
// nothing drew.
#pragma once

void transfer_overlay();
