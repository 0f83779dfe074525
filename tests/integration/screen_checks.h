// Assertions over text page 0 shared by the integration tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/integration/game_driver.h"
#include "tests/support/headless.h"

// Every cell of a row's text (up to its last non-blank) has this attribute.
inline void expect_row_colour(int r, uint8_t attribute) {
    std::string text = drive::row(r);
    ASSERT_FALSE(text.empty()) << "row " << r << " is empty";
    for (int c = 1; c <= static_cast<int>(text.size()); ++c) {
        ASSERT_EQ(headless_attr(c, r), attribute) << "row " << r << " column " << c << ": " << text;
    }
}

// Rows from `first` on show exactly these lines, and the row after them is blank.
inline void expect_lines_from(int first, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(drive::row(first + static_cast<int>(i)), lines[i]);
    EXPECT_EQ(drive::row(first + static_cast<int>(lines.size())), "");
}
