// Pictures in files, in the browser: a page has no folder to write a replay's screens
// into (and Debian's emscripten has no prebuilt libpng), so none is ever written.
#include "runtime/platform/platform_image_file.h"

bool platform_write_png(const char*, const uint32_t*, int, int, int) {
    return false;
}

bool platform_png_available() {
    return false;
}
