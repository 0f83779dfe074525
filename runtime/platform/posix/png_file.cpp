// PNG files through libpng: RGB, 8 bits, fastest compression (a replay writes one per
// screen, and a whole game's worth must take well under a second).
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "runtime/platform/platform_files.h"
#include "runtime/platform/platform_image_file.h"

namespace {
struct png_write_state {
    png_structp png;
    png_infop info;
};

// libpng reports a failure by a jump back to the setjmp below (the row buffer is made
// before it and freed on the way out of this frame either way).
bool write_rows(FILE* file, const uint32_t* pixels, int width, int height, int scale) {
    png_write_state s{png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr), nullptr};
    if (s.png == nullptr) return false;
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) {
        png_destroy_write_struct(&s.png, nullptr);
        return false;
    }
    const int out_width = width * scale, out_height = height * scale;
    std::vector<png_byte> row(static_cast<size_t>(out_width) * 3);
    if (setjmp(png_jmpbuf(s.png))) {
        png_destroy_write_struct(&s.png, &s.info);
        return false;
    }
    png_init_io(s.png, file);
    // Text screens are long runs of one colour: run-length matching without row filters
    // packs them small at a fraction of the default's time.
    png_set_compression_level(s.png, 1);
    png_set_compression_strategy(s.png, Z_RLE);
    png_set_filter(s.png, 0, PNG_FILTER_NONE);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(out_width), static_cast<png_uint_32>(out_height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    for (int y = 0; y < out_height; ++y) {
        const uint32_t* source = pixels + static_cast<size_t>(y / scale) * static_cast<size_t>(width);
        for (int x = 0; x < out_width; ++x) {
            const uint32_t p = source[x / scale];
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(p >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(s.png, row.data());
    }
    png_write_end(s.png, nullptr);
    png_destroy_write_struct(&s.png, &s.info);
    return true;
}
}  // namespace

bool platform_write_png(const char* path, const uint32_t* pixels, int width, int height, int scale) {
    if (width <= 0 || height <= 0 || scale <= 0) return false;
    // Never through a link planted at the name (a replay's screens folder may be shared).
    FILE* file = platform_create_file(path);
    if (file == nullptr) return false;
    const bool written = write_rows(file, pixels, width, height, scale);
    const bool closed = fclose(file) == 0;
    return written && closed;
}

bool platform_png_available() {
    return true;
}
