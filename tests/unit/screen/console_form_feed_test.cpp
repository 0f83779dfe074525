// A form feed inside a printed text clears the screen in the middle of the print: the
// statement already holds the page lock, so the clearing must not take it again.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/screen/page_lock.h"
#include "tests/unit/screen/screen_fixture.h"

namespace {
using form_feed_test = screen_test;

TEST_F(form_feed_test, form_feed_in_a_print_clears_the_page_and_printing_continues) {
    set_color(4, 1, 0, 3);
    print_text(text("first line"), true);
    print_text(text("second"), false);
    print_text(text("ab\fcd"), false);

    EXPECT_EQ(row_text(1), "cd" + std::string(78, ' '));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(cell_attr(1, 1), 0x14);
    EXPECT_EQ(cell_attr(80, 25), 0x14);
    EXPECT_EQ(page0().cursor_col, 3);
    EXPECT_EQ(page0().cursor_row, 1);
    // The lock is free again for the frame builder and the next statement.
    std::thread other([] {
        page_lock();
        page_unlock();
    });
    other.join();
    clear_screen(0, 0, 0);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
}

TEST_F(form_feed_test, form_feed_is_a_glyph_while_control_characters_are_off) {
    control_characters_enabled = 0;
    print_text(text("a\fb"), false);
    control_characters_enabled = 1;
    EXPECT_EQ(row_text(1).substr(0, 3), std::string("a\fb"));
    EXPECT_EQ(page0().cursor_col, 4);
}
}  // namespace
