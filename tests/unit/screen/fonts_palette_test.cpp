// Built-in glyph tables, per-font tables and palettes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/screen/fonts.h"
#include "runtime/screen/palette.h"

namespace {

// Checks the expanded glyph tables against their packed bitmaps, the per-font size tables, and the
// palettes against listed colours and the rules they follow. Fonts and palettes are started again
// before each test, so no test depends on another having run. Two helpers turn a glyph's expanded
// pixels back into one byte per row, which lets the expected shapes be written as short byte
// lists.
class fonts_test : public ::testing::Test {
   protected:
    void SetUp() override {
        fonts_startup();
        palettes_startup();
    }
};

const int32_t builtin_fonts[] = {8, 9, 14, 15, 16, 17};

// Row y of a glyph as a bit pattern (bit 7 = leftmost of the 8 source columns).
uint8_t glyph_row_bits(int32_t font, uint8_t code, int y) {
    // The pointer leads to pixels of one byte each, with font_row_stride bytes from one row to the
    // next. Eight columns are read even for a doubled font, since doubling happens when a cell is
    // drawn and not in the stored glyph.
    const uint8_t* g = font_glyph(font, code);
    uint8_t bits = 0;
    for (int x = 0; x < 8; ++x)
        if (g[y * font_row_stride + x]) bits |= static_cast<uint8_t>(0x80 >> x);
    return bits;
}

// Returns as many bytes as the font's cell has rows, so comparing with a list checks the height
// too.
std::vector<uint8_t> glyph_rows(int32_t font, uint8_t code) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < font_cell_height(font); ++y) rows.push_back(glyph_row_bits(font, code, y));
    return rows;
}

// A glyph takes 16 * 8 = 128 expanded bytes in the large font and 8 * 8 = 64 in the small one. The
// highest bit is the leftmost pixel: a packed 0x30 becomes 255 in columns 2 and 3 and 0 elsewhere.
TEST_F(fonts_test, expanded_pixels_are_the_packed_bits_as_0_or_255) {
    for (int code = 0; code < 256; ++code) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool set = font_8x16_packed[code * 16 + y] & (0x80 >> x);
                ASSERT_EQ(font_8x16[code * 128 + y * 8 + x], set ? 255 : 0) << code << " " << x << "," << y;
                if (y < 8) {
                    const bool small = font_8x8_packed[code * 8 + y] & (0x80 >> x);
                    ASSERT_EQ(font_8x8[code * 64 + y * 8 + x], small ? 255 : 0) << code;
                }
            }
        }
    }
}

TEST_F(fonts_test, letter_a_identifies_the_rom_designs) {
    EXPECT_EQ(glyph_rows(8, 'A'), (std::vector<uint8_t>{0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}));
    EXPECT_EQ(glyph_rows(16, 'A'), (std::vector<uint8_t>{0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6,
                                                         0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(fonts_test, glyph_1_is_the_smiling_face) {
    const std::vector<uint8_t> rows = glyph_rows(16, 1);
    EXPECT_EQ(rows, (std::vector<uint8_t>{0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81,
                                          0x7E, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(glyph_rows(8, 1), (std::vector<uint8_t>{0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}));
}

// 0x18 sets columns 3 and 4. With no empty row, strokes in cells above one another join into one
// line.
TEST_F(fonts_test, glyph_179_is_a_single_vertical_line_in_every_row) {
    for (int32_t font : {8, 16}) {
        for (uint8_t bits : glyph_rows(font, 179)) EXPECT_EQ(bits, 0x18) << "font " << font;
    }
}

TEST_F(fonts_test, glyph_219_fills_and_0_32_255_are_empty_in_every_builtin_font) {
    for (int32_t font : builtin_fonts) {
        for (int y = 0; y < font_cell_height(font); ++y) {
            for (int x = 0; x < font_cell_width(font); ++x) {
                // Read through font_cell_pixel rather than the glyph pointer, so the doubled fonts
                // are checked over all 16 columns of their cells.
                EXPECT_EQ(font_cell_pixel(font, 219, x, y), 255) << font;
                for (int code : {0, 32, 255})
                    EXPECT_EQ(font_cell_pixel(font, code, x, y), 0) << font << " " << code;
            }
        }
    }
}

// The 14-row font has no glyph data of its own: its pointer is the 16-row glyph moved on by 8
// bytes, which is one row. Row y of the short cell is thus row y + 1 of the tall one, and font 15
// shares the same pointer.
TEST_F(fonts_test, fourteen_row_font_shows_rows_1_to_14_of_the_16_row_design) {
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(font_glyph(14, code), font_8x16 + code * 128 + 8);
        EXPECT_EQ(font_glyph(15, code), font_glyph(14, code));
        for (int y = 0; y < 14; ++y) ASSERT_EQ(glyph_row_bits(14, code, y), glyph_row_bits(16, code, y + 1));
    }
    // Vertical box strokes reach rows 0 and 15 in the 16-row design; the 14-row cell has
    // neither, so the lines do not quite join between rows.
    EXPECT_EQ(glyph_row_bits(16, 179, 0), 0x18);
    EXPECT_EQ(glyph_row_bits(16, 179, 15), 0x18);
    EXPECT_EQ(font_cell_height(14), 14);
}

// Column x of the single font must appear at 2x and 2x + 1 of the doubled one, so source column 3
// fills columns 6 and 7. The height does not change.
TEST_F(fonts_test, doubled_fonts_draw_each_source_column_twice) {
    const int32_t pairs[][2] = {{8, 9}, {14, 15}, {16, 17}};
    for (const auto& pair : pairs) {
        const int32_t single = pair[0], doubled = pair[1];
        EXPECT_FALSE(font_is_doubled(single));
        EXPECT_TRUE(font_is_doubled(doubled));
        EXPECT_EQ(font_cell_width(doubled), 2 * font_cell_width(single));
        EXPECT_EQ(font_cell_height(doubled), font_cell_height(single));
        for (int code = 0; code < 256; ++code) {
            for (int y = 0; y < font_cell_height(single); ++y) {
                for (int x = 0; x < 8; ++x) {
                    const uint8_t p = font_cell_pixel(single, code, x, y);
                    ASSERT_EQ(font_cell_pixel(doubled, code, 2 * x, y), p) << doubled << " " << code;
                    ASSERT_EQ(font_cell_pixel(doubled, code, 2 * x + 1, y), p) << doubled << " " << code;
                }
            }
        }
    }
}

// Walks all 49 slots, not just the built-in ones, so a size or option written to a wrong slot is
// caught. Slots without a built-in font hold zeros and give a null glyph pointer.
TEST_F(fonts_test, per_font_tables_hold_the_builtin_sizes_and_monospaced_option) {
    struct expected_font {
        int32_t number, width, height;
    };
    const expected_font table[] = {{8, 8, 8},    {9, 16, 8},  {14, 8, 14},
                                   {15, 16, 14}, {16, 8, 16}, {17, 16, 16}};
    EXPECT_EQ(font_table_entries, 49);
    for (int32_t f = 0; f < font_table_entries; ++f) {
        bool builtin = false;
        for (const expected_font& e : table) {
            if (e.number != f) continue;
            builtin = true;
            EXPECT_EQ(font_width_table[f], e.width) << f;
            EXPECT_EQ(font_height_table[f], e.height) << f;
            EXPECT_EQ(font_options_table[f], 16) << f;
        }
        EXPECT_EQ(font_is_builtin(f), builtin) << f;
        // Built-in fonts have no handle either, so a zero here does not mean that the slot is
        // empty.
        EXPECT_EQ(font_handle_table[f], 0) << f;
        if (!builtin) {
            EXPECT_EQ(font_width_table[f], 0) << f;
            EXPECT_EQ(font_height_table[f], 0) << f;
            EXPECT_EQ(font_options_table[f], 0) << f;
            EXPECT_EQ(font_glyph(f, 65), nullptr) << f;
        }
    }
    // Font numbers just outside 0 to 48 give size 0 instead of reading past the tables.
    EXPECT_EQ(font_cell_width(-1), 0);
    EXPECT_EQ(font_cell_height(49), 0);
}

// Level 16 gives 64.76 and so 65 (0x41), and level 31 gives 125.48 and so 125 (0x7D). Cutting off
// the fraction would make the first one 64.
TEST_F(fonts_test, six_bit_levels_round_to_nearest_8_bit_value) {
    for (uint32_t v = 0; v < 64; ++v)
        EXPECT_EQ(vga_level_to_8bit(v), static_cast<uint32_t>(std::lround(v * 255.0 / 63.0))) << v;
}

TEST_F(fonts_test, text_colours_are_the_sixteen_classic_colours) {
    const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        // The stored palette keeps plain RGB with a zero top byte; palette_256 holds the same
        // colours with the top byte set to 0xFF.
        EXPECT_EQ(palette_256_stored[i], expected[i]) << i;
        EXPECT_EQ(palette_256[i], 0xFF000000u | expected[i]) << i;
    }
}

TEST_F(fonts_test, grey_ramp_matches_its_listed_bytes) {
    const uint32_t grey[16] = {0x00, 0x14, 0x20, 0x2D, 0x39, 0x45, 0x51, 0x61,
                               0x71, 0x82, 0x92, 0xA2, 0xB6, 0xCA, 0xE3, 0xFF};
    // Multiplying by 0x010101 copies the level into red, green and blue, so 0x14 becomes 0x141414.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(palette_256[16 + i], 0xFF000000u | grey[i] * 0x010101u) << i;
}

TEST_F(fonts_test, first_hue_wheel_is_the_listed_sequence) {
    const uint32_t wheel[24] = {0x0000FF, 0x4100FF, 0x7D00FF, 0xBE00FF, 0xFF00FF, 0xFF00BE,
                                0xFF007D, 0xFF0041, 0xFF0000, 0xFF4100, 0xFF7D00, 0xFFBE00,
                                0xFFFF00, 0xBEFF00, 0x7DFF00, 0x41FF00, 0x00FF00, 0x00FF41,
                                0x00FF7D, 0x00FFBE, 0x00FFFF, 0x00BEFF, 0x007DFF, 0x0041FF};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(palette_256[32 + i], 0xFF000000u | wheel[i]) << 32 + i;
}

TEST_F(fonts_test, every_wheel_starts_at_blue_and_moves_one_component_one_level_per_entry) {
    // Levels (6-bit) of the nine wheels in table order.
    const uint32_t levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                   {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                   {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Wheel w starts at entry 32 + 24 * w, so the nine wheels fill entries 32 to 247.
    for (int w = 0; w < 9; ++w) {
        const uint32_t lo = vga_level_to_8bit(levels[w][0]), hi = vga_level_to_8bit(levels[w][4]);
        const uint32_t* entries = palette_256_stored + 32 + w * 24;
        // A wheel's blue has its lowest level in red and green and its highest in blue. For wheel
        // 1 these are levels 31 and 63, which gives 0x7D7DFF.
        EXPECT_EQ(entries[0], (lo << 16) | (lo << 8) | hi) << "wheel " << w;
        for (int i = 0; i < 24; ++i) {
            // The index wraps round, so the last entry is compared with the first and the wheel
            // has to close: 0x0041FF is one step from 0x0000FF.
            const uint32_t a = entries[i], b = entries[(i + 1) % 24];
            int components_changed = 0;
            for (int shift : {0, 8, 16}) {
                const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
                if (ca == cb) continue;
                ++components_changed;
                // neighbours on the level scale
                int la = -1, lb = -1;
                // Turns both bytes back into positions on the wheel's five-level scale, because
                // one step is a different byte distance in each wheel.
                for (int l = 0; l < 5; ++l) {
                    if (vga_level_to_8bit(levels[w][l]) == ca) la = l;
                    if (vga_level_to_8bit(levels[w][l]) == cb) lb = l;
                }
                EXPECT_EQ(std::abs(la - lb), 1) << "wheel " << w << " entry " << i;
            }
            EXPECT_EQ(components_changed, 1) << "wheel " << w << " entry " << i;
        }
    }
    // lower-intensity wheels start from their own blue: level 28 is 0x71, level 16 is 0x41
    EXPECT_EQ(palette_256_stored[104], 0x000071u);
    // Entries 104, 176 and 56 are the starts of wheels 3, 6 and 1: 32 + 72, 32 + 144 and 32 + 24.
    EXPECT_EQ(palette_256_stored[176], 0x000041u);
    EXPECT_EQ(palette_256_stored[56], 0x7D7DFFu);
}

// The wheels end at entry 247, which leaves these eight. In the stored palette the top byte must
// be zero instead.
TEST_F(fonts_test, last_eight_entries_are_opaque_black_and_every_entry_is_opaque) {
    for (int i = 248; i < 256; ++i) EXPECT_EQ(palette_256[i], 0xFF000000u) << i;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette_256[i] >> 24, 0xFFu) << i;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(palette_64[i] >> 24, 0xFFu) << i;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(palette_256_stored[i] >> 24, 0u) << i;
}

// Bits 0, 1 and 2 add 0xAA to blue, green and red, and bits 3, 4 and 5 add 0x55 to the same three.
// Entry 20 has bits 2 and 4 set, giving red 0xAA and green 0x55; entry 38 has bits 1, 2 and 5,
// giving red 0xFF and green 0xAA.
TEST_F(fonts_test, ega_palette_takes_each_component_from_two_bits) {
    const uint32_t cases[][2] = {{0, 0x000000}, {7, 0xAAAAAA}, {56, 0x555555}, {63, 0xFFFFFF},
                                 {1, 0x0000AA}, {8, 0x000055}, {20, 0xAA5500}, {38, 0xFFAA00}};
    for (const auto& c : cases) EXPECT_EQ(palette_64[c[0]], 0xFF000000u | c[1]) << c[0];
}

}  // namespace
