// Frames built from the default text screen, without a window: the renderer's side of
// the hand-over is played by renderer_pick_frame.
#include "runtime/display/frame_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/palette.h"

namespace {
class frame_builder_test : public ::testing::Test {
   protected:
    void SetUp() override {
        pending_error.store(0);
        frame_thread_started.store(0);
        autodisplay.store(1);
        screen_startup();
        frame_slots_reset();
        blink_counter.store(0);
        blink_enabled.store(1);
        display_change_state.store(0);
        page = display_page;
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        blink_enabled.store(1);
        frame_free_slots_later = false;
        frame_pixels_rgba = false;
        frame_slots_reset();
    }

    void put(int x, int y, uint8_t c, uint8_t a) {
        page->pixels[(y * page->width + x) * 2] = c;
        page->pixels[(y * page->width + x) * 2 + 1] = a;
    }
    // One build, then the renderer shows what is newest. Returns the shown slot when
    // the build produced a new frame, else -1.
    int build_and_show() {
        uint64_t before = latest_shown;
        build_frame();
        int slot = renderer_pick_frame(nullptr);
        if (slot < 0 || slot_sequence(slot) == before) return -1;
        latest_shown = slot_sequence(slot);
        return slot;
    }
    int ready_count() {
        int n = 0;
        for (int i = 0; i < frame_slot_count; ++i) n += slot_state(i) == slot_ready;
        return n;
    }
    // The picture the page should give, drawn here straight from the font and palette.
    std::vector<uint32_t> expected_frame(int phase) {
        const int cols = page->width, rows = page->height;
        std::vector<uint32_t> out(static_cast<size_t>(cols * 8 * rows * 16));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                uint8_t c = page->pixels[(y * cols + x) * 2], a = page->pixels[(y * cols + x) * 2 + 1];
                uint32_t fg = palette_256[a & 15], bg;
                if (blink_enabled.load()) {
                    bg = palette_256[(a >> 4) & 7];
                    if ((a & 0x80) && phase) fg = bg;
                } else {
                    bg = palette_256[a >> 4];
                }
                for (int r = 0; r < 16; ++r)
                    for (int k = 0; k < 8; ++k)
                        out[static_cast<size_t>((y * 16 + r) * cols * 8 + x * 8 + k)] =
                            font_8x16[c * 128 + r * 8 + k] ? fg : bg;
            }
        return out;
    }
    // Pixels of cell (x, y) of a slot's frame, 8 x 16.
    std::vector<uint32_t> cell_pixels(int slot, int x, int y) {
        std::vector<uint32_t> out;
        const frame_slot& s = frame_slots[slot];
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < 8; ++k) out.push_back(s.pixels[(y * 16 + r) * s.width + x * 8 + k]);
        return out;
    }
    void fill_test_page() {
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x)
                put(x, y, static_cast<uint8_t>((y * 80 + x) & 255), static_cast<uint8_t>((y * 7 + x) & 0x7F));
    }
    size_t mismatches(int slot, const std::vector<uint32_t>& expected) {
        size_t n = 0;
        for (size_t i = 0; i < expected.size(); ++i) n += frame_slots[slot].pixels[i] != expected[i];
        return n;
    }

    image_record* page = nullptr;
    uint64_t latest_shown = 0;
};

TEST_F(frame_builder_test, first_frame_draws_every_pixel_of_the_page) {
    fill_test_page();
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(frame_slots[slot].width, 640);
    EXPECT_EQ(frame_slots[slot].height, 400);
    EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
    EXPECT_EQ(previous_frame_valid.load(), 1);
}

// For the browser's canvas: the same picture with every pixel's bytes R, G, B, 255 in
// memory order, from the first frame on, after a cell's change and after a palette change.
TEST_F(frame_builder_test, rgba_frames_hold_the_canvas_byte_order) {
    frame_pixels_rgba = true;
    fill_test_page();
    const auto canvas_order = [](std::vector<uint32_t> words) {
        for (uint32_t& p : words) {
            const uint8_t bytes[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                      static_cast<uint8_t>(p), 0xFF};
            memcpy(&p, bytes, 4);
        }
        return words;
    };
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(mismatches(slot, canvas_order(expected_frame(0))), 0u);
    put(3, 4, 'Z', 0x1E);
    slot = build_and_show();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(mismatches(slot, canvas_order(expected_frame(0))), 0u);
    page->palette[2] = 0xFF123456u;
    slot = build_and_show();
    ASSERT_GE(slot, 0);
    std::vector<uint32_t> patched = expected_frame(0);
    for (uint32_t& p : patched)
        if (p == palette_256[2]) p = 0xFF123456u;
    EXPECT_EQ(mismatches(slot, canvas_order(patched)), 0u);
    const auto* first = reinterpret_cast<const uint8_t*>(frame_slots[slot].pixels);
    const uint32_t want = patched[0];
    EXPECT_EQ(first[0], static_cast<uint8_t>(want >> 16));
    EXPECT_EQ(first[1], static_cast<uint8_t>(want >> 8));
    EXPECT_EQ(first[2], static_cast<uint8_t>(want));
    EXPECT_EQ(first[3], 0xFF);
}

// Every built-in font through the builder: cell size, glyph source and the doubling of
// the wide fonts, checked pixel by pixel against the glyph tables.
struct font_case {
    int32_t font;
    int cell_width, cell_height;
    const uint8_t* glyphs;
    int glyph_bytes;  // bytes from one glyph to the next
    int first_row;    // glyph row shown as the cell's top row
    bool doubled;
};

void PrintTo(const font_case& c, std::ostream* os) {
    *os << "font " << c.font;
}

class frame_builder_fonts : public frame_builder_test, public testing::WithParamInterface<font_case> {};

TEST_P(frame_builder_fonts, whole_frame_follows_the_glyph_table) {
    const font_case& fc = GetParam();
    page->font = fc.font;
    fill_test_page();
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    const int cols = page->width, rows = page->height;
    const int width = cols * fc.cell_width, height = rows * fc.cell_height;
    ASSERT_EQ(frame_slots[slot].width, width);
    ASSERT_EQ(frame_slots[slot].height, height);
    size_t wrong = 0;
    std::string first_wrong;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            uint8_t c = page->pixels[(y * cols + x) * 2], a = page->pixels[(y * cols + x) * 2 + 1];
            uint32_t fg = palette_256[a & 15], bg = palette_256[(a >> 4) & 7];  // no blink bit in the page
            const uint8_t* glyph = fc.glyphs + c * fc.glyph_bytes + fc.first_row * 8;
            for (int r = 0; r < fc.cell_height; ++r)
                for (int k = 0; k < fc.cell_width; ++k) {
                    uint8_t bit = glyph[r * 8 + (fc.doubled ? k / 2 : k)];
                    uint32_t want = bit ? fg : bg;
                    uint32_t got = frame_slots[slot].pixels[static_cast<size_t>(
                        (y * fc.cell_height + r) * width + x * fc.cell_width + k)];
                    if (got != want && wrong++ == 0)
                        first_wrong = "cell " + std::to_string(x) + "," + std::to_string(y) + " row " +
                                      std::to_string(r) + " pixel " + std::to_string(k);
                }
        }
    EXPECT_EQ(wrong, 0u) << "first at " << first_wrong;
}

// The full block fills every cell; the 14-row cells leave out the 16-row design's
// first and last rows, which for box lines hold the strokes that join the rows.
TEST_P(frame_builder_fonts, full_block_fills_the_cell_and_space_leaves_it_empty) {
    const font_case& fc = GetParam();
    page->font = fc.font;
    put(0, 0, 219, 0x1E);  // yellow on blue
    put(1, 0, 32, 0x1E);
    put(2, 0, 179, 0x07);  // a vertical box line
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    const frame_slot& s = frame_slots[slot];
    int lit_179 = 0;
    for (int r = 0; r < fc.cell_height; ++r)
        for (int k = 0; k < fc.cell_width; ++k) {
            ASSERT_EQ(s.pixels[r * s.width + k], palette_256[14]) << "row " << r << " pixel " << k;
            ASSERT_EQ(s.pixels[r * s.width + fc.cell_width + k], palette_256[1])
                << "row " << r << " pixel " << k;
            lit_179 += s.pixels[r * s.width + 2 * fc.cell_width + k] == palette_256[7];
        }
    // the stroke runs through every row of the cell, two columns wide (four when doubled)
    EXPECT_EQ(lit_179, fc.cell_height * (fc.doubled ? 4 : 2));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    builtin, frame_builder_fonts,
    testing::Values(
        font_case{8,  8,  8,  font_8x8,  64,  0, false},
        font_case{14, 8,  14, font_8x16, 128, 1, false},
        font_case{16, 8,  16, font_8x16, 128, 0, false},
        font_case{9,  16, 8,  font_8x8,  64,  0, true},
        font_case{15, 16, 14, font_8x16, 128, 1, true},
        font_case{17, 16, 16, font_8x16, 128, 0, true}),
    [](const testing::TestParamInfo<font_case>& param) { return "font_" + std::to_string(param.param.font); });
// clang-format on

TEST_F(frame_builder_test, default_screen_is_light_grey_spaces_on_black) {
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    for (int i = 0; i < 640 * 400; ++i) ASSERT_EQ(frame_slots[slot].pixels[i], palette_256[0]) << i;
}

TEST_F(frame_builder_test, unchanged_page_gives_no_new_ready_frame) {
    fill_test_page();
    ASSERT_GE(build_and_show(), 0);
    const uint64_t sequence_before = latest_frame_sequence.load();
    for (int pass = 1; pass < 8; ++pass) {
        blink_counter.store(static_cast<uint32_t>(pass));
        EXPECT_EQ(build_and_show(), -1) << "pass " << pass;
        EXPECT_EQ(ready_count(), 0);
    }
    // Every build released its slot unchanged, which still advances the sequence.
    EXPECT_GT(latest_frame_sequence.load(), sequence_before);
}

TEST_F(frame_builder_test, phase_change_that_nothing_shows_gives_no_new_frame) {
    fill_test_page();  // no blinking attribute, cursor switched off
    ASSERT_GE(build_and_show(), 0);
    blink_counter.store(8);
    EXPECT_EQ(build_and_show(), -1);
    blink_counter.store(16);
    EXPECT_EQ(build_and_show(), -1);
    // A change after the skipped phases is still drawn incrementally and correctly.
    put(7, 7, '#', 0x3C);
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
}

TEST_F(frame_builder_test, changed_cell_gives_an_incremental_frame_equal_to_a_full_one) {
    fill_test_page();
    ASSERT_GE(build_and_show(), 0);
    put(10, 5, 'Z', 0x1E);
    put(79, 24, 219, 0x4A);
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
    // And again from the frame before.
    put(0, 0, 'Q', 0x2F);
    slot = build_and_show();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
}

// The free slots get their memory, a copy of the first frame, in the first build, or only
// when the caller asks once that frame is shown (frame_free_slots_later, the page's one
// thread); either way the frames after it are the same.
TEST_F(frame_builder_test, free_slots_are_prepared_in_the_first_build_or_when_asked) {
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "prepared when asked" : "prepared in the first build");
        frame_slots_reset();
        latest_shown = 0;
        frame_free_slots_later = later;
        fill_test_page();
        const int first = build_and_show();
        ASSERT_GE(first, 0);
        const uint32_t bytes = frame_slots[first].capacity;
        ASSERT_EQ(bytes, 640u * 400u * 4u);
        for (int i = 0; i < frame_slot_count; ++i) {
            if (i == first) continue;
            EXPECT_EQ(frame_slots[i].capacity, later ? 0u : bytes)
                << "slot " << i << " after the first build";
        }
        if (later) frame_builder_prepare_free_slots();
        const std::vector<uint32_t> shown(frame_slots[first].pixels, frame_slots[first].pixels + bytes / 4);
        for (int i = 0; i < frame_slot_count; ++i) {
            if (i == first) continue;
            ASSERT_EQ(frame_slots[i].capacity, bytes) << "slot " << i;
            EXPECT_EQ(memcmp(frame_slots[i].pixels, shown.data(), bytes), 0)
                << "slot " << i << " is not the frame";
        }
        // Asked again, nothing changes: the slots already have their memory.
        const uint32_t* kept = frame_slots[(first + 1) % frame_slot_count].pixels;
        frame_builder_prepare_free_slots();
        EXPECT_EQ(frame_slots[(first + 1) % frame_slot_count].pixels, kept);
        put(10, 5, 'Z', 0x1E);
        int slot = build_and_show();
        ASSERT_GE(slot, 0);
        EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
        put(0, 0, 'Q', 0x2F);
        slot = build_and_show();
        ASSERT_GE(slot, 0);
        EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
    }
}

TEST_F(frame_builder_test, blinking_cell_alternates_every_eight_passes) {
    put(3, 2, 'A', 0x87);
    put(4, 2, 'B', 0x07);
    ASSERT_GE(build_and_show(), 0);
    EXPECT_EQ(build_and_show(), -1);
    for (uint32_t pass = 1; pass <= 32; ++pass) {
        blink_counter.store(pass);
        int slot = build_and_show();
        if (pass % 8 != 0) {
            EXPECT_EQ(slot, -1) << "pass " << pass;
            continue;
        }
        ASSERT_GE(slot, 0) << "pass " << pass;
        const int phase = (pass >> 3) & 1;
        EXPECT_EQ(mismatches(slot, expected_frame(phase)), 0u) << "pass " << pass;
        std::vector<uint32_t> cell = cell_pixels(slot, 3, 2);
        bool all_black = true;
        for (uint32_t p : cell) all_black = all_black && p == palette_256[0];
        EXPECT_EQ(all_black, phase == 1) << "pass " << pass;
        // The neighbour does not blink.
        std::vector<uint32_t> neighbour = cell_pixels(slot, 4, 2);
        bool neighbour_black = true;
        for (uint32_t p : neighbour) neighbour_black = neighbour_black && p == palette_256[0];
        EXPECT_FALSE(neighbour_black) << "pass " << pass;
    }
}

TEST_F(frame_builder_test, bright_backgrounds_without_blinking) {
    blink_enabled.store(0);
    put(0, 0, 219, 0xF1);  // full block: all foreground
    put(1, 0, ' ', 0xF1);  // space: all background
    put(2, 0, 'A', 0xF1);
    blink_counter.store(8);  // the phase that would hide blinking characters
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    for (uint32_t p : cell_pixels(slot, 0, 0)) ASSERT_EQ(p, palette_256[1]);
    for (uint32_t p : cell_pixels(slot, 1, 0)) ASSERT_EQ(p, palette_256[15]);
    int blue = 0, white = 0;
    for (uint32_t p : cell_pixels(slot, 2, 0)) {
        blue += p == palette_256[1];
        white += p == palette_256[15];
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(blue + white, 128);
}

TEST_F(frame_builder_test, moved_cursor_redraws_its_old_and_new_cells) {
    page->cursor_visible = 1;
    page->cursor_col = 1;
    page->cursor_row = 1;
    put(0, 0, ' ', 0x0E);
    put(5, 3, ' ', 0x0C);
    blink_counter.store(8);  // cursor phase 1: shown
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    std::vector<uint32_t> cell = cell_pixels(slot, 0, 0);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(cell[static_cast<size_t>(r * 8 + k)], r == 14 ? palette_256[14] : palette_256[0])
                << "row " << r;
    page->cursor_col = 6;
    page->cursor_row = 4;
    slot = build_and_show();
    ASSERT_GE(slot, 0);
    for (uint32_t p : cell_pixels(slot, 0, 0)) ASSERT_EQ(p, palette_256[0]) << "old cursor cell redrawn";
    cell = cell_pixels(slot, 5, 3);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(cell[static_cast<size_t>(r * 8 + k)], r == 14 ? palette_256[12] : palette_256[0])
                << "row " << r;
    // Cursor phase 0: hidden again.
    blink_counter.store(16);
    slot = build_and_show();
    ASSERT_GE(slot, 0);
    for (uint32_t p : cell_pixels(slot, 5, 3)) ASSERT_EQ(p, palette_256[0]);
}

// The cursor switched off or on is drawn so in the next frame, alone or with other cells
// changed in the same frame, and keeps to it through the blink phases after: a hidden
// cursor never stays on the screen.
TEST_F(frame_builder_test, cursor_switched_off_or_on_is_drawn_so_at_once) {
    struct row {
        const char* name;
        bool before, after;  // the cursor switched on
        bool other_cell;     // another cell changes in the same frame
    };
    const row rows[] = {
        {"switched off alone", true, false, false},
        {"switched off with another cell", true, false, true},
        {"switched on alone", false, true, false},
        {"switched on with another cell", false, true, true},
    };
    // The cursor's cell (0, 0): a space, its cursor line (row 14) yellow when drawn.
    const auto expect_cursor_cell = [&](int slot, bool drawn, const char* when) {
        const std::vector<uint32_t> cell = cell_pixels(slot, 0, 0);
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(cell[static_cast<size_t>(r * 8 + k)],
                          drawn && r == 14 ? palette_256[14] : palette_256[0])
                    << when << ", row " << r;
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        frame_slots_reset();
        latest_shown = 0;
        fill_test_page();
        put(0, 0, ' ', 0x0E);
        page->cursor_col = 1;
        page->cursor_row = 1;
        page->cursor_visible = r.before ? 1 : 0;
        blink_counter.store(8);  // cursor phase 1: a switched-on cursor is drawn
        int shown = build_and_show();
        ASSERT_GE(shown, 0);
        expect_cursor_cell(shown, r.before, "first frame");

        page->cursor_visible = r.after ? 1 : 0;
        if (r.other_cell) put(40, 10, 'Z', 0x1E);
        const int slot = build_and_show();
        ASSERT_GE(slot, 0) << "no frame for the change";
        shown = slot;
        expect_cursor_cell(shown, r.after, "the frame of the change");
        // Every other cell as the page has it.
        std::vector<uint32_t> expected = expected_frame(1);
        const std::vector<uint32_t> cursor_cell = cell_pixels(shown, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                expected[static_cast<size_t>(y * 640 + x)] = cursor_cell[static_cast<size_t>(y * 8 + x)];
        EXPECT_EQ(mismatches(shown, expected), 0u);

        for (const uint32_t pass : {16u, 24u, 32u}) {
            blink_counter.store(pass);
            const int next = build_and_show();
            if (next >= 0) shown = next;
            expect_cursor_cell(shown, r.after && ((pass >> 3) & 1) == 1,
                               ("pass " + std::to_string(pass)).c_str());
        }
    }
}

TEST_F(frame_builder_test, cursor_follows_a_pending_wrap_to_the_next_row) {
    page->cursor_visible = 1;
    page->cursor_col = 80;
    page->cursor_row = 3;
    page->wrap_pending = 2;
    blink_counter.store(8);
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    std::vector<uint32_t> at_wrap = cell_pixels(slot, 0, 3);
    EXPECT_EQ(at_wrap[14 * 8], palette_256[7]);
    EXPECT_EQ(cell_pixels(slot, 79, 2)[14 * 8], palette_256[0]);
}

TEST_F(frame_builder_test, palette_change_redraws_the_whole_page) {
    fill_test_page();
    ASSERT_GE(build_and_show(), 0);
    page->palette[2] = 0xFF123456u;
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    std::vector<uint32_t> expected = expected_frame(0);
    // expected_frame reads the default palette: patch colour 2 in the reference.
    std::vector<uint32_t> reference = expected;
    for (uint32_t& p : reference)
        if (p == palette_256[2]) p = 0xFF123456u;
    EXPECT_EQ(mismatches(slot, reference), 0u);
}

TEST_F(frame_builder_test, page_of_another_size_is_drawn_whole) {
    fill_test_page();
    ASSERT_GE(build_and_show(), 0);
    page->width = 40;  // the same cells read as a 40 x 25 page
    int slot = build_and_show();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(frame_slots[slot].width, 320);
    EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
    page->width = 80;
}

TEST_F(frame_builder_test, no_page_is_read_while_a_display_change_is_in_progress) {
    ASSERT_GE(build_and_show(), 0);
    put(0, 0, 'X', 0x07);
    display_change_state.store(1);
    const uint64_t sequence_before = latest_frame_sequence.load();
    build_frame();
    EXPECT_EQ(display_change_state.load(), 2) << "the builder answers the request";
    EXPECT_EQ(latest_frame_sequence.load(), sequence_before) << "no slot was taken";
    EXPECT_EQ(ready_count(), 0);
    display_change_state.store(0);
    EXPECT_GE(build_and_show(), 0);
}

TEST_F(frame_builder_test, one_requested_frame_turns_automatic_display_off) {
    autodisplay.store(-1);
    build_frame();
    EXPECT_EQ(autodisplay.load(), 0);
    autodisplay.store(1);
    build_frame();
    EXPECT_EQ(autodisplay.load(), 1);
}

TEST_F(frame_builder_test, page_rebuild_invalidates_the_copy_and_redraws_everything) {
    fill_test_page();
    ASSERT_GE(build_and_show(), 0);
    previous_frame_valid.store(0);
    int slot = build_and_show();
    ASSERT_GE(slot, 0) << "an invalid previous frame always gives a new frame";
    EXPECT_EQ(mismatches(slot, expected_frame(0)), 0u);
}
}  // namespace

// The renderer shows a frame in two steps (mark the newest shown, then free the older
// ones); the builder can finish frames in between, and then has only the last finished
// frame's slot to draw into. Every interleaving of builds and the renderer's two steps,
// up to eight steps long, must end with a window showing exactly the page: no frame's
// changes may be lost, and the builder never needs its alert.
class frame_hand_over_test : public frame_builder_test {
   protected:
    static int alerts;
    static int count_alert(const char*, const char*, unsigned) {
        ++alerts;
        return mb_ok_result;
    }
    void SetUp() override {
        frame_builder_test::SetUp();
        saved_box = platform.message_box;
        platform.message_box = count_alert;
        alerts = 0;
    }
    void TearDown() override {
        platform.message_box = saved_box;
        frame_builder_test::TearDown();
    }
    int (*saved_box)(const char*, const char*, unsigned) = nullptr;
};
int frame_hand_over_test::alerts = 0;

TEST_F(frame_hand_over_test, no_interleaving_of_builds_and_the_two_renderer_steps_loses_a_frame) {
    // Each bit of `code` is one step: 0 the builder builds a frame, 1 the renderer takes
    // its next step, which alternates between marking the newest frame shown and freeing
    // the older ones (the renderer is one thread: its own steps keep their order).
    constexpr int length = 9;
    for (int code = 0; code < (1 << length); ++code) {
        frame_slots_reset();
        fill_test_page();
        build_frame();
        renderer_pick_frame(nullptr);
        int shown = -1;
        int changes = 0;
        bool marked = false;  // the renderer marked a frame shown and has yet to free
        for (int i = 0; i < length; ++i) {
            if ((code >> i & 1) == 0) {
                // A different cell each time, so a lost frame shows as a wrong cell.
                put(changes % 80, changes / 80, static_cast<uint8_t>('A' + changes), 0x1E);
                ++changes;
                build_frame();
            } else if (!marked) {
                shown = renderer_show_newest(nullptr);
                marked = true;
            } else {
                renderer_free_older(shown);
                marked = false;
            }
        }
        if (marked) renderer_free_older(shown);
        const int final_slot = renderer_pick_frame(nullptr);
        ASSERT_GE(final_slot, 0);
        ASSERT_EQ(mismatches(final_slot, expected_frame(0)), 0u) << "steps " << code;
        ASSERT_EQ(alerts, 0) << "steps " << code;
    }
}

// The interleaving that lost a frame, written out: Y is marked shown while X still is,
// Z is finished, and the next frame has no free slot.
TEST_F(frame_hand_over_test, frame_finished_while_two_slots_are_shown_reaches_the_screen) {
    fill_test_page();
    build_frame();
    const int x = renderer_pick_frame(nullptr);
    put(0, 0, 'Y', 0x1E);
    build_frame();
    const int y = renderer_show_newest(nullptr);
    ASSERT_NE(y, x);
    ASSERT_EQ(slot_state(x), slot_shown);  // two slots shown for a moment
    put(1, 0, 'Z', 0x1E);
    build_frame();  // Z, in the third slot
    put(2, 0, 'W', 0x1E);
    build_frame();  // no free slot: drawn over Z, keeping Z's change
    renderer_free_older(y);
    const int shown = renderer_pick_frame(nullptr);
    EXPECT_EQ(mismatches(shown, expected_frame(0)), 0u);
    EXPECT_EQ(cell_pixels(shown, 1, 0), [&] {
        std::vector<uint32_t> e = expected_frame(0);
        std::vector<uint32_t> out;
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < 8; ++k) out.push_back(e[r * 640 + 8 + k]);
        return out;
    }());
    EXPECT_EQ(alerts, 0);
}

// Without pixels (the terminal draws the cells itself) a change still gives a finished
// frame, with no pixel memory behind it, and an unchanged page still gives none.
TEST_F(frame_builder_test, frames_without_pixels_keep_the_cells_and_allocate_nothing) {
    frame_pixels_wanted.store(0);
    fill_test_page();
    build_frame();
    const int first = renderer_pick_frame(nullptr);
    ASSERT_GE(first, 0);
    const uint64_t sequence = slot_sequence(first);
    put(3, 4, 'Q', 0x1F);
    build_frame();
    const int second = renderer_pick_frame(nullptr);
    ASSERT_GE(second, 0);
    EXPECT_GT(slot_sequence(second), sequence);
    build_frame();  // nothing changed
    EXPECT_EQ(ready_count(), 0);
    for (int i = 0; i < frame_slot_count; ++i) EXPECT_EQ(frame_slots[i].pixels, nullptr);
    frame_pixels_wanted.store(1);
}
