// The display page's text copied for the front ends that draw the cells themselves.
#include "runtime/display/text_page_copy.h"

#include <gtest/gtest.h>

#include "runtime/control/shared_flags.h"
#include "runtime/screen/image_table.h"

namespace {
// These tests write known values straight into the live display page, call copy_text_page and
// compare the plain copy with what was written. The fixture starts the screen for each test and
// keeps the page pointer, which the tests use both to set up state and to put the global back.
class text_page_copy_test : public ::testing::Test {
   protected:
    void SetUp() override {
        pending_error.store(0);
        screen_startup();
        page = display_page;
        ASSERT_NE(page, nullptr);
    }
    image_record* page = nullptr;
};

TEST_F(text_page_copy_test, cells_size_cursor_and_colours_come_as_the_page_holds_them) {
    // A cell is two bytes, character then colour. Row 2, column 3, counted from 0, on an 80-column
    // page is byte (2 * 80 + 3) * 2 = 326.
    page->pixels[(2 * page->width + 3) * 2] = 'Q';
    page->pixels[(2 * page->width + 3) * 2 + 1] = 0x1E;
    // The page counts the cursor from 1 and the copy from 0, so 5 and 7 must arrive as 4 and 6.
    page->cursor_col = 5;
    page->cursor_row = 7;
    page->wrap_pending = 0;
    page->cursor_visible = 1;
    page->palette[4] = 0xFF123456u;
    static text_page_copy copy;
    ASSERT_TRUE(copy_text_page(&copy));
    EXPECT_EQ(copy.cols, page->width);
    EXPECT_EQ(copy.rows, page->height);
    EXPECT_EQ(copy.cells[(2 * copy.cols + 3) * 2], 'Q');
    EXPECT_EQ(copy.cells[(2 * copy.cols + 3) * 2 + 1], 0x1E);
    EXPECT_EQ(copy.cursor_col, 4);
    EXPECT_EQ(copy.cursor_row, 6);
    EXPECT_TRUE(copy.cursor_visible);
    EXPECT_EQ(copy.palette[4], 0xFF123456u);
    EXPECT_EQ(copy.palette[15], page->palette[15]);
}

TEST_F(text_page_copy_test, a_pending_wrap_shows_the_cursor_at_the_next_rows_start) {
    // With a wrap pending the cursor still stands on the last column of row 3. The copy moves it
    // to column 0 of the following row, which is 3 when counted from 0.
    page->cursor_col = page->width;
    page->cursor_row = 3;
    page->wrap_pending = 2;
    page->cursor_visible = 0;
    static text_page_copy copy;
    ASSERT_TRUE(copy_text_page(&copy));
    EXPECT_EQ(copy.cursor_col, 0);
    EXPECT_EQ(copy.cursor_row, 3);
    EXPECT_FALSE(copy.cursor_visible);
}

TEST_F(text_page_copy_test, no_page_gives_nothing_and_leaves_the_copy_alone) {
    static text_page_copy copy;
    copy.cols = -1;
    display_page = nullptr;
    const bool copied = copy_text_page(&copy);
    // Restored before the checks, because display_page is shared with whatever runs next.
    display_page = page;
    EXPECT_FALSE(copied);
    EXPECT_EQ(copy.cols, -1);
}
}  // namespace
