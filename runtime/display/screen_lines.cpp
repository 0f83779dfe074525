// The screen as plain lines (screen_lines.h).
#include "runtime/display/screen_lines.h"

#include <cstring>

#include "runtime/display/cp437_text.h"

namespace {
// In the order of the text palette, the colours as a player names them.
const char* const colour_names[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white",
};

// What a reader would see of a cell's attribute, taken apart so that cells can be compared and
// named. Both colours are indexes into colour_names.
struct cell_style {
    int foreground, background;
    bool blinking;
};

bool same_style(const cell_style& a, const cell_style& b) {
    return a.foreground == b.foreground && a.background == b.background && a.blinking == b.blinking;
}

// Bit 7 means either blinking or a bright background, never both. Attribute 0x9C is "blinking
// light red on blue" with blinking enabled and "light red on light blue" without.
cell_style style_of(uint8_t attribute, bool blink_enabled) {
    if (blink_enabled) return {attribute & 15, (attribute >> 4) & 7, (attribute & 0x80) != 0};
    return {attribute & 15, attribute >> 4, false};
}

bool is_usual(const cell_style& s) {
    return s.foreground == screen_usual_foreground && s.background == screen_usual_background && !s.blinking;
}

// "blinking", "red", "blinking red", "white on blue": the colour is named when it is not
// the usual one, and always with a background of its own.
std::string style_words(const cell_style& s) {
    std::string words;
    if (s.blinking) words = "blinking";
    const bool other_background = s.background != screen_usual_background;
    if (s.foreground != screen_usual_foreground || other_background) {
        if (!words.empty()) words += ' ';
        words += colour_names[s.foreground];
    }
    if (other_background) {
        words += " on ";
        words += colour_names[s.background];
    }
    return words;
}

bool is_blank(uint8_t code) {
    return code == ' ' || code == 0;
}

void append_character(uint8_t code, const screen_lines_style& style, std::string* out) {
    if (style.utf8)
        out->append(cp437_utf8(code));
    else
        out->push_back(cp437_ascii(code));
}
}  // namespace

const char* screen_colour_name(int index) {
    // The mask keeps any index inside the table: 16 gives "black" again.
    return colour_names[index & 15];
}

std::string screen_row_line(const uint8_t* cells, int cols, const screen_lines_style& style) {
    // Found before anything is appended, so that blanks between words are kept and those after the
    // last word are not.
    int end = 0;  // one past the last character that is not blank
    for (int c = 0; c < cols; ++c)
        if (!is_blank(cells[c * 2])) end = c + 1;
    std::string line;
    cell_style named[8];  // more styles than this in one row go unnamed
    int named_count = 0;
    for (int c = 0; c < end; ++c) {
        const uint8_t code = cells[c * 2];
        append_character(code, style, &line);
        // A blank keeps its place in the line but its style goes unsaid, so a coloured bar made of
        // spaces adds no words.
        if (is_blank(code)) continue;
        const cell_style s = style_of(cells[c * 2 + 1], style.blink_enabled);
        if (is_usual(s)) continue;
        bool known = false;
        for (int i = 0; i < named_count && !known; ++i) known = same_style(named[i], s);
        // Kept in order of first appearance. Once the array is full, further styles are dropped,
        // though their characters are still in the line.
        if (!known && named_count < 8) named[named_count++] = s;
    }
    for (int i = 0; i < named_count; ++i) {
        // Characters in attribute 4 followed by some in 0x87, with blinking enabled, end the line
        // with " [red, blinking]".
        line += i == 0 ? " [" : ", ";
        line += style_words(named[i]);
    }
    if (named_count > 0) line += ']';
    return line;
}

void screen_lines_changes(screen_lines_written* written, const uint8_t* cells, int cols, int rows, bool whole,
                          const screen_lines_style& style, std::string* out) {
    // Limits only what is read of a row. The step from row to row still uses cols: on a page 132
    // wide, row 2 starts at byte 528.
    const int shown_cols = cols < screen_lines_columns ? cols : screen_lines_columns;
    for (int r = 0; r < screen_lines_rows; ++r) {
        std::string line;
        if (r < rows)
            line = screen_row_line(cells + static_cast<size_t>(r) * static_cast<size_t>(cols) * 2, shown_cols,
                                   style);
        // The line includes its colour words, so text that only turns red counts as changed. Rows
        // past the page's end compare as empty.
        const bool changed = line != written->rows[r];
        if ((whole || changed) && !line.empty()) {
            out->append(line);
            out->push_back('\n');
        }
        // Recorded even when the row went blank and nothing was written; otherwise the same text
        // coming back later would look unchanged and go unsaid.
        if (changed) written->rows[r] = line;
    }
}

void screen_lines_box(const char* text, const char* caption, bool yes_no, const screen_lines_style& style,
                      std::string* out) {
    for (const char* p = caption; *p != 0; ++p) append_character(static_cast<uint8_t>(*p), style, out);
    out->push_back('\n');
    // Takes one line per pass and leaves out those with nothing but spaces: "A\r\n\nB" gives "A"
    // and "B". The text itself is not changed.
    for (const char* p = text; *p != 0;) {
        const char* end = strchr(p, '\n');
        const char* stop = end != nullptr ? end : p + strlen(p);
        const char* last = stop;
        while (last > p && (last[-1] == ' ' || last[-1] == '\r')) --last;
        if (last > p) {
            for (const char* c = p; c < last; ++c) append_character(static_cast<uint8_t>(*c), style, out);
            out->push_back('\n');
        }
        if (end == nullptr) break;
        p = end + 1;
    }
    out->append(yes_no ? "Press Y or Enter for Yes, N or Esc for No.\n" : "Press Enter for OK.\n");
}

int screen_box_answer(const terminal_key& key, bool yes_no) {
    // Shift is let through, since capital letters are answers as well.
    if (key.mods & (key_mod_ctrl | key_mod_alt)) return 0;
    const int32_t c = key.code;
    if (!yes_no) return c == 13 || c == ' ' || c == 27 || c == 'o' || c == 'O' ? 1 : 0;
    if (c == 'y' || c == 'Y' || c == 13) return 6;
    if (c == 'n' || c == 'N' || c == 27) return 7;
    return 0;
}

bool piped_wait_open(bool any_key, bool pressed, bool queue_empty) {
    // wait_key watches key_wake and not the queue, so entries left in the queue do not end its
    // wait and queue_empty is ignored for it. read_key takes from the queue, so there `pressed` is
    // ignored.
    return any_key ? !pressed : queue_empty;
}
