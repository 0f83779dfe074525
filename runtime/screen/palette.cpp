// The built-in palettes (see palette.h). Everything regular is computed here at compile
// time from the VGA 6-bit levels; only the grey ramp's levels and the wheel level sets
// are listed, because the VGA default table defines them that way.
#include "runtime/screen/palette.h"

namespace {

constexpr uint32_t rgb6(uint32_t r, uint32_t g, uint32_t b) {
    return (vga_level_to_8bit(r) << 16) | (vga_level_to_8bit(g) << 8) | vga_level_to_8bit(b);
}

struct palette_256_data {
    uint32_t entries[256];
};

// One hue wheel of 24 colours from 5 levels (lowest .. highest): starting at blue, one
// component moves one level per entry: red up, blue down, green up, red down, blue up,
// green down (stopping one short of blue again).
constexpr void fill_wheel(uint32_t* out, const uint32_t (&level)[5]) {
    int r = 0, g = 0, b = 4, n = 0;
    out[n++] = rgb6(level[r], level[g], level[b]);
    int* moves[6] = {&r, &b, &g, &r, &b, &g};
    const int step[6] = {1, -1, 1, -1, 1, -1};
    for (int m = 0; m < 6; ++m) {
        for (int k = 0; k < 4 && n < 24; ++k) {
            *moves[m] += step[m];
            out[n++] = rgb6(level[r], level[g], level[b]);
        }
    }
}

constexpr palette_256_data make_palette_256() {
    palette_256_data p{};
    // 16 text colours: bit 2 red, bit 1 green, bit 0 blue at level 42, bit 3 adds 21;
    // colour 6 takes green at 21 (brown instead of dark yellow).
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t hi = (i & 8) ? 21 : 0;
        const uint32_t r = ((i & 4) ? 42 : 0) + hi;
        uint32_t g = ((i & 2) ? 42 : 0) + hi;
        const uint32_t b = ((i & 1) ? 42 : 0) + hi;
        if (i == 6) g = 21;
        p.entries[i] = rgb6(r, g, b);
    }
    constexpr uint32_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p.entries[16 + i] = rgb6(grey[i], grey[i], grey[i]);
    constexpr uint32_t wheels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // full intensity
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // lower
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},  // lowest
    };
    for (int w = 0; w < 9; ++w) fill_wheel(p.entries + 32 + w * 24, wheels[w]);
    // 248-255 stay black
    return p;
}

struct palette_64_data {
    uint32_t entries[64];
};

// EGA: red from bits 2 (0xAA) and 5 (0x55), green from 1 and 4, blue from 0 and 3.
constexpr palette_64_data make_palette_64() {
    palette_64_data p{};
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t r = ((i & 4) ? 0xAA : 0) + ((i & 32) ? 0x55 : 0);
        const uint32_t g = ((i & 2) ? 0xAA : 0) + ((i & 16) ? 0x55 : 0);
        const uint32_t b = ((i & 1) ? 0xAA : 0) + ((i & 8) ? 0x55 : 0);
        p.entries[i] = (r << 16) | (g << 8) | b;
    }
    return p;
}

constexpr palette_256_data stored_256 = make_palette_256();
constexpr palette_64_data stored_64 = make_palette_64();

}  // namespace

const uint32_t* const palette_256_stored = stored_256.entries;
const uint32_t* const palette_64_stored = stored_64.entries;

uint32_t palette_256[256];
uint32_t palette_64[64];

void palettes_startup() {
    for (int i = 0; i < 256; ++i) palette_256[i] = palette_256_stored[i] | 0xFF000000u;
    for (int i = 0; i < 64; ++i) palette_64[i] = palette_64_stored[i] | 0xFF000000u;
}
