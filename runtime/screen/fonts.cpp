// Working glyph tables and per-font tables (see fonts.h).
#include "runtime/screen/fonts.h"

// Turns the packed one-bit glyph designs into tables with one byte per pixel and answers size and
// pixel queries by font number. The six built-in fonts draw on just two tables, since the 14-row
// and double-width ones are computed from them at lookup. fonts_startup must run first: until then
// the tables hold zeros, so glyphs are blank and cell sizes are 0.
uint8_t font_8x8[font_glyph_count * 64];
uint8_t font_8x16[font_glyph_count * 128];

namespace {
int32_t font_handle_storage[font_table_initial_entries];
int32_t font_height_storage[font_table_initial_entries];
int32_t font_width_storage[font_table_initial_entries];
int32_t font_options_storage[font_table_initial_entries];
}  // namespace

int32_t font_table_entries = font_table_initial_entries;
int32_t* font_handle_table = font_handle_storage;
int32_t* font_height_table = font_height_storage;
int32_t* font_width_table = font_width_storage;
int32_t* font_options_table = font_options_storage;

namespace {
void expand_glyphs(const uint8_t* packed, int rows, uint8_t* out) {
    for (int i = 0; i < font_glyph_count * rows; ++i) {
        // The top bit is the leftmost pixel: a packed row of 0x81 gives 255 in columns 0 and 7 and
        // 0 between.
        for (int x = 0; x < 8; ++x) out[i * 8 + x] = (packed[i] & (0x80 >> x)) ? 255 : 0;
    }
}
}  // namespace

void fonts_startup() {
    expand_glyphs(font_8x8_packed, 8, font_8x8);
    expand_glyphs(font_8x16_packed, 16, font_8x16);
    struct builtin {
        int32_t number, width, height;
    };
    static const builtin builtins[] = {{8, 8, 8},  {14, 8, 14},  {16, 8, 16},
                                       {9, 16, 8}, {15, 16, 14}, {17, 16, 16}};
    for (const builtin& b : builtins) {
        font_handle_table[b.number] = 0;
        font_width_table[b.number] = b.width;
        font_height_table[b.number] = b.height;
        font_options_table[b.number] = font_option_monospaced;
    }
}

bool font_is_builtin(int32_t font) {
    return font == 8 || font == 9 || font == 14 || font == 15 || font == 16 || font == 17;
}

bool font_is_doubled(int32_t font) {
    return font == 9 || font == 15 || font == 17;
}

const uint8_t* font_glyph(int32_t font, uint8_t code) {
    switch (font) {
        case 8:
        case 9:
            return font_8x8 + code * 64;
        case 14:
        case 15:
            // Skipping one row starts the 14-row glyph below the top row of the 16-row design.
            return font_8x16 + code * 128 + font_row_stride;  // rows 1-14 of the 16-row design
        case 16:
        case 17:
            return font_8x16 + code * 128;
        default:
            return nullptr;
    }
}

uint8_t font_cell_pixel(int32_t font, uint8_t code, int32_t x, int32_t y) {
    const uint8_t* glyph = font_glyph(font, code);
    if (!glyph || x < 0 || y < 0 || x >= font_cell_width(font) || y >= font_cell_height(font)) return 0;
    // Double-width fonts show each stored column twice, so x 6 and 7 both read column 3.
    const int32_t column = font_is_doubled(font) ? x / 2 : x;
    return glyph[y * font_row_stride + column];
}

int32_t font_cell_width(int32_t font) {
    // A number outside the table gives 0, which callers must test before dividing by it.
    return (font >= 0 && font < font_table_entries) ? font_width_table[font] : 0;
}

int32_t font_cell_height(int32_t font) {
    return (font >= 0 && font < font_table_entries) ? font_height_table[font] : 0;
}
