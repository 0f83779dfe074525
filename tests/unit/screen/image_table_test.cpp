// The image table, handles, screen pages and the default text screen.
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "runtime/platform/platform.h"
#include "runtime/screen/blend_tables.h"
#include "tests/unit/screen/screen_fixture.h"

namespace {

using image_table_test = screen_test;

// Adding up `in_use` gives a count only because the flag holds 0 or 1. The sum runs over the whole
// capacity, so a record left alive at any index shows up. Tests compare the result with 10, the
// number in use after start-up, to find records that were not given back.
int32_t in_use_count() {
    int32_t n = 0;
    for (int32_t i = 0; i < image_table_capacity; ++i) n += image_table[i].in_use;
    return n;
}

// A handle below zero is a negated table index, so -2 names index 2, which is page 0. Indices 0
// and 1 stay out of use, 2 to 9 hold the pages and 10 and 11 hold two images, which makes 12 the
// next fresh index.
TEST_F(image_table_test, start_up_builds_pages_0_to_7_at_indices_2_to_9_over_the_video_area) {
    EXPECT_EQ(next_fresh_index, 12);
    // The top is the position of the last entry in the free list, so -1 means the list is empty
    // and one released record brings it to 0.
    EXPECT_EQ(image_free_list_top, -1);
    EXPECT_FALSE(image_table[0].in_use);
    EXPECT_FALSE(image_table[1].in_use);
    ASSERT_EQ(page_table_size, 8);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(page_table[p], 2 + p);
        const image_record& r = image_table[2 + p];
        EXPECT_TRUE(r.in_use);
        // An 80 x 25 page needs 80 * 25 * 2 = 4000 bytes, but pages lie 4096 apart: page 1 starts
        // at 0xB9000 and page 7 at 0xBF000. The pixels are part of low_memory, so the ownership
        // bits checked next leave out owns_pixels.
        EXPECT_EQ(r.pixels, low_memory + 0xB8000 + p * 4096) << p;
        EXPECT_EQ(r.ownership, owns_palette | screen_page) << p;
    }
    // A cell is two bytes, the character and then its attribute, hence the step of 2. The gaps
    // between pages are checked too, so they must hold blank cells as well.
    for (uint32_t i = 0; i < text_video_size; i += 2) {
        ASSERT_EQ(text_video_area[i], 32) << i;
        ASSERT_EQ(text_video_area[i + 1], 7) << i;
    }
    EXPECT_EQ(display_handle(), -2);
    EXPECT_EQ(destination_handle(), -2);
    EXPECT_EQ(source_handle(), -2);
    // The selections are kept as pointers as well as handles, and both forms must name the same
    // record.
    EXPECT_EQ(destination, &image_table[2]);
    EXPECT_EQ(display_page, &image_table[2]);
    EXPECT_EQ(destination_text_rows(), 25);
    EXPECT_EQ(in_use_count(), 10);
}

TEST_F(image_table_test, default_page_record_has_the_text_page_values) {
    const image_record& r = image_table[2];
    EXPECT_EQ(r.memory_view, nullptr);
    EXPECT_EQ(r.memory_view_id, 0u);
    EXPECT_EQ(r.is_text, 1);
    EXPECT_EQ(r.is_console, 0);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 25);
    EXPECT_EQ(r.bytes_per_pixel, 2);
    EXPECT_EQ(r.bits_per_pixel, 16);
    // The mask follows from the depth: 16 bits give (1 << 16) - 1 = 65535.
    EXPECT_EQ(r.colour_mask, 65535u);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.fg_colour, 7);
    EXPECT_EQ(r.bg_colour, 0u);
    EXPECT_EQ(r.last_draw_colour, 7u);
    EXPECT_EQ(r.font, 16);
    EXPECT_EQ(r.view_top, 1);
    // The print region leaves out the bottom row: 25 rows less one.
    EXPECT_EQ(r.view_bottom, 24);
    EXPECT_EQ(r.cursor_col, 1);
    EXPECT_EQ(r.cursor_row, 1);
    EXPECT_EQ(r.cursor_visible, 0);
    EXPECT_EQ(r.cursor_start, 4);
    EXPECT_EQ(r.cursor_stop, 4);
    EXPECT_EQ(r.clear_colour, 0xFFFFFFFFu);
    EXPECT_EQ(r.no_blend, 0);
    EXPECT_EQ(r.wrap_pending, 0);
    EXPECT_EQ(r.print_mode, 3);
    EXPECT_EQ(r.draw_angle, 0.0);
    EXPECT_EQ(r.draw_scale, 1.0);
    ASSERT_NE(r.palette, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.palette[i], palette_256[i]) << i;
    // The palette has room for 256 entries even though a text page fills only the first 16; the
    // others must read as zero.
    for (int i = 16; i < 256; ++i) EXPECT_EQ(r.palette[i], 0u) << i;
    // each default page has a palette of its own
    EXPECT_NE(image_table[3].palette, r.palette);
}

// Unlike the pages, these images own their pixel buffers and have no palette, because a 32-bit
// pixel holds its colour itself. The absence of owns_palette has to go together with the null
// pointer.
TEST_F(image_table_test, start_up_makes_two_32_bit_images_at_indices_10_and_11) {
    const int32_t sizes[][2] = {{16, 16}, {32, 32}};
    for (int i = 0; i < 2; ++i) {
        const image_record& r = image_table[10 + i];
        EXPECT_TRUE(r.in_use);
        EXPECT_EQ(r.mode, 32);
        EXPECT_EQ(r.width, sizes[i][0]);
        EXPECT_EQ(r.height, sizes[i][1]);
        EXPECT_EQ(r.bytes_per_pixel, 4);
        EXPECT_EQ(r.colour_mask, 0xFFFFFFFFu);
        EXPECT_EQ(r.fg_colour, -1);
        EXPECT_EQ(r.bg_colour, 0xFF000000u);
        EXPECT_EQ(r.clear_colour, 0u);
        EXPECT_EQ(r.palette, nullptr);
        EXPECT_EQ(r.ownership, owns_pixels);
        EXPECT_NE(r.pixels, nullptr);
        // graphics state: view port and centre point
        EXPECT_EQ(r.view_right, sizes[i][0] - 1);
        EXPECT_EQ(r.view_bottom_px, sizes[i][1] - 1);
        // Integer halves of the width: 8 for the 16-pixel image and 16 for the 32-pixel one.
        EXPECT_EQ(r.last_x, sizes[i][0] / 2);
        // print region: rows of 16-pixel cells less one (0 and 1 here), raised to at least 1
        EXPECT_EQ(r.view_bottom, 1);
    }
    EXPECT_EQ(blend_tables_wanted.load(), 1);
}

// One refused statement. The call is stored and not made while the table is built, so the loop can
// record the state just before it runs.
struct error_case {
    const char* name;
    std::function<void()> call;
    unsigned error;
};

TEST_F(image_table_test, invalid_handles_sizes_and_modes_raise_their_errors_and_change_nothing) {
    // Error 258 goes with negative handles that name no live record, and error 5 with requests
    // that are refused for other reasons, such as freeing a screen page or asking for an
    // unsupported mode. INT32_MIN is a case of its own because its negation does not fit in an
    // int32_t. The last argument of set_screen_mode is a set of bits telling which arguments were
    // given: 1 is the mode and 4 the active page, so 5 means both.
    const error_case cases[] = {
        {"free handle -1 (reserved index)", [] { free_image(-1, 1); }, 258},
        {"free handle -12 (never handed out)", [] { free_image(-12, 1); }, 258},
        {"free handle -100000", [] { free_image(-100000, 1); }, 258},
        {"free lowest handle", [] { free_image(INT32_MIN, 1); }, 258},
        {"free page 0 by index", [] { free_image(-2, 1); }, 5},
        {"free page 7 by index", [] { free_image(-9, 1); }, 5},
        {"free handle 0", [] { free_image(0, 1); }, 5},
        {"free handle 3", [] { free_image(3, 1); }, 5},
        {"free the destination page", [] { free_image(0, 0); }, 5},
        {"destination -1", [] { set_destination(-1); }, 258},
        {"destination -13", [] { set_destination(-13); }, 258},
        {"source -0x7FFFFFFF", [] { set_source(-0x7FFFFFFF); }, 258},
        {"source -1", [] { set_source(-1); }, 258},
        {"screen mode -1", [] { set_screen_mode(-1, 0, 0, 0, 0, 1); }, 258},
        {"screen mode -40", [] { set_screen_mode(-40, 0, 0, 0, 0, 1); }, 258},
        {"screen mode 3", [] { set_screen_mode(3, 0, 0, 0, 0, 1); }, 5},
        {"screen mode 6", [] { set_screen_mode(6, 0, 0, 0, 0, 1); }, 5},
        {"screen mode 14", [] { set_screen_mode(14, 0, 0, 0, 0, 1); }, 5},
        {"screen mode 32", [] { set_screen_mode(32, 0, 0, 0, 0, 1); }, 5},
        {"screen active page -1", [] { set_screen_mode(0, 0, -1, 0, 0, 5); }, 5},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be cleared for each case: statements do nothing while an error is pending, so the
        // error of one row would keep the next call from running at all.
        pending_error.store(0);
        const int32_t fresh = next_fresh_index, top = image_free_list_top, pages = page_table_size;
        const int32_t dest = destination_index, src = source_index, disp = display_page_index;
        // Counted before the call, so that a record taken and not given back by a refused
        // statement shows as a difference afterwards.
        const int32_t in_use = in_use_count();
        c.call();
        EXPECT_EQ(pending_error.load(), c.error);
        EXPECT_EQ(next_fresh_index, fresh);
        EXPECT_EQ(image_free_list_top, top);
        EXPECT_EQ(page_table_size, pages);
        EXPECT_EQ(destination_index, dest);
        EXPECT_EQ(source_index, src);
        EXPECT_EQ(display_page_index, disp);
        EXPECT_EQ(in_use_count(), in_use);
        for (int p = 0; p < 8; ++p) EXPECT_EQ(page_table[p], 2 + p);
    }
}

TEST_F(image_table_test, new_image_rejects_bad_sizes_and_modes_with_error_5_and_result_0) {
    // Each row is width, height, mode and a flag that is 1 when a mode is given. The row with -7
    // has the flag at 0, so a bad size is refused without a mode too.
    const int32_t cases[][4] = {
        {5, 0, 32, 1}, {0, 5, 32, 1}, {-1, 5, 0, 1}, {5, -7, 0, 0}, {4, 4, 3, 1},
        {4, 4, 6, 1},  {4, 4, 14, 1}, {4, 4, 31, 1}, {4, 4, -1, 1}, {4, 4, 255, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << "x" << c[1] << " mode " << c[2]);
        pending_error.store(0);
        // Bad arguments give 0 together with error 5. That differs from a failed allocation, which
        // gives -1 and raises nothing.
        EXPECT_EQ(new_image(c[0], c[1], c[2], c[3]), 0);
        EXPECT_EQ(pending_error.load(), 5u);
        EXPECT_EQ(next_fresh_index, 12);
    }
}

TEST_F(image_table_test, every_creatable_mode_gets_its_defaults) {
    struct mode_case {
        int32_t mode;
        uint8_t bytes, bits;
        int32_t font, fg;
        // A 0 here means that the test asks only for a palette to exist and checks none of its
        // entries.
        uint32_t palette_entries_set;  // leading palette entries copied from palette_256
    };
    const mode_case cases[] = {
        {0, 2, 16, 16, 7, 16},  {7, 1, 4, 8, 15, 16},     {8, 1, 4, 8, 15, 16}, {12, 1, 4, 16, 15, 16},
        {13, 1, 8, 8, 15, 256}, {256, 1, 8, 16, 15, 256}, {1, 1, 2, 8, 3, 0},   {2, 1, 1, 8, 1, 0},
        {9, 1, 4, 14, 15, 0},   {10, 1, 2, 14, 3, 0},     {11, 1, 1, 16, 1, 0},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        const int32_t h = new_image(64, 48, c.mode, 1);
        ASSERT_LT(h, 0);
        const image_record& r = image_table[-h];
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.bytes_per_pixel, c.bytes);
        EXPECT_EQ(r.bits_per_pixel, c.bits);
        // Depths in this table go from 1 to 16 bits, so the shift stays inside 32 bits: mode 2
        // gives 1, mode 10 gives 3 and mode 13 gives 255.
        EXPECT_EQ(r.colour_mask, (1u << c.bits) - 1);
        EXPECT_EQ(r.font, c.font);
        EXPECT_EQ(r.fg_colour, c.fg);
        EXPECT_EQ(r.last_draw_colour, static_cast<uint32_t>(c.fg));
        EXPECT_EQ(r.is_text, c.mode == 0);
        EXPECT_EQ(r.clear_colour, 0xFFFFFFFFu);
        EXPECT_EQ(r.print_mode, 3);
        EXPECT_EQ(r.draw_scale, 1.0);
        EXPECT_EQ(r.ownership, owns_palette | owns_pixels);
        ASSERT_NE(r.palette, nullptr);
        for (uint32_t i = 0; i < c.palette_entries_set; ++i) EXPECT_EQ(r.palette[i], palette_256[i]) << i;
        // text: rows less one; graphics: pixel rows / cell height less one
        const int32_t rows = c.mode == 0 ? 48 : 48 / font_cell_height(c.font);
        EXPECT_EQ(r.view_bottom, rows - 1);
        // Freed inside the loop, so no mode leaves a record behind. The error check after it
        // covers both the creation and the release.
        free_image(h, 1);
        EXPECT_EQ(pending_error.load(), 0u);
    }
}

TEST_F(image_table_test, released_indices_are_reused_last_released_first) {
    const int32_t a = new_image(8, 8, 32, 1);
    const int32_t b = new_image(8, 8, 32, 1);
    EXPECT_EQ(a, -12);
    EXPECT_EQ(b, -13);
    free_image(a, 1);
    free_image(b, 1);
    EXPECT_FALSE(image_table[12].in_use);
    // The free list works as a stack: 12 and then 13 were released, so 13 comes back first and 12
    // second. With the list empty again, the third image takes the fresh index 14. Reuse does not
    // depend on the mode, since the released images were 32-bit and the new ones are text.
    EXPECT_EQ(new_image(4, 4, 0, 1), -13);
    EXPECT_EQ(new_image(4, 4, 0, 1), -12);
    EXPECT_EQ(new_image(4, 4, 0, 1), -14);
    EXPECT_EQ(pending_error.load(), 0u);
}

// The result is 1 when a record was released and 0 when the call was ignored. The indices tried
// are a reserved one, the first one past the end and a negative one.
TEST_F(image_table_test, release_ignores_dead_or_out_of_range_indices) {
    EXPECT_EQ(release_image_record(1), 0);
    EXPECT_EQ(release_image_record(image_table_capacity), 0);
    EXPECT_EQ(release_image_record(-3), 0);
    EXPECT_EQ(image_free_list_top, -1);
    const int32_t index = allocate_image_record();
    EXPECT_EQ(index, 12);
    EXPECT_EQ(release_image_record(index), 1);
    // Releasing twice must not add the index to the free list again, or two later allocations
    // would get the same record. The top of 0 shows that there is a single entry.
    EXPECT_EQ(release_image_record(index), 0);
    EXPECT_EQ(image_free_list_top, 0);
}

TEST_F(image_table_test, text_image_starts_blank_and_inherits_the_destination_without_a_mode) {
    set_color(14, 3, 0, 3);
    page0().no_blend = 1;
    page0().palette[5] = 0xFF123456u;
    // The last argument is 0, so no mode is given and the image takes its mode, colours, blend
    // setting and palette from the destination, here page 0.
    const int32_t h = new_image(10, 5, 0, 0);
    ASSERT_EQ(h, -12);
    const image_record& r = image_table[12];
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.fg_colour, 14);
    EXPECT_EQ(r.bg_colour, 3u);
    EXPECT_EQ(r.no_blend, 1);
    EXPECT_EQ(r.palette[5], 0xFF123456u);
    // The palette entries are copied into a buffer of the image's own, so the two records must not
    // share a pointer.
    EXPECT_NE(r.palette, page0().palette);
    // All 10 * 5 = 50 cells start as a space with attribute 7, although the image inherited colour
    // 14 on 3. The inherited colours do not change the initial fill.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(r.pixels[i * 2], 32);
        EXPECT_EQ(r.pixels[i * 2 + 1], 7);
    }
}

TEST_F(image_table_test, freeing_the_selected_image_returns_the_selection_to_the_display_page) {
    const int32_t h = new_image(20, 10, 0, 1);
    set_destination(h);
    set_source(h);
    EXPECT_EQ(destination_handle(), h);
    EXPECT_EQ(source_handle(), h);
    EXPECT_EQ(destination_text_rows(), 10);
    free_image(0, 0);  // no handle: the destination
    EXPECT_EQ(pending_error.load(), 0u);
    // Destination and source both named the freed image, so both have to move; a selection left
    // behind would point at a dead record.
    EXPECT_EQ(destination_handle(), -2);
    EXPECT_EQ(source_handle(), -2);
    EXPECT_EQ(destination, display_page);
    EXPECT_FALSE(image_table[-h].in_use);
}

TEST_F(image_table_test, handle_0_names_page_0_and_new_pages_share_page_0_colours) {
    // Negative handles select by index and the others by page number. Pages start at index 2, so
    // page 3 is index 5 and its handle is -5.
    set_destination(-5);  // page 3 by index
    EXPECT_EQ(destination_handle(), -5);
    set_destination(0);
    EXPECT_EQ(destination_handle(), -2);
    set_source(9);  // page 9 does not exist yet: made like page 0
    EXPECT_EQ(pending_error.load(), 0u);
    ASSERT_EQ(page_table_size, 10);
    // The page table grows to reach page 9, but only that page gets a record. The 0 for page 8
    // marks an entry that has no image yet.
    EXPECT_EQ(page_table[8], 0);
    const int32_t index = page_table[9];
    EXPECT_EQ(index, 12);
    EXPECT_EQ(source_handle(), -12);
    const image_record& r = image_table[index];
    // There is no owns_palette bit because the pointer belongs to page 0. Page 9 owns just its
    // pixels.
    EXPECT_EQ(r.ownership, screen_page | owns_pixels);
    EXPECT_EQ(r.palette, page0().palette);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 25);
    EXPECT_EQ(r.view_bottom, 24);
    free_image(-12, 1);
    EXPECT_EQ(pending_error.load(), 5u);  // a screen page
}

TEST_F(image_table_test, absurd_page_numbers_are_refused) {
    // Page numbers are not negative, so the largest int32_t passes a sign check and has to be
    // refused by size, before the page table grows.
    set_destination(0x7FFFFFFF);
    EXPECT_EQ(pending_error.load(), 5u);
    EXPECT_EQ(destination_handle(), -2);
    EXPECT_EQ(page_table_size, 8);
}

TEST_F(image_table_test, growing_the_table_keeps_the_selections_pointing_at_their_records) {
    // The 2 x 2 size tells this image from the 1 x 1 images made below, so the width check after
    // the growth proves that the pointer still leads to the right contents.
    const int32_t h = new_image(2, 2, 32, 1);
    set_destination(h);
    std::vector<int32_t> handles;
    while (next_fresh_index <= image_table_step) handles.push_back(new_image(1, 1, 32, 1));
    EXPECT_EQ(image_table_capacity, 2 * image_table_step);
    // Growth may move the table, so the pointers are compared with addresses taken from the table
    // as it is now.
    EXPECT_EQ(destination, &image_table[-h]);
    EXPECT_EQ(display_page, &image_table[2]);
    EXPECT_EQ(source, &image_table[2]);
    EXPECT_EQ(destination->width, 2);
    EXPECT_EQ(pending_error.load(), 0u);
    for (int32_t handle : handles) free_image(handle, 1);
    EXPECT_EQ(pending_error.load(), 0u);
    // The free list must have grown as well, since it had to hold every handle of the loop at
    // once.
    EXPECT_GE(image_free_list_room, static_cast<int32_t>(handles.size()));
}

// Has the signature of calloc so that it can stand in platform.allocate_zeroed. The fixture puts
// std::calloc back after each test.
void* failing_calloc(size_t, size_t) {
    return nullptr;
}

TEST_F(image_table_test, failed_allocation_gives_minus_1_without_an_error_and_leaks_no_record) {
    platform.allocate_zeroed = failing_calloc;
    EXPECT_EQ(new_image(8, 8, 0, 1), -1);
    EXPECT_EQ(new_image(8, 8, 32, 1), -1);
    EXPECT_EQ(pending_error.load(), 0u);
    platform.allocate_zeroed = std::calloc;
    EXPECT_EQ(in_use_count(), 10);
    EXPECT_EQ(new_image(8, 8, 32, 1), -12);  // the released record is handed out again
}

TEST_F(image_table_test, images_too_large_for_the_record_are_not_made) {
    // Gives -1 and no error, as a failed allocation does, and not the 0 with error 5 that a zero
    // or negative size gets.
    EXPECT_EQ(new_image(70000, 1, 0, 1), -1);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(in_use_count(), 10);
}

TEST_F(image_table_test, statements_do_nothing_while_an_error_is_pending) {
    pending_error.store(53);
    EXPECT_EQ(new_image(8, 8, 32, 1), 0);
    // Handles -10 and -11 name live images and mode 13 is supported, so these calls would work if
    // no error were pending. That makes the unchanged state below proof that the pending error
    // stopped them.
    free_image(-10, 1);
    set_destination(-10);
    set_source(-11);
    set_screen_mode(13, 0, 0, 0, 0, 1);
    EXPECT_EQ(pending_error.load(), 53u);
    EXPECT_EQ(next_fresh_index, 12);
    EXPECT_TRUE(image_table[10].in_use);
    EXPECT_EQ(destination_handle(), -2);
    EXPECT_EQ(source_handle(), -2);
    EXPECT_EQ(page0().mode, 0);
}

TEST_F(image_table_test, same_text_mode_again_changes_nothing) {
    print_text(text("kept"), false);
    // Set to 1 by hand, so that a rebuild, which clears it, would be noticed.
    previous_frame_valid.store(1);
    set_screen_mode(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(previous_frame_valid.load(), 1);
    EXPECT_EQ(row_text(1).substr(0, 4), "kept");
    EXPECT_EQ(next_fresh_index, 12);
}

TEST_F(image_table_test, graphics_mode_and_back_rebuilds_the_text_screen_without_leaking_records) {
    print_text(text("gone"), false);
    previous_frame_valid.store(1);
    set_screen_mode(13, 0, 0, 0, 0, 1);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(previous_frame_valid.load(), 0);
    EXPECT_EQ(page_table_size, 1);
    EXPECT_EQ(page0().mode, 13);
    EXPECT_EQ(page0().width, 320);
    EXPECT_EQ(page0().height, 200);
    EXPECT_EQ(page0().pixels, low_memory + 0xA0000);
    EXPECT_EQ(display_page, &page0());
    EXPECT_EQ(destination_text_rows(), 25);
    // One graphics page and the two images from start-up. The eight text pages must have been
    // released.
    EXPECT_EQ(in_use_count(), 3);

    set_screen_mode(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(page_table_size, 8);
    EXPECT_EQ(in_use_count(), 10);
    EXPECT_EQ(page0().width, 80);
    EXPECT_EQ(page0().font, 16);
    // The text printed before the switch must not come back: the rebuilt page starts blank.
    EXPECT_EQ(row_text(1).substr(0, 4), "    ");
    EXPECT_EQ(display_page, &page0());
    EXPECT_EQ(destination, &page0());
    for (int p = 0; p < 8; ++p) EXPECT_EQ(image_table[page_table[p]].pixels, text_video_area + p * 4096);
}

TEST_F(image_table_test, an_image_made_the_screen_survives_the_next_mode_and_keeps_an_80x50_size) {
    const int32_t h = new_image(640, 400, 13, 1);  // 80 x 50 cells of the 8x8 font
    set_screen_mode(h, 0, 0, 0, 0, 1);
    EXPECT_EQ(pending_error.load(), 0u);
    // The image itself becomes page 0 of the screen; no copy is made.
    EXPECT_EQ(page_table[0], -h);
    EXPECT_EQ(display_handle(), h);
    EXPECT_TRUE(image_table[-h].ownership & screen_page);
    EXPECT_EQ(destination_text_rows(), 50);

    set_screen_mode(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_TRUE(image_table[-h].in_use);
    // Leaving the screen must clear this bit, or freeing the image below would be refused with
    // error 5 like any screen page.
    EXPECT_FALSE(image_table[-h].ownership & screen_page);
    // The new text screen takes over the 80 x 50 cells of the image that was on display, and with
    // them the 8-pixel font, in place of the usual 80 x 25.
    EXPECT_EQ(page0().width, 80);
    EXPECT_EQ(page0().height, 50);
    EXPECT_EQ(page0().font, 8);
    EXPECT_EQ(page0().view_bottom, 49);
    // 8000-byte pages: eight fit in the 64 KiB area
    for (int p = 0; p < 8; ++p) EXPECT_EQ(image_table[page_table[p]].pixels, text_video_area + p * 8000);
    free_image(h, 1);
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST_F(image_table_test, width_request_of_40_columns_uses_2048_byte_pages) {
    width_request_pending = 1;
    width_request_columns = 40;
    width_request_rows = 25;
    width_request_font = 17;
    // The mode stays 0, which alone would change nothing; the pending width request is what causes
    // the rebuild, and it is used up by it. A page needs 40 * 25 * 2 = 2000 bytes and gets 2048.
    set_screen_mode(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(width_request_pending, 0);
    EXPECT_EQ(page0().width, 40);
    EXPECT_EQ(page0().font, 17);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(image_table[page_table[p]].pixels, text_video_area + p * 2048);
}

TEST_F(image_table_test, large_text_pages_that_do_not_fit_get_buffers_of_their_own) {
    width_request_pending = 1;
    width_request_columns = 132;
    width_request_rows = 60;  // 15840 bytes: four pages fit
    width_request_font = 8;
    set_screen_mode(0, 0, 0, 0, 0, 1);
    for (int p = 0; p < 8; ++p) {
        const image_record& r = image_table[page_table[p]];
        // Four pages of 132 * 60 * 2 bytes take 63360 of the 65536 bytes, and a fifth would end at
        // 79200. Pages 4 to 7 lie outside the video area, so their blank cells have to be written
        // separately.
        if (p < 4) {
            EXPECT_EQ(r.pixels, text_video_area + p * 15840) << p;
            EXPECT_FALSE(r.ownership & owns_pixels) << p;
        } else {
            EXPECT_TRUE(r.ownership & owns_pixels) << p;
            EXPECT_EQ(r.pixels[0], 32);
            EXPECT_EQ(r.pixels[1], 7);
        }
    }
}

TEST_F(image_table_test, active_and_visible_pages_switch_the_selections) {
    previous_frame_valid.store(1);
    // The bits say that the mode (1), the active page (4) and the visible page (8) are given. Page
    // 2 becomes both destination and source, while page 3 is the one displayed.
    set_screen_mode(0, 0, 2, 3, 0, 1 | 4 | 8);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(destination_handle(), -page_table[2]);
    EXPECT_EQ(source_handle(), -page_table[2]);
    EXPECT_EQ(display_handle(), -page_table[3]);
    EXPECT_EQ(active_page, 2);
    EXPECT_EQ(previous_frame_valid.load(), 0);
}

// The handshake runs through display_change_state: 1 asks the frame builder to stop, the builder
// answers with 2, and the state is back at 0 when the rebuild is over. The thread below plays the
// builder.
TEST_F(image_table_test, rebuilding_waits_for_the_frame_builder_to_stop_reading_pages) {
    std::atomic<bool> saw_request{false};
    std::atomic<bool> done{false};
    std::atomic<int32_t> state_while_building{-1};
    autodisplay.store(1);
    frame_thread_started.store(1);
    std::thread builder([&] {
        // answers the request the way the frame builder does
        while (!done.load()) {
            // Declared inside the loop because a failed exchange overwrites it with the state it
            // found; the next try has to expect 1 again.
            int32_t requested = 1;
            if (display_change_state.compare_exchange_strong(requested, 2)) {
                saw_request.store(true);
                // while state is 2 the page table is being rebuilt; wait for it to end
                while (display_change_state.load() == 2 && !done.load()) std::this_thread::yield();
                state_while_building.store(display_change_state.load());
            }
            std::this_thread::yield();
        }
    });
    set_screen_mode(13, 0, 0, 0, 0, 1);
    // Set only after the mode change has returned, so the builder is there to answer for as long
    // as it may be needed. The join comes before the locals that the thread uses go out of scope.
    done.store(true);
    builder.join();
    // With the builder gone, the flag must not go on saying that a frame thread is running.
    frame_thread_started.store(0);
    EXPECT_TRUE(saw_request.load());
    EXPECT_EQ(display_change_state.load(), 0);
    EXPECT_EQ(page0().mode, 13);
}

}  // namespace
