// The pure parts of the terminal display: colours for
// 24-bit, 256- and 16-colour terminals, the cell diff, key decoding from the terminal's
// own key strings (terminfo) and xterm's convention for the rest, and the dialog box.
#include "runtime/frontends/terminal/terminal_display.h"

#include <cstdio>
#include <cstring>

#include "runtime/screen/image_table.h"

namespace {
bool names_utf8(const char* value) {
    if (value == nullptr) return false;
    for (const char* p = value; *p != 0; ++p) {
        if ((p[0] == 'U' || p[0] == 'u') && (p[1] == 'T' || p[1] == 't') && (p[2] == 'F' || p[2] == 'f')) {
            const char* q = p + 3;
            if (*q == '-') ++q;
            if (q[0] == '8') return true;
        }
    }
    return false;
}

// The console's 16 colours in ANSI order, as the VGA text mode shows them: the default
// text palette maps onto them exactly.
const uint32_t console_16[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                 0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

int distance(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 255) - static_cast<int>((b >> 16) & 255);
    const int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
    const int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
    return dr * dr + dg * dg + db * db;
}

const int cube_levels[6] = {0, 95, 135, 175, 215, 255};

int nearest_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if ((v - cube_levels[i]) * (v - cube_levels[i]) < (v - cube_levels[best]) * (v - cube_levels[best]))
            best = i;
    return best;
}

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
            snprintf(text, sizeof text, "%d", (c < 8 ? base - 8 : base + 52) + (c & 7));
            break;
        }
    }
    out->append(text);
}

void move_to(std::string* out, int col, int row) {
    char text[32];
    snprintf(text, sizeof text, "\033[%d;%dH", row + 1, col + 1);
    out->append(text);
}
}  // namespace

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang})
        if (value != nullptr && value[0] != 0) return names_utf8(value);
    return false;
}

terminal_colour_depth colour_depth_of(const char* colorterm, int terminfo_colours, bool terminfo_rgb) {
    if (terminfo_rgb) return colour_depth_24bit;
    if (colorterm != nullptr && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0))
        return colour_depth_24bit;
    if (terminfo_colours >= 256) return colour_depth_256;
    return colour_depth_16;
}

int nearest_256_colour(uint32_t rgb) {
    const int r = nearest_level(static_cast<int>((rgb >> 16) & 255));
    const int g = nearest_level(static_cast<int>((rgb >> 8) & 255));
    const int b = nearest_level(static_cast<int>(rgb & 255));
    const int cube = 16 + 36 * r + 6 * g + b;
    const uint32_t cube_rgb =
        static_cast<uint32_t>(cube_levels[r] << 16 | cube_levels[g] << 8 | cube_levels[b]);
    // The grey ramp 232-255 runs 8, 18, ... 238.
    const int average = static_cast<int>((((rgb >> 16) & 255) + ((rgb >> 8) & 255) + (rgb & 255)) / 3);
    int step = (average - 8 + 5) / 10;
    if (step < 0) step = 0;
    if (step > 23) step = 23;
    const uint32_t level = static_cast<uint32_t>(8 + 10 * step);
    const uint32_t grey_rgb = level << 16 | level << 8 | level;
    return distance(rgb, grey_rgb) < distance(rgb, cube_rgb) ? 232 + step : cube;
}

int nearest_16_colour(uint32_t rgb) {
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (distance(rgb, console_16[i]) < distance(rgb, console_16[best])) best = i;
    return best;
}

void compose_view(terminal_view* view, const uint8_t* cells, int cols, int rows, int phase, bool blinking,
                  int cursor_col, int cursor_row, bool cursor_visible) {
    for (int y = 0; y < terminal_rows; ++y) {
        for (int x = 0; x < terminal_columns; ++x) {
            terminal_cell& cell = view->cells[y * terminal_columns + x];
            if (x >= cols || y >= rows) {
                cell = {32, 7, 0};
                continue;
            }
            const uint8_t c = cells[(y * cols + x) * 2], a = cells[(y * cols + x) * 2 + 1];
            const cell_colours colours = shown_colours(a, blinking, phase);
            cell = {c, colours.foreground, colours.background};
        }
    }
    view->cursor_col = cursor_col;
    view->cursor_row = cursor_row;
    view->cursor_visible = cursor_visible && cursor_col >= 0 && cursor_col < terminal_columns &&
                           cursor_row >= 0 && cursor_row < terminal_rows;
}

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
            if (!drew && written->view.cursor_visible && written->valid) out->append("\033[?25l");
            drew = true;
            if (at_col != x || at_row != y) move_to(out, x, y);
            if (pen_f != cell.foreground || pen_b != cell.background) {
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
    if (now.cursor_visible && (drew || cursor_moved || !written->valid || !written->view.cursor_visible)) {
        move_to(out, now.cursor_col, now.cursor_row);
        out->append("\033[?25h");
    } else if (!now.cursor_visible && (!written->valid || written->view.cursor_visible) && !drew) {
        out->append("\033[?25l");
    }
    written->view = now;
    written->valid = true;
}

void draw_dialog_box(terminal_view* view, const char* text, const char* caption, bool yes_no, int selected) {
    // Lines of the text, cut to fit the screen.
    constexpr int max_lines = 15, max_width = terminal_columns - 6;
    char lines[max_lines][max_width + 1];
    int line_count = 0, widest = 0;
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
    if (caption_length > max_width - 2) caption_length = max_width - 2;
    int inner = widest;
    if (caption_length + 2 > inner) inner = caption_length + 2;
    if (inner < 20) inner = 20;
    const int width = inner + 4, height = line_count + 5;
    const int left = (terminal_columns - width) / 2, top = (terminal_rows - height) / 2;
    const uint8_t box_f = 15, box_b = 1, button_f = 0, button_b = 7;
    auto put = [&](int x, int y, uint8_t c, uint8_t f, uint8_t b) {
        if (x < 0 || y < 0 || x >= terminal_columns || y >= terminal_rows) return;
        view->cells[y * terminal_columns + x] = {c, f, b};
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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

// ---- keys ----------------------------------------------------------------------------
namespace {
struct key_string_name {
    const char* capability;
    int32_t code;
    int mods;
};
// terminfo names of the keys the runtime knows, and the key codes the window gives them.
const key_string_name key_names[] = {
    {"kcuu1", 0x4800, 0}, {"kcud1", 0x5000, 0}, {"kcub1", 0x4B00, 0},       {"kcuf1", 0x4D00, 0},
    {"khome", 0x4700, 0}, {"kend", 0x4F00, 0},  {"kpp", 0x4900, 0},         {"knp", 0x5100, 0},
    {"kich1", 0x5200, 0}, {"kdch1", 0x5300, 0}, {"kf1", 0x3B00, 0},         {"kf2", 0x3C00, 0},
    {"kf3", 0x3D00, 0},   {"kf4", 0x3E00, 0},   {"kf5", 0x3F00, 0},         {"kf6", 0x4000, 0},
    {"kf7", 0x4100, 0},   {"kf8", 0x4200, 0},   {"kf9", 0x4300, 0},         {"kf10", 0x4400, 0},
    {"kf11", 0x8500, 0},  {"kf12", 0x8600, 0},  {"kcbt", 9, key_mod_shift}, {"kbs", 8, 0},
    {"kent", 13, 0},      {"kb2", 0x4C00, 0},
};
constexpr int key_name_count = static_cast<int>(sizeof key_names / sizeof key_names[0]);

// Keys with modifiers come from terminfo's extended names: the stem of the key and
// xterm's modifier number as suffix (none: Shift; 3 Alt, 4 Shift+Alt, 5 Ctrl,
// 6 Ctrl+Shift, 7 Ctrl+Alt, 8 all three), e.g. kUP5 is Ctrl+Up.
const struct {
    const char* stem;
    int32_t code;
} modified_key_stems[] = {
    {"kUP", 0x4800},  {"kDN", 0x5000},  {"kLFT", 0x4B00}, {"kRIT", 0x4D00}, {"kHOM", 0x4700},
    {"kEND", 0x4F00}, {"kPRV", 0x4900}, {"kNXT", 0x5100}, {"kIC", 0x5200},  {"kDC", 0x5300},
};
const struct {
    const char* suffix;
    int mods;
} modifier_suffixes[] = {
    {"", key_mod_shift},
    {"3", key_mod_alt},
    {"4", key_mod_shift | key_mod_alt},
    {"5", key_mod_ctrl},
    {"6", key_mod_ctrl | key_mod_shift},
    {"7", key_mod_ctrl | key_mod_alt},
    {"8", key_mod_ctrl | key_mod_alt | key_mod_shift},
};
// Function keys past kf12 come in groups of twelve, one group per modifier set:
// kf13-kf24 Shift, kf25-kf36 Ctrl, kf37-kf48 Ctrl+Shift, kf49-kf60 Alt, kf61-kf63 Alt+Shift.
const int32_t function_key_codes[12] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                                        0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600};
const int function_group_mods[] = {key_mod_shift, key_mod_ctrl, key_mod_ctrl | key_mod_shift, key_mod_alt,
                                   key_mod_alt | key_mod_shift};
constexpr int function_group_count =
    static_cast<int>(sizeof function_group_mods / sizeof function_group_mods[0]);

// The key strings this terminal sends, each with the key it stands for.
struct key_string {
    const char* text;
    int32_t code;
    int mods;
};
constexpr int key_string_capacity =
    key_name_count +
    static_cast<int>(sizeof modified_key_stems / sizeof modified_key_stems[0] *
                     (sizeof modifier_suffixes / sizeof modifier_suffixes[0])) +
    12 * function_group_count;
key_string key_strings[key_string_capacity] = {};
int key_string_count = 0;

void add_key_string(const char* text, int32_t code, int mods) {
    if (text == nullptr || text[0] == 0 || key_string_count == key_string_capacity) return;
    key_strings[key_string_count++] = {text, code, mods};
}

// Code page 437 letters, digits and signs as the window delivers them.
enum : int32_t { code_left_shift = 100304, code_left_ctrl = 100306, code_left_alt = 100308 };

// How a UTF-8 character starts: its length from the lead byte (0: the byte cannot start
// one), and the range of its second byte, narrower after E0, ED, F0 and F4 so that no
// overlong form, surrogate or code point past U+10FFFF gets through.
size_t utf8_length(uint8_t b, uint8_t* second_low, uint8_t* second_high) {
    *second_low = 0x80;
    *second_high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) *second_low = 0xA0;
        if (b == 0xED) *second_high = 0x9F;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) *second_low = 0x90;
        if (b == 0xF4) *second_high = 0x8F;
        return 4;
    }
    return 0;
}

// A control sequence at the front of bytes that start with Esc [ (CSI: parameter and
// intermediate bytes 0x20-0x3F, then one final byte 0x40-0x7E) or Esc O (SS3: one byte
// 0x40-0x7E). A byte out of order among 0x20-0x3F still belongs to the sequence, as
// terminals read it: the whole of it is one unit however malformed.
enum sequence_state { sequence_whole, sequence_partial, sequence_broken };
struct control_sequence {
    sequence_state state;
    // whole: its length; partial: the bytes so far; broken: the bytes before the one
    // that can neither continue nor end it
    size_t length;
};
control_sequence scan_sequence(const uint8_t* p, size_t size) {
    if (p[1] == 'O') {
        if (size < 3) return {sequence_partial, size};
        if (p[2] >= 0x40 && p[2] <= 0x7E) return {sequence_whole, 3};
        return {sequence_broken, 2};
    }
    for (size_t i = 2; i < size; ++i) {
        if (p[i] >= 0x40 && p[i] <= 0x7E) return {sequence_whole, i + 1};
        if (p[i] < 0x20 || p[i] > 0x3F) return {sequence_broken, i};
    }
    return {sequence_partial, size};
}

// xterm's modifier parameter: 1 + a bit set of 1 Shift, 2 Alt, 4 Ctrl (Meta and the
// higher bits have no key of their own here and are left out).
int xterm_modifiers(int parameter) {
    if (parameter <= 1) return 0;
    const int bits = parameter - 1;
    return (bits & 1 ? key_mod_shift : 0) | (bits & 2 ? key_mod_alt : 0) | (bits & 4 ? key_mod_ctrl : 0);
}

// The keys xterm sends as CSI 1;m X (or CSI X), and as SS3 X (E: the keypad's middle).
const struct {
    uint8_t final;
    int32_t code;
} xterm_letter_keys[] = {
    {'A', 0x4800}, {'B', 0x5000}, {'C', 0x4D00}, {'D', 0x4B00}, {'H', 0x4700}, {'F', 0x4F00},
    {'E', 0x4C00}, {'P', 0x3B00}, {'Q', 0x3C00}, {'R', 0x3D00}, {'S', 0x3E00},
};
// The keys xterm sends as CSI n;m ~ (or CSI n ~), by n.
const struct {
    int number;
    int32_t code;
} xterm_tilde_keys[] = {
    {1, 0x4700},  {2, 0x5200},  {3, 0x5300},  {4, 0x4F00},  {5, 0x4900},  {6, 0x5100},  {7, 0x4700},
    {8, 0x4F00},  {11, 0x3B00}, {12, 0x3C00}, {13, 0x3D00}, {14, 0x3E00}, {15, 0x3F00}, {17, 0x4000},
    {18, 0x4100}, {19, 0x4200}, {20, 0x4300}, {21, 0x4400}, {23, 0x8500}, {24, 0x8600},
};
// The keypad in application mode (SS3 j-y, X, M): its characters and Enter.
const char keypad_characters[] = "*+,-./0123456789";

// The key xterm's own convention gives a whole control sequence of `n` bytes: false
// when it gives none.
bool xterm_key(const uint8_t* p, size_t n, terminal_key* key) {
    const uint8_t last = p[n - 1];
    if (p[1] == 'O') {
        for (const auto& k : xterm_letter_keys)
            if (k.final == last) {
                *key = {k.code, 0};
                return true;
            }
        if (last >= 'j' && last <= 'y') {
            *key = {keypad_characters[last - 'j'], 0};
            return true;
        }
        if (last == 'X' || last == 'M') {
            *key = {last == 'X' ? '=' : 13, 0};
            return true;
        }
        return false;
    }
    // Up to two numbers apart by ';' (an empty one stands for its default), nothing else.
    int values[2] = {-1, -1};
    int count = 1;
    for (size_t i = 2; i + 1 < n; ++i) {
        if (p[i] == ';') {
            if (++count > 2) return false;
            continue;
        }
        if (p[i] < '0' || p[i] > '9') return false;
        int& v = values[count - 1];
        v = (v < 0 ? 0 : v) * 10 + (p[i] - '0');
        if (v > 999) return false;
    }
    const int mods = xterm_modifiers(values[1]);
    if (last == '~') {
        for (const auto& k : xterm_tilde_keys)
            if (k.number == values[0]) {
                *key = {k.code, mods};
                return true;
            }
        return false;
    }
    if (values[0] > 1) return false;  // a count or a position, not a key
    if (last == 'Z' && count == 1) {  // back tab
        *key = {9, key_mod_shift};
        return true;
    }
    for (const auto& k : xterm_letter_keys)
        if (k.final == last) {
            *key = {k.code, mods};
            return true;
        }
    return false;
}

// One key from a byte that is not part of a key string: 0 when there is none.
bool plain_key(uint8_t b, terminal_key* key) {
    switch (b) {
        case 3:  // Ctrl+C: the terminal's interrupt acts as Ctrl+Break
            *key = {terminal_break_code, 0};
            return true;
        case 19:  // Ctrl+S (XOFF, "stop output"): the stand-in for Pause
            *key = {terminal_pause_code, 0};
            return true;
        case 8:
        case 127:
            *key = {8, 0};
            return true;
        case 9:
        case 13:
        case 27:
            *key = {b, 0};
            return true;
        case 10:
            *key = {13, key_mod_ctrl};
            return true;
        default:
            break;
    }
    if (b >= 1 && b <= 26) {
        *key = {'a' + b - 1, key_mod_ctrl};
        return true;
    }
    if (b >= 32 && b < 127) {
        *key = {b, 0};
        return true;
    }
    return false;
}

// A full key string match at the front: its index, and whether a longer one may follow.
int match_key_string(const uint8_t* bytes, size_t size, bool* prefix_of_one) {
    int best = -1;
    size_t best_length = 0;
    *prefix_of_one = false;
    for (int i = 0; i < key_string_count; ++i) {
        const char* s = key_strings[i].text;
        if (s[1] == 0 && static_cast<uint8_t>(s[0]) != 27) continue;
        const size_t n = strlen(s);
        if (n <= size) {
            if (memcmp(bytes, s, n) == 0 && n > best_length) {
                best = i;
                best_length = n;
            }
        } else if (memcmp(bytes, s, size) == 0) {
            *prefix_of_one = true;
        }
    }
    return best;
}
}  // namespace

void terminal_keys_load(key_string_lookup lookup) {
    key_string_count = 0;
    if (lookup == nullptr) return;
    // The plain keys first: where two names share a string, the first one listed wins.
    for (const key_string_name& k : key_names) add_key_string(lookup(k.capability), k.code, k.mods);
    char name[16];
    for (const auto& m : modifier_suffixes)
        for (const auto& k : modified_key_stems) {
            snprintf(name, sizeof name, "%s%s", k.stem, m.suffix);
            add_key_string(lookup(name), k.code, m.mods);
        }
    for (int group = 0; group < function_group_count; ++group)
        for (int i = 0; i < 12; ++i) {
            snprintf(name, sizeof name, "kf%d", 13 + group * 12 + i);
            add_key_string(lookup(name), function_key_codes[i], function_group_mods[group]);
        }
}

size_t terminal_decode_keys(const uint8_t* bytes, size_t size, bool final,
                            void (*sink)(const terminal_key&)) {
    size_t at = 0;
    while (at < size) {
        const uint8_t* p = bytes + at;
        const size_t left = size - at;
        bool may_grow = false;
        const int found = match_key_string(p, left, &may_grow);
        if (may_grow && !final) break;
        const bool introducer = p[0] == 27 && left >= 2 && (p[1] == '[' || p[1] == 'O');
        const control_sequence sequence =
            introducer ? scan_sequence(p, left) : control_sequence{sequence_broken, 0};
        // The entry's own string first, unless the bytes hold a longer whole sequence.
        if (found >= 0) {
            const size_t n = strlen(key_strings[found].text);
            if (sequence.state != sequence_whole || n >= sequence.length) {
                sink({key_strings[found].code, key_strings[found].mods});
                at += n;
                continue;
            }
        }
        if (introducer) {
            if (sequence.state == sequence_partial && !final) break;
            terminal_key key;
            if (sequence.state == sequence_whole) {
                // Not in the entry: xterm's convention, or nothing (never its bytes as keys).
                if (xterm_key(p, sequence.length, &key)) sink(key);
                at += sequence.length;
                continue;
            }
            if (sequence.length > 2) {
                // A sequence cut off: dropped up to the byte that ended it.
                at += sequence.length;
                continue;
            }
            // Nothing after Esc [ or Esc O continues a sequence: Alt+[ or Alt+O.
            sink({p[1], key_mod_alt});
            at += 2;
            continue;
        }
        if (p[0] == 27 && left >= 2 && p[1] != 27) {
            // Esc before a key: the key with Alt (Alt+letter, Alt+digit, Alt+Enter).
            terminal_key key;
            if (plain_key(p[1], &key) && key.code != terminal_break_code && key.code != terminal_pause_code) {
                key.mods |= key_mod_alt;
                sink(key);
                at += 2;
                continue;
            }
        }
        if (p[0] == 27 && left == 1 && !final) break;
        if (p[0] >= 0x80) {
            // A byte that cannot start or continue a character is dropped alone; the
            // bytes after it keep their meaning.
            uint8_t low = 0, high = 0;
            const size_t n = utf8_length(p[0], &low, &high);
            size_t valid = n > 0 ? 1 : 0;
            for (; valid > 0 && valid < n && valid < left; ++valid) {
                if (p[valid] < low || p[valid] > high) {
                    valid = 0;
                    break;
                }
                low = 0x80;
                high = 0xBF;
            }
            if (valid > 0 && valid < n) {
                if (!final) break;  // the rest of the character may still come
                valid = 0;
            }
            if (valid == 0) {
                ++at;
                continue;
            }
            uint32_t u = p[0] & (0x7Fu >> n);
            for (size_t i = 1; i < n; ++i) u = u << 6 | (p[i] & 0x3Fu);
            const int c = cp437_from_unicode(u);
            if (c > 0) sink({c, 0});
            at += n;
            continue;
        }
        terminal_key key;
        if (plain_key(p[0], &key)) sink(key);
        ++at;
    }
    return at;
}

void terminal_deliver_key(const terminal_key& key, void (*press)(int32_t), void (*release)(int32_t)) {
    if (key.mods & key_mod_shift) press(code_left_shift);
    if (key.mods & key_mod_ctrl) press(code_left_ctrl);
    if (key.mods & key_mod_alt) press(code_left_alt);
    press(key.code);
    release(key.code);
    if (key.mods & key_mod_alt) release(code_left_alt);
    if (key.mods & key_mod_ctrl) release(code_left_ctrl);
    if (key.mods & key_mod_shift) release(code_left_shift);
}

int dialog_key(const terminal_key& key, bool yes_no, int* selected) {
    if (key.mods & (key_mod_ctrl | key_mod_alt)) return 0;
    const int32_t c = key.code;
    if (!yes_no) {
        if (c == 13 || c == ' ' || c == 27 || c == 'o' || c == 'O') return 1;
        return 0;
    }
    if (c == 'y' || c == 'Y') return 6;
    if (c == 'n' || c == 'N' || c == 27) return 7;
    if (c == 13 || c == ' ') return *selected == 0 ? 6 : 7;
    if (c == 9 || c == 0x4B00 || c == 0x4D00) *selected = 1 - *selected;
    return 0;
}
