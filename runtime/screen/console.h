// Console output on the destination page: printing, new lines and scrolling, clearing,
// colours and the print region. Statements return at once while an error is pending.
#pragma once

#include <cstdint>

#include "runtime/values/rt_string.h"

void print_text(rt_string* text, bool end_line);
void fit_on_line(rt_string* text);
void print_newline();
void put_cell(uint8_t character);
// `present` says which arguments were given, as these bits.
enum : uint32_t { clear_kind_given = 1, clear_fill_given = 2 };
enum : uint32_t { colour_foreground_given = 1, colour_background_given = 2 };
enum : int32_t { region_top_given = 1, region_bottom_given = 2 };  // 0: the whole page
void clear_screen(int32_t kind, uint32_t fill, uint32_t present);
void set_color(uint32_t foreground, uint32_t background, uint32_t border, uint32_t present);
void set_print_region(int32_t top, int32_t bottom, int32_t present);
// When set, print_text acts on control characters instead of showing their glyphs.
extern int32_t control_characters_enabled;
