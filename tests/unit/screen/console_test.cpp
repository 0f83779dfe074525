// Printing, new lines, scrolling, clearing, colours and the print region on page 0.
#include <string>
#include <thread>
#include <vector>

#include "runtime/screen/page_lock.h"
#include "runtime/screen/screen_changes.h"
#include "tests/unit/screen/screen_fixture.h"

namespace {

using console_test = screen_test;

// Runs the console statements against an 80 by 25 text page and reads back its cells, cursor, wrap
// flag, print region and colours. Several tests are tables: a loop asks for a fresh screen, sets
// up the case, runs the statement and compares the page with the numbers listed. The tests share
// pending_error, where a refused argument leaves its code; while a code is set, the print, clear,
// colour and region statements do nothing. A cell is two bytes, the character and then its
// attribute, which is why the fill helper steps by two.
void fill_page_with(uint8_t character) {
    for (int i = 0; i < 80 * 25; ++i) {
        image_table[page_table[0]].pixels[i * 2] = character;
        image_table[page_table[0]].pixels[i * 2 + 1] = 7;
    }
}

// One print_text call. A case lists several steps when state has to carry over from one call to
// the next, as a pending wrap does.
struct print_step {
    std::string bytes;
    bool end_line;
};

// The comparison covers as many characters as starts_with holds, so a trailing blank or '#' in it
// shows where printing stopped: "B " demands a blank in column 2.
struct expected_row {
    int row;
    std::string starts_with;
};

struct print_case {
    const char* name;
    bool prefill;  // page filled with '#' first, to show which cells printing wrote
    // Columns and rows count from 1, so the page runs from (1, 1) to (80, 25).
    int start_col, start_row;
    std::vector<print_step> steps;
    // The state expected after the last step, not after each one.
    int col, row, wrap_pending;
    std::vector<expected_row> rows;
};

const std::string eighty_a(80, 'A');
const std::string hashes(80, '#');

// Filling column 80 does not move the cursor; it sets wrap_pending, and the new line is made by
// the next print that has bytes or ends the line. An empty print with end_line therefore uses up
// the pending line and lands on row 2, while a CR makes the pending line and then its own and
// lands on row 3.
TEST_F(console_test, printing_moves_the_cursor_wraps_and_acts_on_control_bytes) {
    const print_case cases[] = {
        {"80 characters without end_line stay on column 80 with a wrap pending",
         false,
         1,
         1,
         {{eighty_a, false}},
         80,
         1,
         1,
         {{1, eighty_a}, {2, std::string(80, ' ')}}},
        {"then an empty line end moves one row, not two",
         false,
         1,
         1,
         {{eighty_a, false}, {"", true}},
         1,
         2,
         0,
         {{1, eighty_a}}},
        {"80 characters with end_line end on the next row",
         false,
         1,
         1,
         {{eighty_a, true}},
         1,
         2,
         0,
         {{1, eighty_a}, {2, std::string(80, ' ')}}},
        {"a non-empty print after the wrap starts the next row",
         false,
         1,
         1,
         {{eighty_a, false}, {"B", false}},
         2,
         2,
         0,
         {{2, "B "}}},
        {"an empty print without end_line keeps the wrap pending",
         false,
         1,
         1,
         {{eighty_a, false}, {"", false}},
         80,
         1,
         1,
         {}},
        {"a CR after the wrap makes the pending new line and its own",
         false,
         1,
         1,
         {{eighty_a, false}, {"\r", false}},
         1,
         3,
         0,
         {}},
        {"100 bytes wrap onto the next row",
         false,
         1,
         1,
         {{std::string(100, 'x'), false}},
         21,
         2,
         0,
         {{1, std::string(80, 'x')}, {2, std::string(20, 'x') + " "}}},
        {"five bytes from column 75 with end_line",
         false,
         75,
         1,
         {{"12345", true}},
         1,
         2,
         0,
         {{1, std::string(74, ' ') + "12345"}}},
        {"tab at column 1 writes 8 spaces and leaves column 9",
         true,
         1,
         1,
         {{"\t|", false}},
         10,
         1,
         0,
         {{1, "        |#"}}},
        {"tab at column 8 writes one space and leaves column 9",
         true,
         8,
         1,
         {{"\t|", false}},
         10,
         1,
         0,
         {{1, "####### |#"}}},
        {"tab at column 9 writes 8 spaces",
         true,
         9,
         1,
         {{"\t|", false}},
         18,
         1,
         0,
         {{1, "########        |#"}}},
        {"tab near the end fills to column 80 and leaves a wrap pending",
         true,
         78,
         1,
         {{"\t", false}},
         80,
         1,
         1,
         {{1, std::string(77, '#') + "   "}, {2, "#"}}},
        {"CR and LF each start a new line",
         false,
         1,
         1,
         {{"a\rb\nc", false}},
         2,
         3,
         0,
         {{1, "a "}, {2, "b "}, {3, "c "}}},
        {"a CR LF pair advances two rows",
         false,
         1,
         1,
         {{"a\r\nb", false}},
         2,
         3,
         0,
         {{1, "a "}, {2, "  "}, {3, "b "}}},
        {"bytes 8 and 27 are shown as glyphs",
         false,
         1,
         1,
         {{"x\x08\x1by", false}},
         5,
         1,
         0,
         {{1, "x\x08\x1by "}}},
        {"bytes 0, 127 and 255 are shown as glyphs",
         false,
         1,
         1,
         {{std::string("a\0\x7f\xff", 4), false}},
         5,
         1,
         0,
         {{1, std::string("a\0\x7f\xff ", 5)}}},
        {"byte 11 goes to column 1 of the region's top row",
         false,
         10,
         5,
         {{"\x0b!", false}},
         2,
         1,
         0,
         {{1, "! "}}},
        {"byte 28 moves right and from column 80 to the next row",
         false,
         80,
         3,
         {{"\x1c", false}},
         1,
         4,
         0,
         {}},
        {"byte 28 at the bottom-right of the region does nothing",
         false,
         80,
         24,
         {{"\x1c", false}},
         80,
         24,
         0,
         {}},
        {"byte 29 from column 1 goes to column 80 of the previous row",
         false,
         1,
         5,
         {{"\x1d", false}},
         80,
         4,
         0,
         {}},
        {"byte 29 at the top-left of the region does nothing", false, 1, 1, {{"\x1d", false}}, 1, 1, 0, {}},
        {"byte 30 moves up inside the region only", false, 5, 2, {{"\x1e\x1e", false}}, 5, 1, 0, {}},
        {"byte 31 moves down inside the region only", false, 5, 23, {{"\x1f\x1f", false}}, 5, 24, 0, {}},
        {"control bytes do not print and an end_line still ends the line",
         false,
         3,
         3,
         {{"\x1c", true}},
         1,
         4,
         0,
         {{3, std::string(80, ' ')}}},
    };
    for (const print_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases must not see each other's text, cursor or wrap flag; the expected positions assume
        // a blank page.
        fresh_screen();
        if (c.prefill) fill_page_with('#');
        // The region starts out as rows 1 to 24, so for the cursor bytes (80, 24) is the
        // bottom-right corner although the page has a row 25.
        set_cursor(c.start_col, c.start_row);
        // Each step is a separate call, so whatever one print leaves pending has to be kept on the
        // page for the next.
        for (const print_step& step : c.steps) print_text(text(step.bytes), step.end_line);
        EXPECT_EQ(page0().cursor_col, c.col);
        EXPECT_EQ(page0().cursor_row, c.row);
        EXPECT_EQ(page0().wrap_pending, c.wrap_pending);
        for (const expected_row& r : c.rows)
            EXPECT_EQ(row_text(r.row).substr(0, r.starts_with.size()), r.starts_with) << "row " << r.row;
        EXPECT_EQ(pending_error.load(), 0u);
    }
}

// A piece fits when column + length - 1 is at most 80. Column 1 is exempt, since a new line would
// gain nothing there, and so is a cursor with a wrap pending. Length 0 at column 5 gives 4 and
// stays put.
TEST_F(console_test, fit_on_line_starts_a_new_line_only_when_the_piece_would_run_past_the_margin) {
    struct fit_case {
        int col, wrap_pending, length;
        int expect_col, expect_row;
    };
    const fit_case cases[] = {
        {78, 0, 3, 78, 1},  // 78 + 3 - 1 = 80 fits
        {79, 0, 3, 1, 2},   // would reach column 81
        {1, 0, 100, 1, 1},  // never moved from column 1
        {80, 1, 5, 80, 1},  // the pending wrap makes the new line anyway
        {80, 0, 1, 80, 1}, {80, 0, 2, 1, 2}, {5, 0, 0, 5, 1},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " length " << c.length);
        fresh_screen();
        set_cursor(c.col, 1);
        // Set by hand after the cursor is placed, which gives the pending state without printing
        // 80 characters first.
        page0().wrap_pending = static_cast<uint8_t>(c.wrap_pending);
        fit_on_line(text(std::string(c.length, 'p')));
        EXPECT_EQ(page0().cursor_col, c.expect_col);
        EXPECT_EQ(page0().cursor_row, c.expect_row);
        // Fitting may move the cursor but leaves the flag as it was; the print that follows deals
        // with the wrap.
        EXPECT_EQ(page0().wrap_pending, c.wrap_pending);
    }
}

// The 100 characters split into 80 on row 1 and 20 on row 2. The blank checked in column 21 shows
// that nothing more was written.
TEST_F(console_test, a_long_piece_at_column_1_is_not_moved_and_wraps_while_printing) {
    rt_string* piece = text(std::string(100, 'q'));
    fit_on_line(piece);
    print_text(piece, false);
    EXPECT_EQ(row_text(1), std::string(80, 'q'));
    EXPECT_EQ(row_text(2).substr(0, 21), std::string(20, 'q') + " ");
}

// The length is the plain byte count, whatever the bytes would do when printed. Unlike the print
// statements, fit_on_line still moves the cursor with an error code set.
TEST_F(console_test, fit_on_line_counts_control_bytes_and_runs_while_an_error_is_pending) {
    set_cursor(79, 1);
    pending_error.store(5);
    fit_on_line(text("\r\n"));
    EXPECT_EQ(page0().cursor_row, 1);  // 79 + 2 - 1 = 80 fits
    // Three bytes from column 79 would reach 79 + 3 - 1 = 81, so the cursor goes to the next row.
    fit_on_line(text("\r\n\t"));
    EXPECT_EQ(page0().cursor_row, 2);
    EXPECT_EQ(page0().cursor_col, 1);
}

// Rows 1 to 25 are filled with the letters 'a' to 'y', so after the scroll each row's letter tells
// which row it came from.
TEST_F(console_test, printing_past_row_24_scrolls_the_region_and_leaves_row_25) {
    for (int row = 1; row <= 25; ++row) {
        set_cursor(1, row);
        print_text(text(std::string(80, static_cast<char>('a' + row - 1))), false);
        // A full row leaves a wrap pending; it is dropped so that it cannot add a new line to the
        // print for the next row.
        page0().wrap_pending = 0;
    }
    set_color(4, 1, 0, 3);
    set_cursor(80, 24);
    // The 'x' goes into the last cell of row 24 and the 'y' needs a row below it. The region ends
    // there, so rows 2 to 24 move up by one and 'y' lands in column 1 of the emptied row 24.
    print_text(text("xy"), false);
    // Row 23 now holds the old row 24, whose letter was 'a' + 23 = 'x', the same as the byte just
    // printed. The comparison therefore holds for column 80 too, and the attribute check further
    // down is what tells the new cell from the old ones.
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(row_text(row), std::string(80, static_cast<char>('a' + row))) << row;
    EXPECT_EQ(row_text(24), "y" + std::string(79, ' '));
    EXPECT_EQ(cell_attr(1, 24), 0x14);   // printed with the current colours
    EXPECT_EQ(cell_attr(80, 24), 0x14);  // blanked with the current colours
    EXPECT_EQ(cell_attr(80, 23), 0x14);  // the 'x' that went into row 24 before the scroll
    EXPECT_EQ(cell_char(80, 23), 'x');
    // Row 25 lies outside the region, so it keeps both its text and its old attribute 7.
    EXPECT_EQ(row_text(25), std::string(80, 'y'));
    EXPECT_EQ(cell_attr(1, 25), 7);
    EXPECT_EQ(page0().cursor_row, 24);
    EXPECT_EQ(page0().cursor_col, 2);
}

// Foregrounds 16 to 31 are the blinking forms of 0 to 15: 30 is 14 + 16, so the attribute gets 14
// in its low four bits and 0x80 on top. The background sits in the three bits between.
TEST_F(console_test, blinking_foreground_sets_the_attribute_high_bit) {
    set_color(30, 0, 0, 1);
    print_text(text("b"), false);
    EXPECT_EQ(cell_attr(1, 1), 0x80 | 14);
    // The last argument is 2, so just the background is taken. The foreground stays 30 and the 0
    // passed for it is ignored.
    set_color(0, 15, 0, 2);  // background 15 is stored as 7
    print_text(text("c"), false);
    EXPECT_EQ(cell_attr(2, 1), 0x80 | 0x70 | 14);
}

// Bits 1, 2 and 4 of present say whether foreground, background and border were given. Foreground
// may be 0 to 31 and background 0 to 15, of which the low three bits are kept, so 9 is stored as
// 1. In the case {2, 16} the foreground is valid but still stays 7, because one bad argument stops
// the whole statement.
TEST_F(console_test, colour_arguments_are_checked_before_anything_is_stored) {
    struct colour_case {
        uint32_t fg, bg, border, present;
        unsigned error;
        int32_t expect_fg;
        uint32_t expect_bg;
    };
    const colour_case cases[] = {
        {32, 0, 0, 1, 5, 7, 0},   {7, 9, 0, 3, 0, 7, 1},           {14, 0, 5, 5, 0, 14, 0},
        {31, 15, 0, 3, 0, 31, 7}, {0xFFFFFFFFu, 0, 0, 1, 5, 7, 0}, {7, 0xFFFFFFFEu, 0, 2, 5, 7, 0},
        {2, 16, 0, 3, 5, 7, 0},   {40, 3, 0, 2, 0, 7, 3},  // foreground not given: not checked
        {40, 3, 0, 0, 0, 7, 0},   {3, 3, 99, 4, 0, 7, 0},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.fg << "," << c.bg << "," << c.border << " present " << c.present);
        // Puts back colours 7 on 0, which the refused cases expect to find unchanged.
        fresh_screen();
        set_color(c.fg, c.bg, c.border, c.present);
        EXPECT_EQ(pending_error.load(), c.error);
        EXPECT_EQ(page0().fg_colour, c.expect_fg);
        EXPECT_EQ(page0().bg_colour, c.expect_bg);
    }
    pending_error.store(0);
}

// Bit 1 of present says that a kind was given, bit 2 that a fill colour was. A fill may be 0 to
// 65535 and its low three bits become the background, with the page's foreground 7 kept: 3 gives
// 0x37 and 65535 gives 0x77. When bit 1 is missing the kind is not looked at, so the 7 in the last
// case is no error.
TEST_F(console_test, clear_screen_by_kind) {
    struct clear_case {
        const char* name;
        int32_t kind;
        uint32_t fill, present;
        unsigned error;
        bool rows_1_24_blank, row_25_blank, cursor_homed;
        uint8_t blank_attr;
        bool counted_as_whole_clear;  // what follows is a screen drawn anew
    };
    const clear_case cases[] = {
        {"no arguments: region and bottom row", 0, 0, 0, 0, true, true, true, 0x07, true},
        {"kind 0: every cell", 0, 0, 1, 0, true, true, true, 0x07, true},
        {"kind 1: cursor only", 1, 0, 1, 0, false, false, true, 0, false},
        {"kind 2: the region only", 2, 0, 1, 0, true, false, true, 0x07, false},
        {"kind 3 is refused", 3, 0, 1, 5, false, false, false, 0, false},
        {"kind -1 is refused", -1, 0, 1, 5, false, false, false, 0, false},
        {"fill colour 3 gives background 3", 0, 3, 3, 0, true, true, true, 0x37, true},
        {"fill colour 65535 is allowed, background from its low bits", 0, 65535, 3, 0, true, true, true, 0x77,
         true},
        {"fill colour 65536 is refused", 0, 65536, 3, 5, false, false, false, 0, false},
        {"a fill with no kind clears like no arguments", 7, 2, 2, 0, true, true, true, 0x27, true},
    };
    for (const clear_case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        fill_page_with('#');
        set_cursor(40, 12);
        // The counter runs on across cases, so the test looks at how far it moves and not at its
        // value.
        const uint64_t clears = screen_clear_count();
        clear_screen(c.kind, c.fill, c.present);
        EXPECT_EQ(screen_clear_count(), clears + (c.counted_as_whole_clear ? 1 : 0));
        EXPECT_EQ(pending_error.load(), c.error);
        // Cleared as soon as it has been checked, since a code left here would keep later
        // statements from doing anything.
        pending_error.store(0);
        for (int row = 1; row <= 25; ++row) {
            // Row 25 is judged apart from the others because it is outside the region: kind 2
            // leaves it alone, while a clear without arguments blanks it.
            const bool blank = row == 25 ? c.row_25_blank : c.rows_1_24_blank;
            EXPECT_EQ(row_text(row), std::string(80, blank ? ' ' : '#')) << row;
            if (blank) {
                EXPECT_EQ(cell_attr(17, row), c.blank_attr) << row;
            }
        }
        EXPECT_EQ(page0().cursor_col, c.cursor_homed ? 1 : 40);
        EXPECT_EQ(page0().cursor_row, c.cursor_homed ? 1 : 12);
        EXPECT_EQ(page0().bg_colour, 0u);  // clearing never changes the colours
    }
}

// With a region of rows 5 to 10, a clear without arguments blanks those rows and row 25 and leaves
// the rest. Foreground 17 is blinking 1, so with background 2 the attribute is 0x80 + 0x20 + 1 =
// 0xA1.
TEST_F(console_test, clear_without_arguments_uses_the_region_and_the_current_colours) {
    fill_page_with('#');
    set_print_region(5, 10, 3);
    set_color(17, 2, 0, 3);
    // Both are moved off their defaults first, so the checks at the end can tell that the clear
    // put them back to 0 and 1.
    page0().draw_angle = 30.0;
    page0().draw_scale = 2.0;
    clear_screen(0, 0, 0);
    for (int row = 1; row <= 25; ++row) {
        const bool blank = (row >= 5 && row <= 10) || row == 25;
        EXPECT_EQ(row_text(row), std::string(80, blank ? ' ' : '#')) << row;
        if (blank) {
            EXPECT_EQ(cell_attr(1, row), 0x80 | 0x20 | 1) << row;
        }
    }
    // The cursor goes to the top row of the region, not to row 1 of the page.
    EXPECT_EQ(page0().cursor_row, 5);
    EXPECT_EQ(page0().cursor_col, 1);
    EXPECT_EQ(page0().draw_angle, 0.0);
    EXPECT_EQ(page0().draw_scale, 1.0);
}

// The clear homes the cursor to (1, 1) but the flag stays set, so printing "Z" first makes the new
// line that was owed. A blank row 1 shows that the letter did not go there.
TEST_F(console_test, clearing_keeps_a_pending_wrap_so_the_next_print_lands_on_row_2) {
    print_text(text(eighty_a), false);
    ASSERT_EQ(page0().wrap_pending, 1);
    clear_screen(0, 0, 0);
    EXPECT_EQ(page0().wrap_pending, 1);
    print_text(text("Z"), false);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
    EXPECT_EQ(row_text(2).substr(0, 2), "Z ");
}

TEST_F(console_test, byte_12_clears_the_screen) {
    fill_page_with('#');
    // Starting away from the corner shows that the form feed also homes the cursor, as the Q lands
    // in column 1 of row 1.
    set_cursor(30, 7);
    print_text(text("\x0cQ"), false);
    EXPECT_EQ(row_text(1), "Q" + std::string(79, ' '));
    EXPECT_EQ(row_text(25), std::string(80, ' '));
}

// A form feed inside a printed text clears the screen in the middle of the print: the
// statement already holds the page lock, so the clearing must not take it again.
TEST_F(console_test, form_feed_in_a_print_clears_the_page_and_printing_continues) {
    // Foreground 4 on background 1 gives attribute 0x14, which the checks below expect both in
    // printed cells and in cells blanked by the form feed.
    set_color(4, 1, 0, 3);
    print_text(text("first line"), true);
    print_text(text("second"), false);
    // The form feed is written as \f because a hex escape would also take in the letters c and d
    // that follow it. The "ab" is printed and then wiped; "cd" starts at column 1 of row 1 and
    // leaves the cursor at column 3.
    print_text(text("ab\fcd"), false);

    EXPECT_EQ(row_text(1), "cd" + std::string(78, ' '));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(cell_attr(1, 1), 0x14);
    EXPECT_EQ(cell_attr(80, 25), 0x14);
    EXPECT_EQ(page0().cursor_col, 3);
    EXPECT_EQ(page0().cursor_row, 1);
    // The lock is free again for the frame builder and the next statement.
    std::thread other([] {
        // Taken on a second thread, so the check does not depend on whether the printing thread
        // could take its own lock again.
        page_lock();
        page_unlock();
    });
    other.join();
    clear_screen(0, 0, 0);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
}

TEST_F(console_test, form_feed_is_a_glyph_while_control_characters_are_off) {
    control_characters_enabled = 0;
    print_text(text("a\fb"), false);
    // The switch is a global that later prints read, so it is turned on again before the checks.
    control_characters_enabled = 1;
    EXPECT_EQ(row_text(1).substr(0, 3), std::string("a\fb"));
    // Three glyphs from column 1 leave the cursor at column 4; a form feed acted on would have
    // left it at column 2.
    EXPECT_EQ(page0().cursor_col, 4);
}
// Byte 7 takes up no cell: the cursor stays in column 3 and its row stays blank.
TEST_F(console_test, the_bell_changes_nothing_on_the_page) {
    set_cursor(3, 4);
    print_text(text("\x07"), false);
    EXPECT_EQ(page0().cursor_col, 3);
    EXPECT_EQ(page0().cursor_row, 4);
    EXPECT_EQ(row_text(4), std::string(80, ' '));
}

// These four bytes would otherwise start lines, clear the page and move the cursor left. As glyphs
// they fill four cells and leave the cursor at column 5.
TEST_F(console_test, with_control_characters_off_every_byte_is_a_glyph) {
    control_characters_enabled = 0;
    print_text(text("\r\n\x0c\x1d"), false);
    EXPECT_EQ(row_text(1).substr(0, 5), "\r\n\x0c\x1d ");
    EXPECT_EQ(page0().cursor_col, 5);
}

// A region needs 1 <= top <= bottom <= 25. A refused one changes nothing, so the old region, the
// cursor and the wrap flag all survive. An accepted one moves the cursor to column 1 of its top
// row and drops a pending wrap. With present 0 the numbers are ignored and the region becomes the
// whole page, rows 1 to 25.
TEST_F(console_test, print_region_checks_and_the_one_row_region_at_program_end) {
    struct region_case {
        int32_t top, bottom, present;
        unsigned error;
        int16_t expect_top, expect_bottom;
    };
    const region_case cases[] = {
        {0, 5, 3, 5, 1, 24}, {26, 26, 3, 5, 1, 24},  {10, 9, 3, 5, 1, 24}, {1, 26, 3, 5, 1, 24},
        {3, 7, 3, 0, 3, 7},  {25, 25, 3, 0, 25, 25}, {9, 9, 0, 0, 1, 25},
    };
    for (const region_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << ".." << c.bottom << " present " << c.present);
        fresh_screen();
        // Cursor and flag start away from what a new region would set, so a refused call can be
        // told from an accepted one.
        set_cursor(40, 12);
        page0().wrap_pending = 1;
        set_print_region(c.top, c.bottom, c.present);
        EXPECT_EQ(pending_error.load(), c.error);
        EXPECT_EQ(page0().view_top, c.expect_top);
        EXPECT_EQ(page0().view_bottom, c.expect_bottom);
        EXPECT_EQ(page0().cursor_row, c.error ? 12 : c.expect_top);
        EXPECT_EQ(page0().cursor_col, c.error ? 40 : 1);
        EXPECT_EQ(page0().wrap_pending, c.error ? 1 : 0);
    }
    pending_error.store(0);

    // program end: one-row region at the bottom, a blank line, then the message
    fresh_screen();
    fill_page_with('#');
    set_print_region(25, 25, 3);
    // Ending the line on the last row of the region scrolls it. A one-row region has nothing to
    // move up, so the row is simply blanked and the cursor stays on row 25.
    print_text(empty(), true);
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_EQ(page0().cursor_row, 25);
    EXPECT_EQ(page0().cursor_col, 1);
    print_text(text("Press any key to continue"), false);
    // The message has 25 characters, so 55 blanks complete the row.
    EXPECT_EQ(row_text(25), "Press any key to continue" + std::string(55, ' '));
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(row_text(row), hashes) << row;
}

TEST_F(console_test, statements_do_nothing_while_an_error_is_pending) {
    fill_page_with('#');
    set_cursor(10, 10);
    // Set after the page is filled and the cursor placed, so that the setup is not affected by it.
    // The code must also still be there at the end: a skipped statement neither clears nor
    // replaces it.
    pending_error.store(62);
    print_text(text("hello"), true);
    clear_screen(0, 0, 0);
    set_color(2, 3, 0, 3);
    set_print_region(3, 4, 3);
    EXPECT_EQ(pending_error.load(), 62u);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(row), hashes) << row;
    EXPECT_EQ(page0().cursor_col, 10);
    EXPECT_EQ(page0().cursor_row, 10);
    EXPECT_EQ(page0().fg_colour, 7);
    EXPECT_EQ(page0().view_top, 1);
    EXPECT_EQ(page0().view_bottom, 24);
}

// The blanked row takes the current colours, foreground 1 on background 6, hence 0x61. The rows on
// both sides are checked because a scroll that ignored the region would change them.
TEST_F(console_test, print_newline_on_a_one_row_region_blanks_that_row_only) {
    fill_page_with('#');
    set_print_region(12, 12, 3);
    set_color(1, 6, 0, 3);
    print_newline();
    EXPECT_EQ(row_text(12), std::string(80, ' '));
    EXPECT_EQ(cell_attr(5, 12), 0x61);
    EXPECT_EQ(row_text(11), hashes);
    EXPECT_EQ(row_text(13), hashes);
    EXPECT_EQ(page0().cursor_row, 12);
}

TEST_F(console_test, put_cell_writes_character_and_attribute_without_moving) {
    set_color(9, 4, 0, 3);
    // The last cell of the page lies outside the default region, yet put_cell reaches it: it goes
    // by the page's size, not by the region.
    set_cursor(80, 25);
    put_cell(0xDB);
    EXPECT_EQ(cell_char(80, 25), 0xDB);
    EXPECT_EQ(cell_attr(80, 25), 0x49);
    EXPECT_EQ(page0().cursor_col, 80);
    // a cursor outside the page writes nowhere
    const std::vector<uint8_t> before(text_video_area, text_video_area + text_video_size);
    set_cursor(81, 25);
    put_cell('!');
    set_cursor(1, 26);
    put_cell('!');
    set_cursor(0, 1);
    put_cell('!');
    EXPECT_TRUE(std::equal(before.begin(), before.end(), text_video_area));
}

// The counter follows the page being shown. A form feed raises it by one, as a clear without
// arguments does, but clearing an image chosen as destination leaves it alone.
TEST_F(console_test, only_a_whole_clear_of_the_shown_page_counts_as_a_screen_drawn_anew) {
    uint64_t clears = screen_clear_count();
    print_text(text("ab\fcd"), false);  // a form feed clears the whole page
    EXPECT_EQ(screen_clear_count(), ++clears);
    const int32_t h = new_image(10, 3, 0, 1);
    set_destination(h);
    clear_screen(0, 0, 0);  // a page that is not shown
    EXPECT_EQ(screen_clear_count(), clears);
}

// The image is 10 columns by 3 rows, so 13 characters fill row 1 and put three on row 2, leaving
// the cursor at column 4. At two bytes a cell, the second row starts at byte 20.
TEST_F(console_test, printing_goes_to_the_selected_destination) {
    const int32_t h = new_image(10, 3, 0, 1);
    set_destination(h);
    print_text(text("0123456789abc"), false);
    // new_image hands back a negative handle for an image, and its negation is the index into
    // image_table.
    const image_record& r = image_table[-h];
    EXPECT_EQ(r.pixels[0], '0');
    EXPECT_EQ(r.pixels[20], 'a');
    EXPECT_EQ(r.cursor_col, 4);
    EXPECT_EQ(r.cursor_row, 2);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
}

}  // namespace
