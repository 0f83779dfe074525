// Console output over arbitrary bytes on the default 80x25 text page: print_text,
// fit_on_line, set_color, clear_screen and set_print_region in any order and with any
// arguments. After each call the cursor and print region are inside the page, nothing
// outside page 0 was written, a call raises an error exactly when its arguments are
// out of range and then changes nothing, and a pending error stops every statement.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/control/low_memory.h"
#include "runtime/control/shared_flags.h"
#include "runtime/screen/console.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/key_line.h"
#include "runtime/values/rt_string.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// Drives the text console with a random sequence of statements and compares the page after each
// one with what its arguments and the earlier state call for. step saves the cursor state and the
// cells, may plant a pending error, runs one operation and hands the result to the check for that
// operation. It then tests the error rules and check_invariants, and clears the error so the next
// step starts without one. Start-up stores a copy of the page record and video memory, and each
// input begins by restoring both, so inputs do not influence each other. At the end of an input,
// low memory is compared with a copy taken before its first step.
constexpr int columns = 80;
constexpr int rows = 25;
// Two bytes per cell, character then attribute: 80 * 25 * 2 = 4000 bytes.
constexpr size_t page_bytes = size_t(columns) * rows * 2;

// Points at the runtime's own page record, not a copy, so reads through it show what the last call
// left behind.
image_record* page = nullptr;
image_record start_record;
std::vector<uint8_t> start_video;  // the whole text video area after start-up
std::vector<uint8_t> low_before;   // low memory before the input

// The parts of the page record that statements may change, gathered so that one comparison can
// show a call had no effect. Cell contents are compared separately.
struct cursor_state {
    int16_t col, row, top, bottom;
    uint8_t wrap;
    int32_t fg;
    uint32_t bg;
    bool operator==(const cursor_state&) const = default;
};

cursor_state state_now() {
    return {page->cursor_col,   page->cursor_row, page->view_top, page->view_bottom,
            page->wrap_pending, page->fg_colour,  page->bg_colour};
}

// Rows and columns count from 1, as the cursor does: cell(2, 1) is 160 bytes into the page. The
// caller keeps both in range, as nothing is checked here.
uint8_t* cell(int row, int col) {
    return page->pixels + (size_t(row - 1) * columns + size_t(col - 1)) * 2;
}

void check_invariants(const char* op) {
    // Checked first because the later checks, and cell, read through page and its pixels and mean
    // nothing if output has gone elsewhere.
    FUZZ_CHECK(destination == page && page->pixels == text_video_area, "after %s: destination moved", op);
    FUZZ_CHECK(page->width == columns && page->height == rows, "after %s: page size changed", op);
    FUZZ_CHECK(1 <= page->view_top && page->view_top <= page->view_bottom && page->view_bottom <= rows,
               "after %s: print region %d..%d", op, page->view_top, page->view_bottom);
    FUZZ_CHECK(1 <= page->cursor_col && page->cursor_col <= columns, "after %s: cursor column %d", op,
               page->cursor_col);
    FUZZ_CHECK(page->view_top <= page->cursor_row && page->cursor_row <= page->view_bottom,
               "after %s: cursor row %d outside the region %d..%d", op, page->cursor_row, page->view_top,
               page->view_bottom);
    FUZZ_CHECK(page->wrap_pending <= 1, "after %s: wrap_pending %d", op, page->wrap_pending);
    // The foreground goes up to 31 but the background stops at 7, since set_color accepts
    // backgrounds up to 15 and keeps their low three bits.
    FUZZ_CHECK(page->fg_colour >= 0 && page->fg_colour <= 31 && page->bg_colour <= 7,
               "after %s: colours %d/%u", op, page->fg_colour, page->bg_colour);
    // Only page 0's cells may change: the rest of the video area is as start-up left it.
    FUZZ_CHECK(std::memcmp(text_video_area + page_bytes, start_video.data() + page_bytes,
                           text_video_size - page_bytes) == 0,
               "after %s: bytes beyond page 0 were written", op);
}

// Half of the draws give the two shared strings, the rest a temporary of up to 200 bytes, enough
// to run over several 80-column lines. The shared strings are handed out as they are and must not
// be written to.
rt_string* make_text(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return empty_string;
        case 1:
            return one_space_string;
        default: {
            std::string bytes = in.ConsumeRandomLengthString(200);
            // The bell pauses 250 ms; keep it out of the stream while control bytes act.
            if (control_characters_enabled)
                for (char& c : bytes)
                    if (c == 7) c = static_cast<char>(0x87);
            rt_string* s = string_new(static_cast<uint32_t>(bytes.size()), true);
            if (!bytes.empty()) std::memcpy(s->data, bytes.data(), bytes.size());
            return s;
        }
    }
}

// The bytes that act instead of being shown while the switch is on: 7, 10 to 13 and 28 to 31. Tab
// is not among them, because check_print expects it to appear as a blank cell.
bool acts_as_control(uint8_t byte) {
    return control_characters_enabled &&
           (byte == 7 || byte == 10 || byte == 11 || byte == 12 || byte == 13 || (byte >= 28 && byte <= 31));
}

// Checks what can be known without repeating the whole layout: rows outside the region, the last
// glyph and the line end. `before` must hold the cells as they were right before print_text ran.
void check_print(rt_string* text, bool end_line, const std::vector<uint8_t>& before) {
    const uint8_t* bytes = text->data;
    const int32_t length = text->length;
    // One active form feed anywhere in the text drops the check of outside rows, since a clear may
    // reach beyond the region.
    bool clears = false;
    for (int32_t i = 0; i < length; ++i)
        if (control_characters_enabled && bytes[i] == 12) clears = true;
    // Rows outside the print region are never touched (unless a form feed clears).
    if (!clears) {
        for (int row = 1; row <= rows; ++row) {
            if (row >= page->view_top && row <= page->view_bottom) continue;
            size_t at = size_t(row - 1) * columns * 2;
            FUZZ_CHECK(std::memcmp(text_video_area + at, before.data() + at, size_t(columns) * 2) == 0,
                       "print_text wrote row %d outside the region %d..%d", row, page->view_top,
                       page->view_bottom);
        }
    }
    // The last byte, when shown as a glyph, sits just left of the cursor (or under it
    // when the line is full and a new line is pending).
    if (length > 0 && !end_line && !acts_as_control(bytes[length - 1])) {
        uint8_t shown = bytes[length - 1] == 9 ? 32 : bytes[length - 1];
        // Normally the cursor has moved one past the glyph: a byte written in column 5 leaves it
        // in column 6. After column 80 it stays there with wrap_pending set, so the glyph is under
        // the cursor itself.
        int col = page->wrap_pending ? page->cursor_col : page->cursor_col - 1;
        // Column 0 means the cursor stands in column 1 with no wrap pending, so there is no cell
        // to its left to compare.
        if (col >= 1) {
            const uint8_t* c = cell(page->cursor_row, col);
            FUZZ_CHECK(c[0] == shown && c[1] == text_attribute(page->fg_colour, page->bg_colour),
                       "last byte %d not at row %d column %d (found %d/%d)", shown, page->cursor_row, col,
                       c[0], c[1]);
        }
    }
    if (end_line)
        FUZZ_CHECK(page->cursor_col == 1 && page->wrap_pending == 0, "a line end left column %d wrap %d",
                   page->cursor_col, page->wrap_pending);
}

// Works out for each cell whether the clear should have blanked it, and compares the others with
// the earlier copy. `kind` counts only when kind_given is true.
void check_cleared(int32_t kind, uint32_t fill, bool kind_given, const cursor_state& was,
                   const std::vector<uint8_t>& before) {
    // The cursor goes to the top of the print region, not of the page, even when the clear blanks
    // nothing. A pending wrap is expected to survive the clear.
    FUZZ_CHECK(page->cursor_col == 1 && page->cursor_row == page->view_top && page->wrap_pending == was.wrap,
               "clear_screen left the cursor at %d,%d", page->cursor_col, page->cursor_row);
    // Fill values up to 65535 are accepted but only the low three bits colour the cells: fill 20
    // gives background 4.
    const uint8_t blank = text_attribute(page->fg_colour, fill & 7);
    for (int row = 1; row <= rows; ++row) {
        bool in_region = row >= page->view_top && row <= page->view_bottom;
        // With a kind, 0 blanks the whole page, 2 the region, and 1 nothing on this text page.
        // Without one, the region and row 25 are blanked: for region 5..10 that is rows 5 to 10
        // and 25.
        bool blanked = kind_given ? (kind == 0 || (kind == 2 && in_region)) : (in_region || row == rows);
        for (int col = 1; col <= columns; ++col) {
            const uint8_t* c = cell(row, col);
            if (blanked) {
                FUZZ_CHECK(c[0] == 32 && c[1] == blank, "clear_screen kind %d left %d/%d at %d,%d", kind,
                           c[0], c[1], row, col);
            } else {
                const uint8_t* old = before.data() + (c - page->pixels);
                FUZZ_CHECK(c[0] == old[0] && c[1] == old[1], "clear_screen kind %d changed row %d", kind,
                           row);
            }
        }
    }
}

// fit_on_line moves to the next line exactly when the text would run past the margin
// from a column other than 1; the cells change only when that new line scrolls.
void check_fit(const rt_string* text, const cursor_state& was, const std::vector<uint8_t>& before) {
    // At column 70, 11 bytes end in column 80 and stay, while 12 bytes move. A pending wrap or
    // column 1 prevents the move whatever the length. The sum is 64-bit so that it cannot
    // overflow.
    const bool moves = !was.wrap && was.col != 1 && was.col + int64_t(text->length) - 1 > columns;
    cursor_state expected = was;
    if (moves) {
        expected.col = 1;
        // On the last row of the region the row number stays the same, because the region scrolls
        // instead. That is also the one case in which the cells may differ below.
        expected.row = static_cast<int16_t>(was.row < was.bottom ? was.row + 1 : was.bottom);
    }
    FUZZ_CHECK(state_now() == expected, "fit_on_line of %d bytes at column %d row %d left column %d row %d",
               text->length, was.col, was.row, page->cursor_col, page->cursor_row);
    if (!(moves && was.row == was.bottom))
        FUZZ_CHECK(std::memcmp(before.data(), page->pixels, page_bytes) == 0, "fit_on_line changed cells");
}

// Runs one statement and its checks. The order matters: the text is made and the state copied
// before an error is planted, and the error is read before it is cleared.
void step(FuzzedDataProvider& in) {
    // About one step in 16 runs with an error already pending. Its arguments are still drawn at
    // random, so bad arguments also meet a pending error.
    const bool inject_error = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    const int op = in.ConsumeIntegralInRange<int>(0, 6);
    // Taken before make_text, so the release at the end of the step covers the text made for it.
    const uint32_t mark = temp_mark();
    rt_string* text = op <= 2 ? make_text(in) : nullptr;
    const cursor_state was = state_now();
    std::vector<uint8_t> before(page->pixels, page->pixels + page_bytes);
    if (inject_error) pending_error.store(5);
    bool should_raise = false;
    const char* name = "";
    int32_t kind = 0;
    uint32_t fill = 0, present = 0;
    switch (op) {
        case 0: {
            name = "print_text";
            bool end_line = in.ConsumeBool();
            print_text(text, end_line);
            if (!inject_error) check_print(text, end_line, before);
            break;
        }
        case 1:
            name = "fit_on_line + print_text";
            fit_on_line(text);
            // Checked even with an injected error, because fit_on_line acts regardless of it.
            check_fit(text, was, before);
            if (!inject_error) {
                // A fresh copy after fit_on_line, so that check_print judges print_text by the
                // cells it really started from.
                std::vector<uint8_t> fitted(page->pixels, page->pixels + page_bytes);
                print_text(text, false);
                check_print(text, false, fitted);
            }
            break;
        case 2:
            name = "fit_on_line";
            fit_on_line(text);
            check_fit(text, was, before);
            break;
        case 3: {
            name = "set_color";
            uint32_t fg = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 40)
                                           : in.ConsumeIntegral<uint32_t>();
            uint32_t bg = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 20)
                                           : in.ConsumeIntegral<uint32_t>();
            uint32_t border = in.ConsumeIntegral<uint32_t>();
            present = in.ConsumeIntegralInRange<uint32_t>(0, 7);
            // Bit 0 of `present` says that a foreground is given, bit 1 a background. An absent
            // argument may hold any value without raising an error, and the border is never a
            // reason for one.
            should_raise = ((present & 1) && fg > 31) || ((present & 2) && bg > 15);
            set_color(fg, bg, border, present);
            if (!inject_error && !should_raise) {
                // A given background is stored modulo 8, so 12 becomes 4. Colours that were not
                // given must keep their earlier values.
                FUZZ_CHECK(page->fg_colour == ((present & 1) ? static_cast<int32_t>(fg) : was.fg) &&
                               page->bg_colour == ((present & 2) ? (bg & 7) : was.bg),
                           "set_color(%u, %u, present %u) stored %d/%u", fg, bg, present, page->fg_colour,
                           page->bg_colour);
            }
            break;
        }
        case 4: {
            name = "clear_screen";
            kind =
                in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 4) : in.ConsumeIntegral<int32_t>();
            fill = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 20)
                                    : in.ConsumeIntegral<uint32_t>();
            present = in.ConsumeIntegralInRange<uint32_t>(0, 3);
            // The bits run opposite to the argument order: bit 0 stands for the kind and bit 1 for
            // the fill.
            should_raise = ((present & 2) && fill > 65535) || ((present & 1) && (kind < 0 || kind > 2));
            clear_screen(kind, fill, present);
            if (!inject_error && !should_raise)
                check_cleared(kind, (present & 2) ? fill : was.bg, present & 1, was, before);
            break;
        }
        case 5: {
            name = "set_print_region";
            int32_t top =
                in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-1, 27) : in.ConsumeIntegral<int32_t>();
            int32_t bottom =
                in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-1, 27) : in.ConsumeIntegral<int32_t>();
            int32_t given = in.ConsumeIntegralInRange<int32_t>(0, 3);
            // With given 0 the numbers are ignored and the region becomes the full page. Otherwise
            // both must hold, with 1 <= top <= bottom <= 25: 5..5 is valid, 6..5 and 0..10 are
            // not.
            should_raise = given != 0 && (top < 1 || top > rows || bottom < top || bottom > rows);
            set_print_region(top, bottom, given);
            if (!inject_error && !should_raise) {
                int expect_top = given ? top : 1, expect_bottom = given ? bottom : rows;
                FUZZ_CHECK(page->view_top == expect_top && page->view_bottom == expect_bottom &&
                               page->cursor_row == expect_top && page->cursor_col == 1 &&
                               page->wrap_pending == 0,
                           "set_print_region(%d, %d, %d) gave region %d..%d cursor %d,%d", top, bottom, given,
                           page->view_top, page->view_bottom, page->cursor_col, page->cursor_row);
            }
            break;
        }
        default:
            name = "control characters switch";
            // Stays in force for the following steps of this input, and changes both what
            // make_text filters and what acts_as_control answers.
            control_characters_enabled = in.ConsumeBool() ? 1 : 0;
            break;
    }
    const unsigned error = pending_error.load();
    if (inject_error) {
        FUZZ_CHECK(error == 5, "%s replaced the pending error with %u", name, error);
    } else {
        // Tested in both directions: a missing error and an unexpected one both count as failures.
        FUZZ_CHECK((error != 0) == should_raise, "%s %s an error", name,
                   should_raise ? "did not raise" : "raised");
        if (error != 0) FUZZ_CHECK(error == 5, "%s raised error %u", name, error);
    }
    // An error (raised or already pending) leaves the statement without effect;
    // fit_on_line alone does not look at the pending error.
    if (error != 0 && op != 1 && op != 2) {
        FUZZ_CHECK(state_now() == was, "%s changed the cursor or colours with an error pending", name);
        FUZZ_CHECK(std::memcmp(before.data(), page->pixels, page_bytes) == 0,
                   "%s changed cells with an error pending", name);
    }
    // Cleared only after the checks above have used the error. Left set, it would stop the
    // statements of the next step as well.
    pending_error.store(0);
    event_pending.store(0);
    check_invariants(name);
    release_temporaries(mark);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_headless_platform();
    strings_startup();
    screen_startup();
    // The page that start-up selects is taken as page 0. It can only be read after screen_startup,
    // and the check below confirms that it lies at the start of the text video area.
    page = destination;
    FUZZ_CHECK(page != nullptr && page->is_text && page->pixels == text_video_area, "no default text page");
    start_record = *page;
    start_video.assign(text_video_area, text_video_area + text_video_size);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts from the page as start-up left it.
    *page = start_record;
    std::memcpy(text_video_area, start_video.data(), text_video_size);
    // An earlier input may have ended with the switch off, so it is set again along with the other
    // global flags.
    control_characters_enabled = 1;
    key_line_redraw = key_line_wanted = key_line_shown = 0;
    pending_error.store(0);
    event_pending.store(0);
    // Copied after the page has been restored, so the restoring itself does not show up as a
    // change at the end.
    low_before.assign(low_memory, low_memory + low_memory_size);

    FuzzedDataProvider in(data, size);
    check_invariants("start");
    while (in.remaining_bytes() > 0) step(in);

    // Outside the text video area and the string segment, low memory is untouched.
    const size_t video_at = text_video_offset;
    // Compares three spans: below the string segment, between its 64 KiB and the video area, and
    // after the video area. The middle length assumes that the segment ends at or before the start
    // of the video area.
    FUZZ_CHECK(std::memcmp(low_memory, low_before.data(), string_segment_offset) == 0 &&
                   std::memcmp(low_memory + string_segment_offset + 65536,
                               low_before.data() + string_segment_offset + 65536,
                               video_at - string_segment_offset - 65536) == 0 &&
                   std::memcmp(low_memory + video_at + text_video_size,
                               low_before.data() + video_at + text_video_size,
                               low_memory_size - video_at - text_video_size) == 0,
               "low memory outside the video area was written");
    return 0;
}
