// Playing in a text terminal instead of the window: the text page drawn with the
// terminal's own character cells, terminal key sequences turned into the runtime's key
// events, and the error boxes drawn over the page. The pure parts (colour tables, the
// cell diff, the boxes) live in terminal_display.cpp; the loop on
// window_thread and the dialog hand-over in terminal_loop.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/display/cp437_text.h"
#include "runtime/display/terminal_keys.h"

// Characters (code page 437 as text, whether the locale is UTF-8): cp437_text.h. Keys
// (decoding the terminal's key strings): terminal_keys.h.

// ---- colours -----------------------------------------------------------------------
enum terminal_colour_depth { colour_depth_16, colour_depth_256, colour_depth_24bit };
// COLORTERM "truecolor"/"24bit" or terminfo's RGB flag: 24-bit; else 256 colours when
// terminfo says so; else the 16 of the classic console.
terminal_colour_depth colour_depth_of(const char* colorterm, int terminfo_colours, bool terminfo_rgb);
// Nearest entry of the xterm 256-colour cube and grey ramp (16-255) for 0xRRGGBB.
int nearest_256_colour(uint32_t rgb);
// Nearest of the 16 console colours in ANSI order (0 black, 1 red ... 15 white).
int nearest_16_colour(uint32_t rgb);

// ---- the cells as the terminal shows them -----------------------------------------
constexpr int terminal_columns = 80;
constexpr int terminal_rows = 25;
struct terminal_cell {
    uint8_t code;        // code page 437
    uint8_t foreground;  // palette index 0-15
    uint8_t background;  // palette index 0-15
};
struct terminal_view {
    terminal_cell cells[terminal_columns * terminal_rows];
    int cursor_col, cursor_row;  // 0-based
    bool cursor_visible;
};
// What is on the terminal now, as far as this program wrote it.
struct terminal_written {
    terminal_view view;
    bool valid;  // false: nothing known, the next write draws every cell
};
struct terminal_output_style {
    bool utf8;
    terminal_colour_depth depth;
    uint32_t palette[16];  // 0xAARRGGBB
};
// The view of a text page: `cells` are the page's 2-byte cells (cols x rows, only the
// top-left 80x25 are shown); with `blinking` attribute bit 7 blinks (the foreground
// takes the background's colour in phase 1), otherwise it selects a bright background.
void compose_view(terminal_view* view, const uint8_t* cells, int cols, int rows, int phase, bool blinking,
                  int cursor_col, int cursor_row, bool cursor_visible);
// Appends to `out` what turns the terminal from `written` into `now` (only the cells
// that differ, and the cursor), and records `now` as written.
void terminal_diff(terminal_written* written, const terminal_view& now, const terminal_output_style& style,
                   std::string* out);
// Draws a message box over `view`: the caption in the top border, the text's lines,
// and the buttons (Yes/No, or OK) with `selected` (0 first, 1 second) highlighted.
void draw_dialog_box(terminal_view* view, const char* text, const char* caption, bool yes_no, int selected);

// ---- the dialogs -------------------------------------------------------------------
// A key for the open dialog: the answer it gives (6 Yes, 7 No, 1 OK) or 0 when it only
// moves the selection (or does nothing); `selected` is updated.
int dialog_key(const terminal_key& key, bool yes_no, int* selected);

// ---- the terminal as the program's display (terminal_loop.cpp) --------------------
// Takes the terminal over and puts the terminal's dialog, exit and lock states in place;
// false when it cannot (no terminfo entry, no raw mode).
bool terminal_setup();
// The loop on window_thread in place of the window's: input, resizes, frames and the
// dialogs. Never returns.
[[noreturn]] void terminal_run();
