// Writes the program's icon: a few characters of the built-in 8x16 font in the text
// screen's colours, each font pixel a SCALE x SCALE block, as a PNG; or, for Windows, an
// .ico holding it at 32x32, 64x64 and 128x128 (PNG images with alpha, as Windows takes
// them since Vista).
// usage: make_icon OUT.png SCALE   (SCALE 2 gives 64x64)
//        make_icon OUT.ico
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/screen/fonts.h"
#include "runtime/screen/palette.h"

namespace {
// Two rows of two characters on blue: "SB" in yellow over a red heart and a white sun.
struct icon_cell {
    uint8_t code;
    int colour;  // text-screen colour 0-15
};
constexpr int cells_across = 2, cells_down = 2, cell_width = 8, cell_height = 16;
constexpr icon_cell cells[cells_down][cells_across] = {{{'S', 14}, {'B', 14}}, {{3, 12}, {15, 15}}};
constexpr int background_colour = 1;

uint32_t crc_table[256];
void make_crc_table() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}
uint32_t crc(const uint8_t* data, size_t n, uint32_t c = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// A zlib stream of stored (uncompressed) deflate blocks: no compression library needed.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

// The icon at `scale` as a PNG: RGB, or RGBA (opaque) when `alpha`.
std::vector<uint8_t> icon_png(int scale, bool alpha) {
    // Square: the two rows of 16 font pixels match the two columns of 8 drawn double wide.
    const int across = cells_across * cell_width * 2 * scale, down = cells_down * cell_height * scale;
    std::vector<uint8_t> raw;
    for (int y = 0; y < down; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < across; ++x) {
            const int fx = x / (2 * scale), fy = y / scale;
            const icon_cell& cell = cells[fy / cell_height][fx / cell_width];
            const uint8_t on =
                font_8x16[cell.code * 128 + (fy % cell_height) * font_row_stride + fx % cell_width];
            const uint32_t rgb = palette_256[on ? cell.colour : background_colour];
            raw.push_back(static_cast<uint8_t>(rgb >> 16));
            raw.push_back(static_cast<uint8_t>(rgb >> 8));
            raw.push_back(static_cast<uint8_t>(rgb));
            if (alpha) raw.push_back(0xFF);
        }
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(across));
    put32(header, static_cast<uint32_t>(down));
    header.insert(header.end(), {8, static_cast<uint8_t>(alpha ? 6 : 2), 0, 0, 0});  // 8-bit RGB or RGBA
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", {});
    return png;
}

void put16_le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32_le(std::vector<uint8_t>& out, uint32_t v) {
    put16_le(out, v & 0xFFFF);
    put16_le(out, v >> 16);
}

// An .ico file: its directory, then the images.
std::vector<uint8_t> icon_file() {
    const int scales[] = {1, 2, 4};
    std::vector<std::vector<uint8_t>> images;
    for (int scale : scales) images.push_back(icon_png(scale, true));
    std::vector<uint8_t> ico;
    put16_le(ico, 0);  // reserved
    put16_le(ico, 1);  // an icon
    put16_le(ico, static_cast<uint32_t>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int side = 32 * scales[i];
        ico.push_back(static_cast<uint8_t>(side));  // width and height (0 would be 256)
        ico.push_back(static_cast<uint8_t>(side));
        ico.push_back(0);  // no palette
        ico.push_back(0);
        put16_le(ico, 1);   // planes
        put16_le(ico, 32);  // bits per pixel
        put32_le(ico, static_cast<uint32_t>(images[i].size()));
        put32_le(ico, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}
}  // namespace

int main(int argc, char** argv) {
    const size_t name_length = argc >= 2 ? strlen(argv[1]) : 0;
    const bool ico = argc == 2 && name_length > 4 && strcmp(argv[1] + name_length - 4, ".ico") == 0;
    if (!ico && (argc != 3 || atoi(argv[2]) < 1 || atoi(argv[2]) > 8)) {
        fprintf(stderr, "usage: make_icon OUT.png SCALE | make_icon OUT.ico\n");
        return 2;
    }
    palettes_startup();
    fonts_startup();
    make_crc_table();
    const std::vector<uint8_t> data = ico ? icon_file() : icon_png(atoi(argv[2]), false);
    FILE* f = fopen(argv[1], "wb");
    if (f == nullptr || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
