// Pictures in files, on Windows: Debian has no libpng for mingw-w64, so a replay's screens
// are not written there (the replay itself plays).
#include "runtime/platform/platform_image_file.h"

bool platform_write_png(const char*, const uint32_t*, int, int, int) {
    return false;
}

bool platform_png_available() {
    return false;
}
