// The screen reader's lines: the rows that changed, colours in words, boxes as lines.
#include "runtime/display/screen_lines.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
constexpr screen_lines_style utf8_style = {true, true};
constexpr screen_lines_style ascii_style = {false, true};

// An 80x25 page of blank cells in the usual colours.
struct page {
    // Two bytes a cell, the character and then its attribute, row after row: 4000 bytes in all.
    std::vector<uint8_t> cells = std::vector<uint8_t>(80 * 25 * 2);
    page() {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 7;
        }
    }
    // Writes `text` at row `row` (0-based), column `col`, in `attribute`.
    void put(int row, int col, const std::string& text, uint8_t attribute = 7) {
        for (size_t i = 0; i < text.size(); ++i) {
            // Row 1, column 2 starts at byte (80 + 2) * 2 = 164. Nothing is clipped: text past
            // column 79 runs on into the next row, so callers must keep it within the page.
            const size_t at = (static_cast<size_t>(row) * 80 + static_cast<size_t>(col) + i) * 2;
            cells[at] = static_cast<uint8_t>(text[i]);
            cells[at + 1] = attribute;
        }
    }
    // The default attribute puts the row's colours back to 7 as well, so it equals a row never
    // written to.
    void clear_row(int row) { put(row, 0, std::string(80, ' ')); }
    // A row is 160 bytes, 80 cells of two. The pointer is into this page's own vector and lasts no
    // longer than the page.
    const uint8_t* row_cells(int row) const { return cells.data() + static_cast<size_t>(row) * 160; }
};

// `written` carries what earlier calls have seen, so a test passes the same one throughout; the
// returned text starts empty and holds this call's lines alone.
std::string changes(screen_lines_written* written, const page& p, bool whole = false,
                    const screen_lines_style& style = utf8_style) {
    std::string out;
    screen_lines_changes(written, p.cells.data(), 80, 25, whole, style, &out);
    return out;
}

TEST(ScreenLines, ColoursOtherThanTheUsualOnesAreSaidInWords) {
    struct piece {
        const char* text;
        uint8_t attribute;
    };
    // The low four bits of an attribute are the text colour and the next three the background:
    // 0x1F is 15 on 1, white on blue. Bit 7 blinks or, with blinking off, adds 8 to the
    // background, so 0x87 becomes 7 on 8, light grey on dark grey.
    const struct {
        const char* name;
        std::vector<piece> pieces;
        bool blink_enabled;
        const char* line;
    } cases[] = {
        {"the usual light grey goes unsaid", {{"Demon:DRAGON", 0x07}}, true, "Demon:DRAGON"},
        {"low hit points in red", {{"Your HP: 12", 0x04}}, true, "Your HP: 12 [red]"},
        {"a sleeping demon in cyan", {{"Demon:ORC", 0x03}}, true, "Demon:ORC [cyan]"},
        {"a poisoned player in green", {{"Your HP: 850", 0x02}}, true, "Your HP: 850 [green]"},
        {"a confused demon in magenta", {{"Demon:ELF", 0x05}}, true, "Demon:ELF [magenta]"},
        {"blinking in the usual colour", {{"GAME OVER", 0x87}}, true, "GAME OVER [blinking]"},
        {"blinking red", {{"GAME OVER", 0x84}}, true, "GAME OVER [blinking red]"},
        {"a background of its own", {{"Alert", 0x1F}}, true, "Alert [white on blue]"},
        {"the usual text on another background", {{"Alert", 0x17}}, true, "Alert [light grey on blue]"},
        {"bright colours", {{"a", 0x0E}, {"b", 0x0C}}, true, "ab [yellow, light red]"},
        {"without blinking bit 7 brightens the background",
         {{"GAME OVER", 0x87}},
         false,
         "GAME OVER [light grey on dark grey]"},
        {"each colour once, in the order it first appears",
         {{"ab", 0x04}, {"cd", 0x07}, {"ef", 0x03}, {"gh", 0x04}},
         true,
         "abcdefgh [red, cyan]"},
        {"the colours of blanks go unsaid",
         {{"hi", 0x07}, {"  ", 0x40}, {"!", 0x07}, {"   ", 0x40}},
         true,
         "hi  !"},
        {"a blank row is no line", {{"      ", 0x04}}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page p;
        int col = 0;
        // The pieces stand side by side, each starting where the last ended: "ab" at column 0,
        // "cd" at column 2. A single row can thus hold several colours.
        for (const piece& s : c.pieces) {
            p.put(3, col, s.text, s.attribute);
            col += static_cast<int>(std::string(s.text).size());
        }
        EXPECT_EQ(screen_row_line(p.row_cells(3), 80, {true, c.blink_enabled}), c.line);
    }
}

TEST(ScreenLines, CharactersAsUtf8OrAsciiStandInsWithTrailingBlanksCut) {
    page p;
    // The space before the A also ends the hex escape; without it the A would be read as a further
    // digit of \xBB.
    p.put(0, 2, "\xC9\xCD\xBB A");  // box corners and a line, then a letter
    // A zero character far to the right counts as a blank, so the line still ends at the A. The
    // string is built by count because a "\0" literal would convert to an empty string.
    p.put(0, 40, std::string(1, '\0'));
    EXPECT_EQ(screen_row_line(p.row_cells(0), 80, utf8_style), "  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 A");
    EXPECT_EQ(screen_row_line(p.row_cells(0), 80, ascii_style), "  +-+ A");
}

TEST(ScreenLines, TheColoursHaveSixteenNamesApart) {
    // A set drops duplicates, so its size is 16 only when no two colours share a name.
    std::set<std::string> names;
    for (int i = 0; i < 16; ++i) names.insert(screen_colour_name(i));
    EXPECT_EQ(names.size(), 16u);
    EXPECT_STREQ(screen_colour_name(screen_usual_foreground), "light grey");
    EXPECT_STREQ(screen_colour_name(2), "green");
    EXPECT_STREQ(screen_colour_name(3), "cyan");
    EXPECT_STREQ(screen_colour_name(4), "red");
    EXPECT_STREQ(screen_colour_name(5), "magenta");
}

TEST(ScreenLines, TheFirstWriteIsWholeThenOnlyChangedRowsTopToBottom) {
    // A zeroed record makes the first call write each row that has text, though `whole` is false.
    screen_lines_written written = {};
    page p;
    p.put(0, 0, "PLAYER WINS 0 TIMES!!");
    p.put(2, 0, "life left: 1700");
    p.put(5, 0, "press x when done");
    EXPECT_EQ(changes(&written, p), "PLAYER WINS 0 TIMES!!\nlife left: 1700\npress x when done\n");
    EXPECT_EQ(changes(&written, p), "");  // nothing changed, nothing written
    // Only the first seven characters are replaced, so " when done" stays from before. Row 5 is
    // changed ahead of row 2 to show that the output follows the rows, not the order of the
    // changes.
    p.put(5, 0, "press y");
    p.put(2, 0, "life left: 1600");
    EXPECT_EQ(changes(&written, p), "life left: 1600\npress y when done\n");
}

TEST(ScreenLines, AColourChangeAloneIsAChangedRow) {
    screen_lines_written written = {};
    page p;
    p.put(1, 0, "Your HP: 12");
    // Called only to record the page; the next call is compared with it.
    changes(&written, p);
    p.put(1, 0, "Your HP: 12", 0x04);
    EXPECT_EQ(changes(&written, p), "Your HP: 12 [red]\n");
}

TEST(ScreenLines, EmptyRowsAreLeftOutAndARowThatComesBackIsWrittenAgain) {
    screen_lines_written written = {};
    page p;
    p.put(4, 0, "demon defeated!!");
    changes(&written, p);
    p.clear_row(4);
    // The emptied row gives no line but is still recorded as blank. Otherwise the same text coming
    // back would look unchanged and go unsaid below.
    EXPECT_EQ(changes(&written, p), "");
    p.put(4, 0, "demon defeated!!");
    EXPECT_EQ(changes(&written, p), "demon defeated!!\n");
}

TEST(ScreenLines, AScreenClearedAndDrawnAnewIsWrittenWhole) {
    screen_lines_written written = {};
    page p;
    p.put(0, 0, "------------------------------------------------------------");
    p.put(1, 0, "Demon:MAGE");
    p.put(3, 0, "3 - attack");
    changes(&written, p);
    p.put(1, 0, "Demon:MAGE", 0x05);
    // Rows 0 and 3 have not changed and appear only because `whole` is true; blank row 2 is left
    // out even so.
    EXPECT_EQ(
        changes(&written, p, true),
        "------------------------------------------------------------\nDemon:MAGE [magenta]\n3 - attack\n");
    // Unchanged rows are written again each time a whole screen is asked for, not else.
    EXPECT_EQ(changes(&written, p, false), "");
    EXPECT_EQ(
        changes(&written, p, true),
        "------------------------------------------------------------\nDemon:MAGE [magenta]\n3 - attack\n");
}

TEST(ScreenLines, OnlyTheTopLeft80x25CellsOfALargerPageAreRead) {
    // The characters stay zero and only the attributes, the odd bytes, are set to 7, so untouched
    // cells read as blanks.
    std::vector<uint8_t> cells(90 * 30 * 2, 0);
    for (size_t i = 1; i < cells.size(); i += 2) cells[i] = 7;
    const auto put = [&](int row, int col, char c) { cells[(static_cast<size_t>(row) * 90 + col) * 2] = c; };
    put(0, 0, 'a');
    // This also catches a wrong row width: counted in rows of 80, cell 85 would be row 1, column
    // 5, and the b would show up in the output.
    put(0, 85, 'b');  // past column 80
    put(24, 79, 'c');
    put(26, 0, 'd');  // past row 25
    screen_lines_written written = {};
    std::string out;
    screen_lines_changes(&written, cells.data(), 90, 30, false, utf8_style, &out);
    // Blanks before the c are kept, since only trailing ones are cut, and zero characters come out
    // as spaces.
    EXPECT_EQ(out, "a\n" + std::string(79, ' ') + "c\n");
}

TEST(ScreenLines, BoxesAreWrittenAsCaptionTextAndTheKeysThatAnswer) {
    std::string out;
    // The empty line in the message is dropped, and the last line names the keys for the kind of
    // box: true asks yes or no, false only OK.
    screen_lines_box("Permission denied\nat line 3\n\nContinue?", "Unhandled Error #70", true, utf8_style,
                     &out);
    EXPECT_EQ(out,
              "Unhandled Error #70\nPermission denied\nat line 3\nContinue?\n"
              "Press Y or Enter for Yes, N or Esc for No.\n");
    out.clear();
    screen_lines_box("Out of memory", "Alert", false, utf8_style, &out);
    EXPECT_EQ(out, "Alert\nOut of memory\nPress Enter for OK.\n");
}

TEST(ScreenLines, BoxKeysAnswerAsTheBoxSays) {
    // An answer of 6 is Yes, 7 is No, 1 is OK and 0 means the key does not answer and the box
    // stays unanswered. Ctrl or Alt held turns an answering key into a 0, as Ctrl+y and Alt+Enter
    // show. Space answers an OK box but not a yes/no one, where it could not say which is meant.
    const struct {
        terminal_key key;
        bool yes_no;
        int answer;
    } cases[] = {
        {{'y', 0}, true, 6},
        {{'Y', 0}, true, 6},
        {{13, 0}, true, 6},
        {{'n', 0}, true, 7},
        {{'N', 0}, true, 7},
        {{27, 0}, true, 7},
        {{' ', 0}, true, 0},
        {{'x', 0}, true, 0},
        {{9, 0}, true, 0},
        {{'y', key_mod_ctrl}, true, 0},
        {{'n', key_mod_alt}, true, 0},
        {{13, 0}, false, 1},
        {{' ', 0}, false, 1},
        {{27, 0}, false, 1},
        {{'o', 0}, false, 1},
        {{'y', 0}, false, 0},
        {{13, key_mod_alt}, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen_box_answer(c.key, c.yes_no), c.answer)
            << c.key.code << " mods " << c.key.mods << (c.yes_no ? " yes/no" : " ok");
}
TEST(ScreenLines, APipedKeyIsGivenOnlyToAWaitStillOpen) {
    // For wait_key the first two rows differ only in the queue and both stay open, so a press
    // alone closes it. For read_key the fourth and sixth rows differ only in the queue, and an
    // entry there is enough to close it.
    const struct {
        bool any_key, pressed, queue_empty, open;
    } cases[] = {
        {true, false, true, true},     // wait_key, nothing pressed yet
        {true, false, false, true},    // wait_key needs a new press, whatever is queued
        {true, true, true, false},     // wait_key already ended by a press
        {false, false, true, true},    // read_key on an empty queue
        {false, true, false, false},   // read_key: a key came since the look
        {false, false, false, false},  // read_key: one queued, the next look takes it
    };
    // A failure prints the three inputs as digits: 101 is the first row, any key, not pressed,
    // queue empty.
    for (const auto& c : cases)
        EXPECT_EQ(piped_wait_open(c.any_key, c.pressed, c.queue_empty), c.open)
            << c.any_key << c.pressed << c.queue_empty;
}
}  // namespace
