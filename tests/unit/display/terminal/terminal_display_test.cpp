// The terminal display's pure parts: character tables, colours, the cell diff, key
// decoding and delivery, and the dialog's keys.
#include "runtime/frontends/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
TEST(TerminalCharacters, Utf8TableMatchesKnownCharactersAndIsOneToOne) {
    const struct {
        uint8_t code;
        const char* text;
    } known[] = {{0x41, "A"},      {0x01, "\u263A"}, {0x82, "\u00E9"}, {0xB0, "\u2591"},
                 {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"},
                 {0x7F, "\u2302"}, {0x9E, "\u20A7"}, {0x00, " "}};
    // EXPECT_STREQ compares the text and not the pointers, so the table may hold its strings
    // anywhere. The code is streamed as an int because a uint8_t would print as a raw character in
    // the failure message.
    for (const auto& k : known) EXPECT_STREQ(cp437_utf8(k.code), k.text) << int(k.code);
    std::set<std::string> seen;
    // The check for duplicates starts at 1 because code 0 is drawn as a space, the same text as
    // code 0x20, and would be counted as a repeat.
    for (int c = 1; c < 256; ++c) {
        EXPECT_TRUE(seen.insert(cp437_utf8(static_cast<uint8_t>(c))).second) << "duplicate at " << c;
        // U+0000 maps to no code and gives -1, although code 0 has a text of its own: the way back
        // from the space leads to 0x20.
        EXPECT_EQ(cp437_from_unicode(0), -1);
    }
}

TEST(TerminalCharacters, UnicodeMapsBackToTheSameCode) {
    for (int c = 1; c < 256; ++c) {
        // The character's number is rebuilt from its UTF-8 bytes by hand. Code 0xC9 is E2 95 94:
        // 0x2 << 12, 0x15 << 6 and 0x14 add up to 0x2554. The branches cover one to three bytes,
        // so a table entry of four bytes would be misread here.
        const unsigned char* t = reinterpret_cast<const unsigned char*>(cp437_utf8(static_cast<uint8_t>(c)));
        uint32_t u = t[0];
        if (t[0] >= 0xE0)
            u = (t[0] & 0x0Fu) << 12 | (t[1] & 0x3Fu) << 6 | (t[2] & 0x3Fu);
        else if (t[0] >= 0xC0)
            u = (t[0] & 0x1Fu) << 6 | (t[1] & 0x3Fu);
        EXPECT_EQ(cp437_from_unicode(u), c);
    }
}

TEST(TerminalCharacters, AsciiStandInsArePrintableAndKeepAscii) {
    for (int c = 0; c < 256; ++c) {
        const char a = cp437_ascii(static_cast<uint8_t>(c));
        EXPECT_GE(a, 32) << c;
        EXPECT_LE(a, 126) << c;
        // Code 127 is left out of the identity range because code page 437 draws a house there and
        // 127 is not printable in ASCII. It needs a substitute like the codes below 32 and above
        // 127.
        if (c >= 32 && c < 127) {
            EXPECT_EQ(a, c);
        }
    }
    const struct {
        uint8_t code;
        char ascii;
    } samples[] = {{0x82, 'e'}, {0x8E, 'A'}, {0xB3, '|'}, {0xC4, '-'}, {0xC9, '+'}, {0xDB, '#'}, {0x10, '>'}};
    // Accented letters lose their accent, line-drawing corners become a plus and the full block a
    // hash, so boxes and words stay readable without UTF-8.
    for (const auto& s : samples) EXPECT_EQ(cp437_ascii(s.code), s.ascii) << int(s.code);
}

TEST(TerminalCharacters, LocaleNamesUtf8) {
    // The arguments are in order of rank: "C" in the first wins over a UTF-8 name in the third,
    // and a UTF-8 name in the second wins over "C" in the third. A null one is passed over, and
    // with all three null the answer is false. Both spellings, "UTF-8" and "utf8", count.
    const struct {
        const char *all, *ctype, *lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "C", false},
        {"C", nullptr, "en_US.UTF-8", false},
        {"", "de_DE.utf8", "C", true},
        {nullptr, nullptr, nullptr, false},
        {nullptr, "C.UTF-8", nullptr, true},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(locale_is_utf8(c.all, c.ctype, c.lang), c.utf8) << (c.lang ? c.lang : "-");
}

// The default text palette (CGA order).
const uint32_t cga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(TerminalColours, DepthFromEnvironmentAndTerminfo) {
    // The first argument decides when it is "truecolor" or "24bit", whatever the colour count
    // says. Another word such as "yes" is ignored and the count decides. The flag alone is also
    // enough for 24 bits. A count of -1, which terminfo gives for a missing number, falls back to
    // 16 colours just as 8 does.
    EXPECT_EQ(colour_depth_of("truecolor", 8, false), colour_depth_24bit);
    EXPECT_EQ(colour_depth_of("24bit", 256, false), colour_depth_24bit);
    EXPECT_EQ(colour_depth_of(nullptr, 8, true), colour_depth_24bit);
    EXPECT_EQ(colour_depth_of(nullptr, 256, false), colour_depth_256);
    EXPECT_EQ(colour_depth_of("yes", 256, false), colour_depth_256);
    EXPECT_EQ(colour_depth_of(nullptr, 8, false), colour_depth_16);
    EXPECT_EQ(colour_depth_of(nullptr, -1, false), colour_depth_16);
}

TEST(TerminalColours, CgaColoursGoToTheirAnsiTwinsAnd256Neighbours) {
    // CGA numbers have blue in bit 0 and red in bit 2, while ANSI has them the other way round. So
    // 1 (blue) becomes 4, 4 becomes 1 and 6 becomes 3, green keeps its place, and the bright half
    // is the same order plus 8.
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(nearest_16_colour(cga[i]), ansi[i]) << i;
    // The expected indexes lie in the colour cube (16 + 36r + 6g + b, with levels 0, 95, 135, 175,
    // 215, 255) or the grey ramp from 232. 0xAA is nearest to 175, level 3, so 0xAA0000 gives 16 +
    // 108 = 124. Grey 0xAA (170) is closer to the ramp's 168 than to 175 and gives 248. Black and
    // white go to 16 and 231, not to entries below 16, whose colours a terminal's user can change.
    const struct {
        uint32_t rgb;
        int index;
    } in_256[] = {{0x000000, 16},  {0xFFFFFF, 231}, {0xAA0000, 124}, {0x0000AA, 19},
                  {0xAAAAAA, 248}, {0x555555, 240}, {0xFF5555, 203}, {0x5f87af, 67}};
    for (const auto& c : in_256) EXPECT_EQ(nearest_256_colour(c.rgb), c.index) << std::hex << c.rgb;
}

// Builds the output style the diff tests share, so that expected strings can be worked out from
// the cga table. The palette entries carry 0xFF in their top byte, and only the lower 24 bits show
// up in the colours written.
terminal_output_style style_of(terminal_colour_depth depth, bool utf8) {
    terminal_output_style s{};
    s.utf8 = utf8;
    s.depth = depth;
    for (int i = 0; i < 16; ++i) s.palette[i] = 0xFF000000u | cga[i];
    return s;
}

// An 80x25 page of spaces in grey on black, with text put in.
struct page_fixture {
    // Two bytes for each cell, the character first and then its attribute, row after row. The
    // attribute has the foreground in the low four bits, the background in the next three and
    // blinking in the top bit.
    uint8_t cells[80 * 25 * 2];
    page_fixture() {
        for (int i = 0; i < 80 * 25; ++i) {
            cells[i * 2] = ' ';
            cells[i * 2 + 1] = 0x07;
        }
    }
    // Writes one attribute under the whole text and stops at the terminating zero. Nothing is
    // clipped: text that passes column 79 runs on into the next row, and past the last row it
    // would leave the array, so callers must keep it on the page.
    void put(int col, int row, const char* text, uint8_t attr) {
        for (int i = 0; text[i] != 0; ++i) {
            cells[(row * 80 + col + i) * 2] = static_cast<uint8_t>(text[i]);
            cells[(row * 80 + col + i) * 2 + 1] = attr;
        }
    }
    // The cursor is fixed at column 3, row 4, counted from zero, which the terminal's own
    // coordinates write as row 5, column 4. The blink phase and the cursor's visibility are the
    // two things a test can vary without touching the cells.
    terminal_view view(int phase = 0, bool cursor = false) const {
        terminal_view v;
        compose_view(&v, cells, 80, 25, phase, true, 3, 4, cursor);
        return v;
    }
};

TEST(TerminalDiff, FirstWriteDrawsEverythingThenOnlyChangedCells) {
    page_fixture page;
    page.put(0, 0, "Hello", 0x0E);
    // This record carries what the terminal already shows from one terminal_diff call to the next.
    // It starts zeroed, so the first call cannot skip a cell.
    terminal_written written{};
    std::string out;
    const terminal_output_style s = style_of(colour_depth_24bit, true);
    terminal_diff(&written, page.view(), s, &out);
    EXPECT_NE(out.find("\033[1;1H"), std::string::npos);
    // Attribute 0x0E is colour 14 on colour 0, so the foreground is 0xFFFF55, written as
    // 255;255;85. The five letters follow one colour sequence because their attribute is the same.
    EXPECT_NE(out.find("\033[0;38;2;255;255;85;48;2;0;0;0mHello"), std::string::npos) << out;
    // Every cell needs at least one byte of text, so a full redraw cannot be shorter than 2000
    // bytes. The bound leaves the number of escape sequences open.
    EXPECT_GE(out.size(), 80u * 25u);

    out.clear();
    terminal_diff(&written, page.view(), s, &out);
    EXPECT_EQ(out, "") << "an unchanged page writes nothing";

    page.put(10, 3, "ab", 0x1F);
    out.clear();
    terminal_diff(&written, page.view(), s, &out);
    // Positions count from 1 on the terminal, so column 10, row 3 becomes 4;11. Attribute 0x1F is
    // white on colour 1, 0x0000AA, which is 0;0;170. The second letter needs neither a new
    // position nor new colours.
    EXPECT_EQ(out, "\033[4;11H\033[0;38;2;255;255;255;48;2;0;0;170mab\033[0m");
}

TEST(TerminalDiff, ColourDepthsAndAsciiStandIns) {
    page_fixture page;
    page.put(0, 0, "\xC9", 0x4E);  // yellow on red
    // The same cell in each depth: 0xFFFF55 is 16 + 180 + 30 + 1 = 227 in the cube and 0xAA0000 is
    // 124. With 16 colours yellow is ANSI 11, written as 93 (90 + 3), and red is ANSI 1, written
    // as 41.
    const struct {
        terminal_colour_depth depth;
        bool utf8;
        const char* expected;
    } cases[] = {
        {colour_depth_24bit, true, "\033[0;38;2;255;255;85;48;2;170;0;0m\u2554"},
        {colour_depth_256, true, "\033[0;38;5;227;48;5;124m\u2554"},
        {colour_depth_16, false, "\033[0;93;41m+"},
    };
    for (const auto& c : cases) {
        page_fixture blank;
        terminal_written written{};
        std::string out;
        // The blank page is written first and its output thrown away, so the record matches all
        // cells but one. The second diff then holds just the changed cell and can be compared as a
        // whole string.
        terminal_diff(&written, blank.view(), style_of(c.depth, c.utf8), &out);
        out.clear();
        terminal_diff(&written, page.view(), style_of(c.depth, c.utf8), &out);
        EXPECT_EQ(out, std::string("\033[1;1H") + c.expected + "\033[0m");
    }
}

TEST(TerminalDiff, BlinkingCellsFollowThePhaseAndTheCursorIsShownWhereThePageHasIt) {
    page_fixture page;
    // In 0x87 the top bit means blinking and does not brighten the background, which stays colour
    // 0. That is why the hidden phase below uses 30;40.
    page.put(5, 5, "B", 0x87);
    terminal_written written{};
    std::string out;
    const terminal_output_style s = style_of(colour_depth_16, true);
    terminal_diff(&written, page.view(0, true), s, &out);
    EXPECT_NE(out.find("\033[5;4H\033[?25h"), std::string::npos) << "cursor at column 4, row 5";
    out.clear();
    // The cursor is hidden before drawing and then put back at its own place and shown again,
    // since writing the cell at 6;6 moves it away.
    terminal_diff(&written, page.view(1, true), s, &out);
    // Only the blinking cell changes: its foreground takes the background's colour.
    EXPECT_EQ(out, "\033[?25l\033[6;6H\033[0;30;40mB\033[0m\033[5;4H\033[?25h");
    out.clear();
    // The phase stays at 1, so no cell differs and turning the cursor off costs one sequence, with
    // no colour reset because no colour was set.
    terminal_diff(&written, page.view(1, false), s, &out);
    EXPECT_EQ(out, "\033[?25l");
}

// The last colour set in a burst of output: the parameters of its last SGR sequence
// ("" for a reset), or null when it sets none.
const char* last_colours(const std::string& out, std::string* parameters) {
    size_t at = std::string::npos;
    // Each pass steps on by one byte only, so a sequence that turns out not to set colours, such
    // as a cursor move, does not hide the one after it. The question mark in "\033[?25h" ends the
    // run of digits at once, so that is not taken for a colour either.
    for (size_t p = out.find("\033["); p != std::string::npos; p = out.find("\033[", p + 1)) {
        size_t end = p + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
        if (end < out.size() && out[end] == 'm') {
            at = p;
            *parameters = out.substr(p + 2, end - p - 2);
        }
    }
    // The returned pointer looks into the caller's string, so it holds only until that string is
    // changed or destroyed. With no colour sequence found, the string is left as it was and null
    // comes back.
    return at == std::string::npos ? nullptr : parameters->c_str();
}

TEST(TerminalDiff, EveryBurstEndsWithTheColoursReset) {
    // A burst cut short by the terminal being given back must not leave its colours on
    // the shell's screen: whatever a burst sets, its last colour change is a reset.
    page_fixture page;
    page.put(0, 0, "Hello", 0x1E);
    page.put(5, 5, "B", 0x87);
    const struct {
        const char* name;
        int phase;
        bool cursor;
        const char* changed;  // text put at row 10 before the burst, or null
    } cases[] = {
        {"first whole screen", 0, false, nullptr},
        {"one changed cell", 0, false, "x"},
        {"a blink phase flip with the cursor", 1, true, nullptr},
        {"a changed line with the cursor", 1, true, "spell selected: HEAL"},
    };
    for (terminal_colour_depth depth : {colour_depth_24bit, colour_depth_256, colour_depth_16}) {
        // One record and one page run through all four cases, so their order matters. The first
        // burst draws the whole screen, and each later one has just its own change to draw: new
        // text, or the flip of the blinking cell from phase 0 to 1. The last case keeps the phase
        // and would draw nothing without its text.
        terminal_written written{};
        page_fixture now = page;
        for (const auto& c : cases) {
            if (c.changed != nullptr) now.put(3, 10, c.changed, 0x4F);
            std::string out, parameters;
            terminal_diff(&written, now.view(c.phase, c.cursor), style_of(depth, true), &out);
            ASSERT_NE(last_colours(out, &parameters), nullptr) << c.name << ": nothing drawn";
            // Both "\033[m" and "\033[0m" reset the colours, so an empty parameter list is
            // accepted as well as "0".
            EXPECT_TRUE(parameters == "" || parameters == "0")
                << c.name << ": ends with colours " << parameters;
        }
    }
}

TEST(TerminalDiff, InvalidWrittenStateRedrawsAll) {
    page_fixture page;
    terminal_written written{};
    std::string out;
    const terminal_output_style s = style_of(colour_depth_16, true);
    terminal_diff(&written, page.view(), s, &out);
    out.clear();
    // The record still matches the page cell for cell, so only this flag can cause the redraw: its
    // contents must not be compared while it is false.
    written.valid = false;  // after a resize or a clear
    terminal_diff(&written, page.view(), s, &out);
    EXPECT_GE(out.size(), 80u * 25u);
}

// ---- keys ----------------------------------------------------------------------------
// xterm's key strings (a part of its entry), as terminfo gives them.
const struct {
    // The names follow xterm's habit of a modifier digit after the key: 2 is Shift, 3 Alt, 5 Ctrl,
    // 6 Ctrl+Shift, 7 Ctrl+Alt. Function keys go on counting in groups of twelve instead: kf13 is
    // Shift+F1, kf25 Ctrl+F1, kf37 Ctrl+Shift+F1, kf49 Alt+F1 and kf61 Alt+Shift+F1. So kf52 is
    // Alt+F4 (49 + 3).
    const char *name, *text;
} xterm_table[] = {
    {"kcuu1", "\033OA"},    {"kcud1", "\033OB"},    {"kcub1", "\033OD"},    {"kcuf1", "\033OC"},
    {"khome", "\033OH"},    {"kend", "\033OF"},     {"kpp", "\033[5~"},     {"knp", "\033[6~"},
    {"kich1", "\033[2~"},   {"kdch1", "\033[3~"},   {"kf1", "\033OP"},      {"kf5", "\033[15~"},
    {"kf10", "\033[21~"},   {"kf11", "\033[23~"},   {"kf12", "\033[24~"},   {"kbs", "\177"},
    {"kcbt", "\033[Z"},     {"kUP", "\033[1;2A"},   {"kUP5", "\033[1;5A"},  {"kDN5", "\033[1;5B"},
    {"kLFT5", "\033[1;5D"}, {"kRIT5", "\033[1;5C"}, {"kUP3", "\033[1;3A"},  {"kLFT3", "\033[1;3D"},
    {"kRIT6", "\033[1;6C"}, {"kHOM5", "\033[1;5H"}, {"kEND7", "\033[1;7F"}, {"kDC5", "\033[3;5~"},
    {"kNXT3", "\033[6;3~"}, {"kLFT", "\033[1;2D"},  {"kf13", "\033[1;2P"},  {"kf25", "\033[1;5P"},
    {"kf36", "\033[24;5~"}, {"kf37", "\033[1;6P"},  {"kf49", "\033[1;3P"},  {"kf52", "\033[1;3S"},
    {"kf60", "\033[24;3~"}, {"kf61", "\033[1;4P"}};

// Plays the part of the terminfo lookup handed to terminal_keys_load. Null says that the entry has
// no such key, which is also the answer for the names left out of the table, such as kf2.
const char* xterm_strings(const char* name) {
    for (const auto& t : xterm_table)
        if (strcmp(t.name, name) == 0) return t.text;
    return nullptr;
}

// The decoder's callback receives nothing but the key, so the keys are gathered in this shared
// list. Whoever starts a new decoding must clear it first, as decode, decode_with and
// start_reading do.
std::vector<terminal_key> decoded;
void record_key(const terminal_key& k) {
    decoded.push_back(k);
}

// Decodes with xterm's strings, which are loaded afresh each time because another test may have
// loaded different ones. With final true the bytes are all there will be, so an unfinished
// sequence is settled now; with false it is left over. The number of bytes consumed goes to used.
std::vector<terminal_key> decode(const std::string& bytes, bool final, size_t* used = nullptr) {
    decoded.clear();
    terminal_keys_load(xterm_strings);
    size_t n =
        terminal_decode_keys(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, record_key);
    if (used != nullptr) *used = n;
    return decoded;
}

// Presses are stored as the code and releases as its negative, so that one list shows both the
// order and the pairing of the two.
std::vector<int32_t> events;
void record_press(int32_t k) {
    events.push_back(k);
}
void record_release(int32_t k) {
    events.push_back(-k);
}

TEST(TerminalKeys, SequencesDecodeToTheWindowsKeyCodes) {
    // Keys without a character have their scan code in the upper byte and zero in the lower, so Up
    // is 0x4800. Esc before a character means Alt, and a control byte becomes its letter with
    // Ctrl, 0x01 giving 'a', apart from 0x03 and 0x13, which have codes of their own. In "\0337"
    // the octal escape ends after three digits, so the 7 is a separate character.
    const struct {
        const char* bytes;
        int32_t code;
        int mods;
    } cases[] = {
        {"q", 'q', 0},
        {"X", 'X', 0},
        {"\r", 13, 0},
        {"\033", 27, 0},
        {"\177", 8, 0},
        {"\t", 9, 0},
        {"\033OA", 0x4800, 0},
        {"\033OB", 0x5000, 0},
        {"\033OD", 0x4B00, 0},
        {"\033OC", 0x4D00, 0},
        {"\033OH", 0x4700, 0},
        {"\033OF", 0x4F00, 0},
        {"\033[5~", 0x4900, 0},
        {"\033[6~", 0x5100, 0},
        {"\033[2~", 0x5200, 0},
        {"\033[3~", 0x5300, 0},
        {"\033OP", 0x3B00, 0},
        {"\033[15~", 0x3F00, 0},
        {"\033[21~", 0x4400, 0},
        {"\033[23~", 0x8500, 0},
        {"\033[24~", 0x8600, 0},
        {"\033[Z", 9, key_mod_shift},
        {"\033x", 'x', key_mod_alt},
        {"\0337", '7', key_mod_alt},
        {"\033\r", 13, key_mod_alt},
        {"\x03", terminal_break_code, 0},
        {"\x13", terminal_pause_code, 0},
        {"\x01", 'a', key_mod_ctrl},
        {"\xc3\xa9", 0x82, 0},
    };
    for (const auto& c : cases) {
        auto keys = decode(c.bytes, true);
        ASSERT_EQ(keys.size(), 1u) << c.bytes;
        EXPECT_EQ(keys[0].code, c.code) << c.bytes;
        EXPECT_EQ(keys[0].mods, c.mods) << c.bytes;
    }
}

// Keys with modifiers, from terminfo's extended names (xterm's strings).
TEST(TerminalKeys, ModifiedKeysDecodeToTheKeyWithItsModifiers) {
    // The number after the semicolon is one more than a sum of Shift 1, Alt 2 and Ctrl 4. So 6 is
    // 1 + 5, Ctrl+Shift, and 7 is 1 + 6, Ctrl+Alt.
    const int ctrl = key_mod_ctrl, alt = key_mod_alt, shift = key_mod_shift;
    const struct {
        const char* bytes;
        int32_t code;
        int mods;
    } cases[] = {
        {"\033[1;2A", 0x4800, shift},        {"\033[1;5A", 0x4800, ctrl},
        {"\033[1;5B", 0x5000, ctrl},         {"\033[1;5D", 0x4B00, ctrl},
        {"\033[1;5C", 0x4D00, ctrl},         {"\033[1;3A", 0x4800, alt},
        {"\033[1;3D", 0x4B00, alt},          {"\033[1;6C", 0x4D00, ctrl | shift},
        {"\033[1;5H", 0x4700, ctrl},         {"\033[1;7F", 0x4F00, ctrl | alt},
        {"\033[3;5~", 0x5300, ctrl},         {"\033[6;3~", 0x5100, alt},
        {"\033[1;2D", 0x4B00, shift},        {"\033[1;2P", 0x3B00, shift},
        {"\033[1;5P", 0x3B00, ctrl},         {"\033[24;5~", 0x8600, ctrl},
        {"\033[1;6P", 0x3B00, ctrl | shift}, {"\033[1;3P", 0x3B00, alt},
        {"\033[1;3S", 0x3E00, alt},          {"\033[24;3~", 0x8600, alt},
        {"\033[1;4P", 0x3B00, alt | shift},
    };
    for (const auto& c : cases) {
        auto keys = decode(c.bytes, true);
        // The message leaves out the leading Esc, so that printing a failure does not send a live
        // escape sequence to the terminal.
        ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
        EXPECT_EQ(keys[0].code, c.code) << c.bytes + 1;
        EXPECT_EQ(keys[0].mods, c.mods) << c.bytes + 1;
    }
    // Waiting for the rest of a modified key's string, not taking its start as Alt+[.
    size_t used = 99;
    EXPECT_TRUE(decode("\033[1;5", false, &used).empty());
    EXPECT_EQ(used, 0u);
}

// Alt+F4 reaches the keyboard as the window gives it, which ends the program there.
TEST(TerminalKeys, AltF4IsDeliveredAsAltHeldAroundF4) {
    auto keys = decode("\033[1;3S", true);
    ASSERT_EQ(keys.size(), 1u);
    events.clear();
    terminal_deliver_key(keys[0], record_press, record_release);
    EXPECT_EQ(events, (std::vector<int32_t>{100308, 0x3E00, -0x3E00, -100308}));
}

TEST(TerminalKeys, PartialSequencesWaitUnlessFinal) {
    // The start of 99 is a value that none of these inputs can produce, so a count that was never
    // written would show up.
    size_t used = 99;
    // The plain letter is delivered at once and only the unfinished sequence after it is held
    // back, which is why one byte is consumed out of four.
    EXPECT_TRUE(decode("a\033[1", false, &used).size() == 1);
    EXPECT_EQ(used, 1u);
    EXPECT_TRUE(decode("\033", false, &used).empty());
    EXPECT_EQ(used, 0u);
    // These are two bytes of a three-byte character, which waits for its end just as an escape
    // sequence does.
    EXPECT_TRUE(decode("\xe2\x95", false, &used).empty());
    EXPECT_EQ(used, 0u);
    auto keys = decode("qw\033OAe", false, &used);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[2].code, 0x4800);
    EXPECT_EQ(used, 6u);
}

// What a terminal has waiting at each read, and the clock the reads see.
std::vector<std::string> waiting_reads;
bool input_ends = false;
uint64_t clock_now = 0;
// Follows the contract of the real read: a positive count of bytes, 0 when nothing is waiting now,
// and -1 when the input has ended. The end is reported only after all waiting text is handed out.
// One call never joins two entries, and an entry larger than the buffer keeps its rest for the
// next call.
int scripted_read(uint8_t* buffer, size_t size) {
    if (waiting_reads.empty()) return input_ends ? -1 : 0;
    std::string& next = waiting_reads.front();
    const size_t n = next.size() < size ? next.size() : size;
    memcpy(buffer, next.data(), n);
    next.erase(0, n);
    if (next.empty()) waiting_reads.erase(waiting_reads.begin());
    return static_cast<int>(n);
}
uint64_t scripted_clock() {
    return clock_now;
}
// The result turns false in the call that finds the input gone. Passing input_gone as true tells
// the reader not to read any more.
bool read_keys(terminal_key_bytes* in, bool input_gone = false) {
    return terminal_read_keys(in, scripted_read, input_gone, scripted_clock, record_key);
}
// xterm's keys, nothing decoded or waiting yet, the clock at `now`.
void start_reading(uint64_t now) {
    terminal_keys_load(xterm_strings);
    decoded.clear();
    waiting_reads.clear();
    input_ends = false;
    clock_now = now;
}

TEST(TerminalKeys, AnEscAloneWaitsForTheRestThenIsTakenAsItStands) {
    start_reading(1000);
    terminal_key_bytes in = {};
    waiting_reads = {"\033"};
    EXPECT_TRUE(read_keys(&in));
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(terminal_key_wait_ms(in, 1000), terminal_escape_wait_ms);
    // A read that brings no bytes must not restart the wait. Ten milliseconds after the Esc came,
    // ten fewer are left, and long after it the answer is 0 and not a negative number.
    clock_now = 1010;
    EXPECT_TRUE(read_keys(&in));
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(terminal_key_wait_ms(in, 1010), terminal_escape_wait_ms - 10);
    EXPECT_EQ(terminal_key_wait_ms(in, 2000), 0);
    clock_now = 1000 + terminal_escape_wait_ms;
    EXPECT_TRUE(read_keys(&in));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].code, 27);
    // With nothing pending the wait is -1, which differs from 0: there is no deadline at all, as
    // opposed to one that has passed.
    EXPECT_EQ(terminal_key_wait_ms(in, clock_now), -1);
}

TEST(TerminalKeys, TheRestOfAStringWithinItsWaitCompletesOneKey) {
    start_reading(50);
    terminal_key_bytes in = {};
    waiting_reads = {"x\033["};
    EXPECT_TRUE(read_keys(&in));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].code, 'x');
    // More bytes push the wait on from when they came.
    clock_now = 70;
    waiting_reads = {"1;5"};
    EXPECT_TRUE(read_keys(&in));
    EXPECT_EQ(decoded.size(), 1u);
    // The wait now counts from 70, when the second part came, and not from 50. At 80 ten
    // milliseconds of it have gone.
    EXPECT_EQ(terminal_key_wait_ms(in, 80), terminal_escape_wait_ms - 10);
    clock_now = 90;
    waiting_reads = {"A"};
    EXPECT_TRUE(read_keys(&in));
    ASSERT_EQ(decoded.size(), 2u);
    // The three reads together make "\033[1;5A", Up with Ctrl, and the x in front was delivered by
    // the first read without waiting for them.
    EXPECT_EQ(decoded[1].code, 0x4800);
    EXPECT_EQ(decoded[1].mods, key_mod_ctrl);
    EXPECT_EQ(in.pending, 0u);
}

TEST(TerminalKeys, InputThatGoesTakesTheStringAsItStandsAndSaysSo) {
    start_reading(5);
    terminal_key_bytes in = {};
    waiting_reads = {"\033"};
    input_ends = true;
    // The Esc and the end of the input are found in the same call. The clock has not moved, so the
    // key comes out because nothing can follow it and not because its wait ran out.
    EXPECT_FALSE(read_keys(&in));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].code, 27);
    // Once gone it is not read again, and nothing waits.
    waiting_reads = {"q"};
    // The result is true again: the loss was reported by the call that found it, and a caller that
    // already passes input_gone is not told twice.
    EXPECT_TRUE(read_keys(&in, true));
    EXPECT_EQ(decoded.size(), 1u);
    EXPECT_EQ(terminal_key_wait_ms(in, clock_now), -1);
    input_ends = false;
}

TEST(TerminalKeys, AStringFillingTheWholeBufferDoesNotWaitForRoom) {
    start_reading(0);
    terminal_key_bytes in = {};
    std::string endless = "\033[";
    while (endless.size() < sizeof in.bytes) endless += "1;";
    // The first entry is cut to exactly the size of the buffer and holds a sequence that has not
    // ended. If it were kept whole there would be no room to read into, and the z behind it could
    // never arrive.
    waiting_reads = {endless.substr(0, sizeof in.bytes), "z"};
    EXPECT_TRUE(read_keys(&in));
    EXPECT_LT(in.pending, sizeof in.bytes);
    EXPECT_TRUE(read_keys(&in));
    clock_now = terminal_escape_wait_ms;
    EXPECT_TRUE(read_keys(&in));
    ASSERT_FALSE(decoded.empty());
    // Only the last key is compared, which leaves open what the cut sequence itself turns into.
    // What matters is that the z gets through and nothing stays behind.
    EXPECT_EQ(decoded.back().code, 'z');
    EXPECT_EQ(in.pending, 0u);
}

// screen-256color's key strings (GNU screen, tmux): no modified keys at all.
const char* screen_strings(const char* name) {
    // The table is local, but its pointers are to string literals, so the result stays valid after
    // the return. Home and End differ from xterm's here: "\033[1~" and "\033[4~" in place of
    // "\033OH" and "\033OF".
    const struct {
        const char *name, *text;
    } table[] = {
        {"kcuu1", "\033OA"},  {"kcud1", "\033OB"},  {"kcub1", "\033OD"}, {"kcuf1", "\033OC"},
        {"khome", "\033[1~"}, {"kend", "\033[4~"},  {"kpp", "\033[5~"},  {"knp", "\033[6~"},
        {"kich1", "\033[2~"}, {"kdch1", "\033[3~"}, {"kf1", "\033OP"},   {"kf2", "\033OQ"},
        {"kf3", "\033OR"},    {"kf4", "\033OS"},    {"kf5", "\033[15~"}, {"kf6", "\033[17~"},
        {"kf7", "\033[18~"},  {"kf8", "\033[19~"},  {"kf9", "\033[20~"}, {"kf10", "\033[21~"},
        {"kf11", "\033[23~"}, {"kf12", "\033[24~"}, {"kcbt", "\033[Z"},  {"kbs", "\177"},
    };
    for (const auto& t : table)
        if (strcmp(t.name, name) == 0) return t.text;
    return nullptr;
}
// An entry without any keys, which forces the decoder to rely on xterm's convention alone.
const char* no_strings(const char*) {
    return nullptr;
}

std::vector<terminal_key> decode_with(key_string_lookup lookup, const std::string& bytes, bool final,
                                      size_t* used = nullptr) {
    decoded.clear();
    // The decoder is not told which strings to use and works with those loaded last, so the load
    // has to come before each decoding.
    terminal_keys_load(lookup);
    const size_t n =
        terminal_decode_keys(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, record_key);
    if (used != nullptr) *used = n;
    return decoded;
}

// Keys as "code/mods" words, to compare whole lists with readable failures.
std::string key_list(const std::vector<terminal_key>& keys) {
    // Each key ends in a space, so q followed by Enter reads "113/0 13/0 " and an empty list gives
    // an empty string.
    std::string text;
    for (const terminal_key& k : keys) text += std::to_string(k.code) + "/" + std::to_string(k.mods) + " ";
    return text;
}
std::string key_list(std::initializer_list<terminal_key> keys) {
    return key_list(std::vector<terminal_key>(keys));
}

// Bytes shown with escapes, for failure messages.
std::string shown(const std::string& bytes) {
    std::string text;
    char hex[8];
    // The loop variable is unsigned on purpose. Where char is signed, 0xE9 would widen to a
    // negative int and print as ffffffe9, which does not fit the buffer either.
    for (unsigned char b : bytes) {
        if (b >= 32 && b < 127) {
            text.push_back(static_cast<char>(b));
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", b);
            text += hex;
        }
    }
    return text;
}

const int shift = key_mod_shift, ctrl = key_mod_ctrl, alt = key_mod_alt;
// All of these are above 0xFF, so none can be mistaken for a character, whose code is a single
// byte of code page 437.
const int32_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00, home = 0x4700, end = 0x4F00,
              page_up = 0x4900, page_down = 0x5100, insert = 0x5200, del = 0x5300, f1 = 0x3B00, f4 = 0x3E00,
              f5 = 0x3F00, f11 = 0x8500, f12 = 0x8600;

// Sequences screen's entry does not list (tmux and screen pass xterm's on; PuTTY sends
// CSI n ~ for F1-F4) become the key xterm's convention gives them, between plain keys.
const struct {
    // Meta adds 8 to the modifier sum and is ignored: 13 is 1 + 8 + 4, which leaves Ctrl, and 9
    // leaves nothing. The numbers before the tilde skip some values: 11 to 15 are F1 to F5, 17 to
    // 21 are F6 to F10, and 23 and 24 are F11 and F12.
    const char* bytes;
    // On the keypad the letter after "\033O" is the character plus 0x40: p (0x70) is '0', k (0x6B)
    // is '+' and M (0x4D) is 13. X does not fit that rule and stands for the equals sign.
    std::initializer_list<terminal_key> keys;
} unlisted_cases[] = {
    {"q\033[1;5Aw", {{'q', 0}, {up, ctrl}, {'w', 0}}},
    {"\033[1;2B", {{down, shift}}},
    {"\033[1;3C", {{right, alt}}},
    {"\033[1;4D", {{left, shift | alt}}},
    {"\033[1;6A", {{up, ctrl | shift}}},
    {"\033[1;7B", {{down, ctrl | alt}}},
    {"\033[1;8D", {{left, ctrl | alt | shift}}},
    {"\033[1;9A", {{up, 0}}},         // Meta alone: no key of its own
    {"\033[1;13C", {{right, ctrl}}},  // Meta+Ctrl
    {"\033[A", {{up, 0}}},
    {"\033[1A", {{up, 0}}},
    {"\033[H", {{home, 0}}},
    {"\033[F", {{end, 0}}},
    {"\033[1;5H", {{home, ctrl}}},
    {"\033[1;2F", {{end, shift}}},
    {"\033[E", {{0x4C00, 0}}},
    {"\033[1;2P", {{f1, shift}}},
    {"\033[1;5S", {{f4, ctrl}}},
    {"\033[1;3S", {{f4, alt}}},
    {"\033[11~", {{f1, 0}}},
    {"\033[12~\033[13~\033[14~", {{0x3C00, 0}, {0x3D00, 0}, {f4, 0}}},
    {"\033[11;2~", {{f1, shift}}},
    {"\033[15;5~", {{f5, ctrl}}},
    {"\033[17;3~\033[21;2~", {{0x4000, alt}, {0x4400, shift}}},
    {"\033[23;6~", {{f11, ctrl | shift}}},
    {"\033[24;2~", {{f12, shift}}},
    {"\033[7~\033[8~", {{home, 0}, {end, 0}}},
    {"\033[1;5~\033[4;2~", {{home, ctrl}, {end, shift}}},
    {"\033[2;3~", {{insert, alt}}},
    {"\033[3;5~", {{del, ctrl}}},
    {"\033[5;5~\033[6;2~", {{page_up, ctrl}, {page_down, shift}}},
    {"\033OH\033OF", {{home, 0}, {end, 0}}},
    {"\033Op\033Oy\033Ok\033OM", {{'0', 0}, {'9', 0}, {'+', 0}, {13, 0}}},
    // the keypad's first and last of SS3 j-y, its = (X)
    {"\033Oj\033Oo\033Om\033OX", {{'*', 0}, {'/', 0}, {'-', 0}, {'=', 0}}},
    // Listed by the entry: its keys, as before.
    {"\033OA\033[1~\033[4~\033[23~\033[Z", {{up, 0}, {home, 0}, {end, 0}, {f11, 0}, {9, shift}}},
};

TEST(TerminalKeys, UnlistedSequencesFollowXtermsConvention) {
    for (const auto& c : unlisted_cases)
        EXPECT_EQ(key_list(decode_with(screen_strings, c.bytes, true)), key_list(c.keys)) << shown(c.bytes);
}

// The two routes agree: every string of xterm's entry gives the same key without the
// entry, from xterm's convention alone.
TEST(TerminalKeys, ConventionGivesTheKeysTheEntryNames) {
    // For example kUP5 is found by its whole string in the entry, while without the entry the same
    // bytes are split into the final A for Up and the 5 for Ctrl. A difference between the two
    // would make a key change its meaning with the terminal's name.
    for (const auto& t : xterm_table) {
        if (t.text[0] != 27) continue;  // kbs: a single byte, no sequence
        const auto listed = decode_with(xterm_strings, t.text, true);
        ASSERT_EQ(listed.size(), 1u) << t.name;
        EXPECT_EQ(key_list(decode_with(no_strings, t.text, true)), key_list(listed)) << t.name;
    }
}

// A sequence neither knows is dropped whole: nothing of it arrives as keys, and the keys
// around it keep their meaning.
TEST(TerminalKeys, UnknownSequencesAreDroppedWhole) {
    // Several of these differ from a real key only in a number: "\033[2A" would be Up if it began
    // with 1, and "\033[12;40R" has the final letter of F3. So the decoder has to check the first
    // number as well as the last byte.
    const char* unknown[] = {
        "\033[1;5X",       // no key ends in X
        "\033[200~",       // bracketed paste start
        "\033[99~",        // no key numbered 99
        "\033[27;5;13~",   // modifyOtherKeys: three numbers
        "\033[1;5;7A",     // three numbers
        "\033[97;5u",      // kitty's keys
        "\033[12;40R",     // a cursor position report, not F3
        "\033[2A",         // a count
        "\033[?1;2c",      // device attributes
        "\033[>0;276;0c",  // secondary device attributes
        "\033[<0;3;4M",    // an SGR mouse report
        "\033[I\033[O",    // focus in and out
        "\033[1 q",        // an intermediate byte
        "\033[1 2~",       // an intermediate byte out of order
        "\033[1;5:3A",     // sub-parameters
        "\033Oz\033O~",    // SS3 with no key
        "\033Oi",          // just below the keypad's j-y
        "\033[1;5",        // cut off at the end, taken as it stands
    };
    for (const char* u : unknown) {
        // The cut-off sequence gets no b behind it, because the b would be taken as its final byte
        // and complete it. The others are already complete, so the b must come through as a key.
        const std::string bytes = std::string("a") + u + (strcmp(u, "\033[1;5") == 0 ? "" : "b");
        const std::string expected =
            strcmp(u, "\033[1;5") == 0 ? key_list({{'a', 0}}) : key_list({{'a', 0}, {'b', 0}});
        EXPECT_EQ(key_list(decode_with(screen_strings, bytes, true)), expected) << shown(bytes);
        EXPECT_EQ(key_list(decode_with(xterm_strings, bytes, true)), expected) << shown(bytes);
    }
}

// Esc [ and Esc O are Alt+[ and Alt+O when nothing continues a sequence after them; a
// byte that cuts a sequence short keeps its own meaning.
TEST(TerminalKeys, AltBracketAndAltOStayKeys) {
    // What counts is how far the sequence got. Cut off right after the bracket, it is Alt+[
    // followed by the next key. Once a number has come, as in "\033[12\r", the beginning is
    // dropped and only the byte that broke it off counts, so Ctrl+C still gets through as the
    // break code.
    const struct {
        const char* bytes;
        std::initializer_list<terminal_key> keys;
    } cases[] = {
        {"\033[", {{'[', alt}}},
        {"\033O", {{'O', alt}}},
        {"\033O1", {{'O', alt}, {'1', 0}}},
        {"\033O ", {{'O', alt}, {' ', 0}}},
        {"\033[\r", {{'[', alt}, {13, 0}}},
        {"\033[\033[A", {{'[', alt}, {up, 0}}},
        {"\033O\033", {{'O', alt}, {27, 0}}},
        {"\033[1;\003", {{terminal_break_code, 0}}},
        {"\033[12\rx", {{13, 0}, {'x', 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_list(decode_with(screen_strings, c.bytes, true)), key_list(c.keys)) << shown(c.bytes);
        EXPECT_EQ(key_list(decode_with(xterm_strings, c.bytes, true)), key_list(c.keys)) << shown(c.bytes);
    }
}

// Broken UTF-8: a byte that cannot start or continue a character is dropped alone.
const struct {
    // After a bad lead byte the next one is looked at afresh. In C3 C3 A9 the first C3 is dropped
    // because no continuation follows it, and the other two still make 0x82. Likewise the Esc
    // after a lone E9 starts its sequence normally. Characters that are well formed but not in
    // code page 437 are consumed whole and give no key.
    const char* bytes;
    std::initializer_list<terminal_key> keys;
} utf8_cases[] = {
    {"\xe9q w", {{'q', 0}, {' ', 0}, {'w', 0}}},  // Latin-1 "é"
    {"\xc3q", {{'q', 0}}},
    {"\xc3\xb1", {{0xA4, 0}}},  // "ñ" whole
    {"\xc3\xc3\xa9", {{0x82, 0}}},
    {"\x80\xbfq", {{'q', 0}}},          // lone continuation bytes
    {"\xc0\xafq\xc1\x81", {{'q', 0}}},  // overlong "/" and "A"
    {"\xe0\x80\xafq", {{'q', 0}}},      // overlong in three bytes
    {"\xed\xa0\x80q", {{'q', 0}}},      // a surrogate
    {"\xf4\x90\x80\x80q", {{'q', 0}}},  // past U+10FFFF
    {"\xf0\x9f\x98\x80q", {{'q', 0}}},  // a whole character with no code page 437 twin
    {"\xe2\x95q\xe2\x95\x90", {{'q', 0}, {0xCD, 0}}},
    {"\xff\xfeq\xf8\x88\x80\x80\x80w", {{'q', 0}, {'w', 0}}},
    {"\xe9\033OA", {{up, 0}}},
    {"\xc3\r", {{13, 0}}},
    {"\xe2\x95", {}},  // cut off at the end, taken as it stands
};

TEST(TerminalKeys, BrokenUtf8DropsOnlyTheBadByte) {
    for (const auto& c : utf8_cases)
        EXPECT_EQ(key_list(decode_with(xterm_strings, c.bytes, true)), key_list(c.keys)) << shown(c.bytes);
}

// Every sequence cut at every byte, the first part read before the rest has come (the
// decoder keeps what may still grow), gives the keys of the whole.
TEST(TerminalKeys, EverySplitGivesTheKeysOfTheWhole) {
    std::vector<std::string> texts;
    for (const auto& c : unlisted_cases) texts.push_back(std::string("a") + c.bytes + "b");
    for (const auto& c : utf8_cases) texts.push_back(std::string("a") + c.bytes + "b");
    // An Esc put directly before another sequence, and a second copy of the sequence after an x,
    // test that the end of one key and the start of the next are not mixed up by a cut between
    // them.
    for (const auto& t : xterm_table) texts.push_back(std::string("\033") + t.text + "x\033" + t.text);
    for (const char* t : {"\033[200~q", "\033[<0;3;4Mq", "\033[1 2~q", "\033Ozq", "\033[1;\003q", "\033O1q",
                          "\033[\rq", "\033\033[A", "qw\033x\0337"})
        texts.push_back(t);
    for (key_string_lookup lookup : {xterm_strings, screen_strings, no_strings}) {
        for (const std::string& text : texts) {
            // The whole text is decoded anew for each lookup, so every split is compared with the
            // result of the same key strings.
            const std::string whole = key_list(decode_with(lookup, text, true));
            for (size_t cut = 0; cut <= text.size(); ++cut) {
                size_t used = 0;
                // Not final, so an unfinished end is held back: in "qw\033x\0337" cut at 3, two
                // bytes are used and the Esc is left.
                auto keys = decode_with(lookup, text.substr(0, cut), false, &used);
                ASSERT_LE(used, cut);
                // The second part starts at used and not at cut, so the bytes held back are read
                // again together with what follows them. Starting at cut would lose them.
                const auto rest = decode_with(lookup, text.substr(used), true);
                keys.insert(keys.end(), rest.begin(), rest.end());
                EXPECT_EQ(key_list(keys), whole) << shown(text) << " cut at " << cut;
            }
        }
    }
}

TEST(TerminalKeys, EachKeyIsPressedAndReleasedWithItsModifiersAround) {
    events.clear();
    terminal_deliver_key({'x', key_mod_alt}, record_press, record_release);
    EXPECT_EQ(events, (std::vector<int32_t>{100308, 'x', -'x', -100308}));
    events.clear();
    terminal_deliver_key({'a', key_mod_ctrl | key_mod_shift}, record_press, record_release);
    // Modifiers are released in the reverse of the order they were pressed, so they enclose the
    // key like brackets and none stays held afterwards.
    EXPECT_EQ(events, (std::vector<int32_t>{100304, 100306, 'a', -'a', -100306, -100304}));
    events.clear();
    terminal_deliver_key({0x4800, 0}, record_press, record_release);
    EXPECT_EQ(events, (std::vector<int32_t>{0x4800, -0x4800}));
}

TEST(TerminalDialog, KeysAnswerWithTheWindowsMeaning) {
    // The answers are the message box results of Windows: 6 for Yes, 7 for No and 1 for OK, while
    // 0 means that the box stays open. Enter takes the selected button, Esc means No, and Tab or
    // Left only move the selection. With a single button both Enter and Esc give 1 and letters do
    // nothing.
    const struct {
        bool yes_no;
        int selected_before;
        int32_t code;
        int answer;
        int selected_after;
    } cases[] = {
        {true, 0, 'y', 6, 0}, {true, 0, 'N', 7, 0}, {true, 0, 27, 7, 0},     {true, 0, 13, 6, 0},
        {true, 1, 13, 7, 1},  {true, 0, 9, 0, 1},   {true, 1, 0x4B00, 0, 0}, {true, 0, 'q', 0, 0},
        {false, 0, 13, 1, 0}, {false, 0, 27, 1, 0}, {false, 0, 'y', 0, 0},
    };
    for (const auto& c : cases) {
        int selected = c.selected_before;
        EXPECT_EQ(dialog_key({c.code, 0}, c.yes_no, &selected), c.answer) << c.code;
        EXPECT_EQ(selected, c.selected_after) << c.code;
    }
}

TEST(TerminalDialog, BoxShowsCaptionTextAndButtonsOverThePage) {
    page_fixture page;
    // The cursor is visible in the view handed over, so finding it hidden at the end shows that
    // drawing the box turned it off.
    terminal_view v = page.view(0, true);
    draw_dialog_box(&v, "Line: 5 (in main module)\nPath/File access error\nContinue?", "Unhandled Error #75",
                    true, 0);
    std::string screen;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) screen.push_back(static_cast<char>(v.cells[y * 80 + x].code));
        // A line break after each row keeps a search from matching text that runs from the end of
        // one row into the next.
        screen.push_back('\n');
    }
    EXPECT_NE(screen.find(" Unhandled Error #75 "), std::string::npos);
    EXPECT_NE(screen.find("Path/File access error"), std::string::npos);
    EXPECT_NE(screen.find("[ Yes ]  [ No ]"), std::string::npos);
    EXPECT_FALSE(v.cursor_visible);
}
}  // namespace
