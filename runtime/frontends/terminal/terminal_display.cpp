// The pure parts of the terminal display: colours for 24-bit, 256- and 16-colour
// terminals, the cell diff and the dialog box (the keys are decoded by
// runtime/display/terminal_keys.cpp).
#include "runtime/frontends/terminal/terminal_display.h"

#include <cstdio>
#include <cstring>

#include "runtime/screen/image_table.h"

namespace {
// The console's 16 colours in ANSI order, as the VGA text mode shows them: the default
// text palette maps onto them exactly.
const uint32_t console_16[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                 0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// Squared distance between two 0xRRGGBB colours; the top byte is ignored. The root is left out
// because callers only compare results, and the largest sum, 3 * 255 * 255 = 195075, fits an int.
int distance(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 255) - static_cast<int>((b >> 16) & 255);
    const int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
    const int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
    return dr * dr + dg * dg + db * db;
}

// The channel levels of the 6x6x6 cube in xterm's 256-colour palette. The first step is 95 and the
// others 40, so a level cannot be found by a plain division.
const int cube_levels[6] = {0, 95, 135, 175, 215, 255};

// Returns the index into cube_levels, not the level itself. A tie keeps the lower one: 115 is 20
// away from both 95 and 135 and gives 1.
int nearest_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if ((v - cube_levels[i]) * (v - cube_levels[i]) < (v - cube_levels[best]) * (v - cube_levels[best]))
            best = i;
    return best;
}

// Appends only the parameters of a colour sequence, without the escape or the final 'm', so that
// terminal_diff can join foreground and background into one sequence.
void append_colour(std::string* out, bool background, uint32_t rgb, const terminal_output_style& style) {
    char text[48];
    const int base = background ? 48 : 38;
    switch (style.depth) {
        case colour_depth_24bit:
            snprintf(text, sizeof text, "%d;2;%u;%u;%u", base, (rgb >> 16) & 255, (rgb >> 8) & 255,
                     rgb & 255);
            break;
        case colour_depth_256:
            snprintf(text, sizeof text, "%d;5;%d", base, nearest_256_colour(rgb));
            break;
        default: {
            const int c = nearest_16_colour(rgb);
            // Colours 0-7 become 30-37 (background 40-47), the bright ones 90-97 (100-107). Colour
            // 12 as a foreground is 38 + 52 + 4 = 94, as a background 104.
            snprintf(text, sizeof text, "%d", (c < 8 ? base - 8 : base + 52) + (c & 7));
            break;
        }
    }
    out->append(text);
}

// Cells count from 0, the terminal's positions from 1, row first.
void move_to(std::string* out, int col, int row) {
    char text[32];
    snprintf(text, sizeof text, "\033[%d;%dH", row + 1, col + 1);
    out->append(text);
}
}  // namespace

// The terminfo flag wins, then COLORTERM, then the colour count. Any count below 256, including
// the -1 of an absent capability, ends at 16 colours.
terminal_colour_depth colour_depth_of(const char* colorterm, int terminfo_colours, bool terminfo_rgb) {
    if (terminfo_rgb) return colour_depth_24bit;
    if (colorterm != nullptr && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0))
        return colour_depth_24bit;
    if (terminfo_colours >= 256) return colour_depth_256;
    return colour_depth_16;
}

// Finds the best cube entry and the best grey, then takes the closer. For 0x808080 the cube offers
// 102 (levels of 135, distance 147) and the ramp 244 (level 128, distance 0), so 244 is returned.
// Results lie in 16-255: entries 0-15, which terminal themes often recolour, are not used.
int nearest_256_colour(uint32_t rgb) {
    const int r = nearest_level(static_cast<int>((rgb >> 16) & 255));
    const int g = nearest_level(static_cast<int>((rgb >> 8) & 255));
    const int b = nearest_level(static_cast<int>(rgb & 255));
    const int cube = 16 + 36 * r + 6 * g + b;
    const uint32_t cube_rgb =
        static_cast<uint32_t>(cube_levels[r] << 16 | cube_levels[g] << 8 | cube_levels[b]);
    // The grey ramp 232-255 runs 8, 18, ... 238.
    const int average = static_cast<int>((((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255)) / 3);
    // Adding 5 rounds to the nearest step instead of down.
    int step = (average - 8 + 5) / 10;
    if (step < 0) step = 0;
    // White would give step 25, past the ramp's last entry.
    if (step > 23) step = 23;
    const uint32_t level = static_cast<uint32_t>(8 + 10 * step);
    const uint32_t grey_rgb = level << 16 | level << 8 | level;
    // On a tie the cube entry is kept.
    return distance(rgb, grey_rgb) < distance(rgb, cube_rgb) ? 232 + step : cube;
}

// The index is in ANSI order, as append_colour needs it; on a tie the lower index stays.
int nearest_16_colour(uint32_t rgb) {
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (distance(rgb, console_16[i]) < distance(rgb, console_16[best])) best = i;
    return best;
}

// Fills the whole fixed grid whatever the page's size: a smaller page is padded with blanks, a
// larger one cut at the right and bottom.
void compose_view(terminal_view* view, const uint8_t* cells, int cols, int rows, int phase, bool blinking,
                  int cursor_col, int cursor_row, bool cursor_visible) {
    for (int y = 0; y < terminal_rows; ++y) {
        for (int x = 0; x < terminal_columns; ++x) {
            terminal_cell& cell = view->cells[y * terminal_columns + x];
            if (x >= cols || y >= rows) {
                cell = {32, 7, 0};
                continue;
            }
            // Two bytes a cell, character then attribute. The stride is the page's own cols, not
            // terminal_columns.
            const uint8_t c = cells[(y * cols + x) * 2], a = cells[(y * cols + x) * 2 + 1];
            const cell_colours colours = shown_colours(a, blinking, phase);
            cell = {c, colours.foreground, colours.background};
        }
    }
    view->cursor_col = cursor_col;
    view->cursor_row = cursor_row;
    // A cursor outside the grid counts as hidden, so terminal_diff is not asked to place it there.
    view->cursor_visible = cursor_visible && cursor_col >= 0 && cursor_col < terminal_columns &&
                           cursor_row >= 0 && cursor_row < terminal_rows;
}

// Appends what turns the screen recorded in `written` into `now`; with nothing changed it appends
// nothing. The record is updated here, before the bytes are sent, so a caller whose output is lost
// must clear `valid` to have every cell drawn again.
void terminal_diff(terminal_written* written, const terminal_view& now, const terminal_output_style& style,
                   std::string* out) {
    int at_col = -1, at_row = -1;  // where the terminal's cursor is, when known
    int pen_f = -1, pen_b = -1;    // the colours last set in this write
    bool drew = false;
    for (int y = 0; y < terminal_rows; ++y) {
        for (int x = 0; x < terminal_columns; ++x) {
            const int i = y * terminal_columns + x;
            const terminal_cell& cell = now.cells[i];
            const terminal_cell& old = written->view.cells[i];
            if (written->valid && cell.code == old.code && cell.foreground == old.foreground &&
                cell.background == old.background)
                continue;
            // Hidden once, before the first changed cell, so that the cursor is not seen jumping
            // about during the burst.
            if (!drew && written->view.cursor_visible && written->valid) out->append("\033[?25l");
            drew = true;
            // Writing a character moves the cursor one column on, so a run of changed neighbours
            // needs only one positioning.
            if (at_col != x || at_row != y) move_to(out, x, y);
            if (pen_f != cell.foreground || pen_b != cell.background) {
                // Reset and both colours go in one sequence: bright white on blue at 16 colours is
                // "0;97;44" between the escape and the 'm'.
                out->append("\033[0;");
                append_colour(out, false, style.palette[cell.foreground & 15] & 0xFFFFFF, style);
                out->push_back(';');
                append_colour(out, true, style.palette[cell.background & 15] & 0xFFFFFF, style);
                out->push_back('m');
                pen_f = cell.foreground;
                pen_b = cell.background;
            }
            if (style.utf8)
                out->append(cp437_utf8(cell.code));
            else
                out->push_back(cp437_ascii(cell.code));
            // After the last column the terminal waits to wrap: position again next time.
            at_col = x + 1 < terminal_columns ? x + 1 : -1;
            at_row = at_col < 0 ? -1 : y;
        }
    }
    // Every burst ends with the colours reset: one cut short (the terminal given back in
    // the middle) never leaves them set on the shell's screen.
    if (pen_f >= 0) out->append("\033[0m");
    const bool cursor_moved =
        now.cursor_col != written->view.cursor_col || now.cursor_row != written->view.cursor_row;
    // Drawing has moved the cursor and may have hidden it, so it is placed and shown again even if
    // its own position is unchanged.
    if (now.cursor_visible && (drew || cursor_moved || !written->valid || !written->view.cursor_visible)) {
        move_to(out, now.cursor_col, now.cursor_row);
        out->append("\033[?25h");
    } else if (!now.cursor_visible && (!written->valid || written->view.cursor_visible) && !drew) {
        // Reached only when no cell was drawn; a burst over a visible cursor has already hidden
        // it.
        out->append("\033[?25l");
    }
    written->view = now;
    written->valid = true;
}

// Draws over a view that compose_view has filled, before terminal_diff compares it. Nothing
// beneath is saved: the box goes away when the view is composed again without it.
void draw_dialog_box(terminal_view* view, const char* text, const char* caption, bool yes_no, int selected) {
    // Lines of the text, cut to fit the screen.
    constexpr int max_lines = 15, max_width = terminal_columns - 6;
    char lines[max_lines][max_width + 1];
    int line_count = 0, widest = 0;
    // Empty text still gives one empty line, and so does a newline at the end. Long lines are cut,
    // not wrapped, and lines past the fifteenth are dropped.
    for (const char* p = text; line_count < max_lines;) {
        const char* end = strchr(p, '\n');
        int n = end != nullptr ? static_cast<int>(end - p) : static_cast<int>(strlen(p));
        int shown = n < max_width ? n : max_width;
        memcpy(lines[line_count], p, static_cast<size_t>(shown));
        lines[line_count][shown] = 0;
        if (shown > widest) widest = shown;
        ++line_count;
        if (end == nullptr) break;
        p = end + 1;
    }
    const char* buttons[2] = {yes_no ? "Yes" : "OK", yes_no ? "No" : nullptr};
    int caption_length = static_cast<int>(strlen(caption));
    // Leaves room for the space on each side of the caption.
    if (caption_length > max_width - 2) caption_length = max_width - 2;
    int inner = widest;
    if (caption_length + 2 > inner) inner = caption_length + 2;
    // The widest button row, Yes and No, takes 7 + 2 + 6 = 15 columns, so it fits even under a
    // very short text.
    if (inner < 20) inner = 20;
    // Width adds a border and a space on each side; height adds two borders, a blank row above and
    // below the text, and the button row.
    const int width = inner + 4, height = line_count + 5;
    const int left = (terminal_columns - width) / 2, top = (terminal_rows - height) / 2;
    const uint8_t box_f = 15, box_b = 1, button_f = 0, button_b = 7;
    // Clips to the grid, so the drawing below needs no bounds checks of its own.
    auto put = [&](int x, int y, uint8_t c, uint8_t f, uint8_t b) {
        if (x < 0 || y < 0 || x >= terminal_columns || y >= terminal_rows) return;
        view->cells[y * terminal_columns + x] = {c, f, b};
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The edges are code page 437's double-line box characters, which terminal_diff
            // translates for the terminal.
            uint8_t c = ' ';
            const bool top_edge = y == 0, bottom_edge = y == height - 1;
            const bool left_edge = x == 0, right_edge = x == width - 1;
            if (top_edge && left_edge)
                c = 0xC9;
            else if (top_edge && right_edge)
                c = 0xBB;
            else if (bottom_edge && left_edge)
                c = 0xC8;
            else if (bottom_edge && right_edge)
                c = 0xBC;
            else if (top_edge || bottom_edge)
                c = 0xCD;
            else if (left_edge || right_edge)
                c = 0xBA;
            put(left + x, top + y, c, box_f, box_b);
        }
    }
    // The caption sits in the top border between spaces.
    put(left + 2, top, ' ', box_f, box_b);
    for (int i = 0; i < caption_length; ++i)
        put(left + 3 + i, top, static_cast<uint8_t>(caption[i]), box_f, box_b);
    put(left + 3 + caption_length, top, ' ', box_f, box_b);
    for (int l = 0; l < line_count; ++l)
        for (int i = 0; lines[l][i] != 0; ++i)
            put(left + 2 + i, top + 2 + l, static_cast<uint8_t>(lines[l][i]), box_f, box_b);
    // Buttons: "[ Yes ]  [ No ]" centred on the row above the bottom border.
    const int count = yes_no ? 2 : 1;
    int total = 0;
    // Four columns for the brackets and their inner spaces, two for the gap before the second
    // button.
    for (int b = 0; b < count; ++b) total += static_cast<int>(strlen(buttons[b])) + 4 + (b > 0 ? 2 : 0);
    int x = left + (width - total) / 2;
    const int y = top + height - 2;
    for (int b = 0; b < count; ++b) {
        if (b > 0) x += 2;
        const bool on = b == selected;
        const uint8_t f = on ? button_f : box_f, bg = on ? button_b : box_b;
        char label[16];
        snprintf(label, sizeof label, "[ %s ]", buttons[b]);
        for (int i = 0; label[i] != 0; ++i) put(x++, y, static_cast<uint8_t>(label[i]), f, bg);
    }
    view->cursor_visible = false;
}

// Returns 0 while the box stays open, otherwise the message box result as Windows numbers it: 1
// OK, 6 Yes, 7 No. `selected` must hold 0 or 1, in the button order of draw_dialog_box.
int dialog_key(const terminal_key& key, bool yes_no, int* selected) {
    if (key.mods & (key_mod_ctrl | key_mod_alt)) return 0;
    const int32_t c = key.code;
    if (!yes_no) {
        if (c == 13 || c == ' ' || c == 27 || c == 'o' || c == 'O') return 1;
        return 0;
    }
    if (c == 'y' || c == 'Y') return 6;
    // Escape answers No, whichever button is selected.
    if (c == 'n' || c == 'N' || c == 27) return 7;
    if (c == 13 || c == ' ') return *selected == 0 ? 6 : 7;
    // With two buttons either direction is the same flip; the caller sees 0 and has to redraw to
    // show the new selection.
    if (c == 9 || c == 0x4B00 || c == 0x4D00) *selected = 1 - *selected;
    return 0;
}
