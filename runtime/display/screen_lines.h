// The screen as plain lines, for screen readers, braille displays, logs and pipes: the
// rows of the text page that changed, top to bottom, each as its characters without
// trailing blanks, with the colours that only colour would tell said in words at the
// end ("Your HP: 12 [red]"). Pure; written by the screen-reader front end and put in the
// web page's accessibility tree.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/display/terminal_keys.h"

constexpr int screen_lines_columns = 80;
constexpr int screen_lines_rows = 25;

// The screen's usual colours, which go unsaid: light grey on black, not blinking (what a
// fresh screen holds and the game prints in).
constexpr int screen_usual_foreground = 7;
constexpr int screen_usual_background = 0;

struct screen_lines_style {
    bool utf8;           // code page 437 as UTF-8, else as ASCII stand-ins
    bool blink_enabled;  // attribute bit 7 blinks; otherwise it brightens the background
};

// What was last written for each row ("" for an empty row, and before the first write,
// so that the first write is whole).
struct screen_lines_written {
    std::string rows[screen_lines_rows];
};

// The name of palette colour 0-15 ("black", "blue", ... "light grey", ... "white").
const char* screen_colour_name(int index);

// The line of one row of `cols` 2-byte cells (character, attribute): the characters up to
// the last one that is not blank (0 and 32 are blank), then " [...]" naming each style
// other than the usual one that its characters are drawn in, in the order they first
// appear, apart by ", ": "red", "blinking", "blinking red", "white on blue". "" for a
// blank row.
std::string screen_row_line(const uint8_t* cells, int cols, const screen_lines_style& style);

// Appends a line for each row whose line differs from what `written` holds, top to
// bottom, each ending in '\n'; empty rows are left out. With `whole` (the screen was
// cleared and drawn anew, or the player asked for it again) every row that is not empty.
// Only the top-left 80x25 cells of the page are read. Records the rows as written.
void screen_lines_changes(screen_lines_written* written, const uint8_t* cells, int cols, int rows, bool whole,
                          const screen_lines_style& style, std::string* out);

// An error box as lines: its caption, its text's lines, and which keys answer it.
void screen_lines_box(const char* text, const char* caption, bool yes_no, const screen_lines_style& style,
                      std::string* out);
// The answer a key gives an open box (6 Yes, 7 No, 1 OK), 0 for none: Y or Enter Yes, N
// or Esc No; Enter, space, Esc or O OK. The words screen_lines_box writes say the same.
int screen_box_answer(const terminal_key& key, bool yes_no);

// Piped keys are given one at a time, each when the game waits for one. Whether a wait the
// game reports is still open once its report is taken, so that a key may be given: a wait
// for any key (wait_key) until a key is pressed (`pressed`), a wait for a queued key
// (read_key) while the queue is empty. A key given between the game's look and its report
// must not be followed by a second one.
bool piped_wait_open(bool any_key, bool pressed, bool queue_empty);

// The key that writes the whole screen again, never given to the game: Ctrl+R.
constexpr int32_t screen_reread_code = 'r';
constexpr int screen_reread_mods = key_mod_ctrl;
// The byte it comes as from a terminal or a pipe.
constexpr uint8_t screen_reread_byte = 18;
