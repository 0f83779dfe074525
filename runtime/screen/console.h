// Console output on the destination page: printing, new lines and scrolling, clearing,
// colours and the print region. Statements return at once while an error is pending.
#pragma once

#include <cstdint>

#include "runtime/values/rt_string.h"

void print_text(rt_string* text, bool end_line);
void fit_on_line(rt_string* text);
void print_newline();
void put_cell(uint8_t character);
void clear_screen(int32_t kind, uint32_t fill, uint32_t present);
void set_color(uint32_t foreground, uint32_t background, uint32_t border, uint32_t present);
void set_print_region(int32_t top, int32_t bottom, int32_t present);
void refresh_key_line();

// Function-key label line: redraw request, wanted and shown states (never on here).
extern int32_t key_line_redraw;
extern int32_t key_line_wanted;
extern int32_t key_line_shown;
// When set, print_text acts on control characters instead of showing their glyphs.
extern int32_t control_characters_enabled;
