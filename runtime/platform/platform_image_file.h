// Pictures written to files (a replay's screens). Implemented with libpng in
// png_file.cpp; in the browser (web_image_file.cpp) nothing is written.
#pragma once

#include <cstdint>

// Writes `pixels` (width x height, 0xAARRGGBB, rows from the top) as an 8-bit RGB PNG at
// `path`, each pixel as a `scale` x `scale` block. False when the file cannot be written,
// or when anything is at `path` already (made as platform_create_file makes it).
bool platform_write_png(const char* path, const uint32_t* pixels, int width, int height, int scale);

// Whether this system writes pictures at all (false where no PNG library is built in:
// the browser, Windows); where it does not, a replay's screens are kept as text only.
bool platform_png_available();
