#include <gtest/gtest.h>

#include "runtime/display/frame_builder.h"

namespace {
struct cursor_case {
    int32_t start, stop, height;
    bool drawn;
    int32_t first, last;
};

// One line per rule of the cursor table, in its order, plus the cell-height limits.
// clang-format off
const cursor_case cursor_cases[] = {
    {0, 0, 16, true, 0, 0},      // e = 0, s = 0: row 0
    {5, 0, 16, false, 0, 0},     // e = 0, s > 0: nothing
    {6, 3, 16, true, 3, 15},     // e < s: rows e to the bottom
    {6, 3, 8, true, 3, 7},
    {2, 2, 16, true, 2, 2},      // s = e <= 3: row s
    {3, 3, 8, true, 3, 3},
    {4, 4, 16, true, 14, 14},    // s = e >= 4: bottom row (row 14 in a 16-row cell)
    {4, 4, 14, true, 13, 13},
    {7, 7, 8, true, 7, 7},
    {3, 4, 16, true, 13, 14},    // s >= 3, e = s + 1: bottom 2 rows
    {5, 6, 8, true, 6, 7},
    {3, 5, 16, true, 12, 14},    // s >= 3, e = s + 2: bottom 3 rows
    {4, 6, 14, true, 11, 13},
    {3, 6, 16, true, 8, 15},     // s >= 3, e >= s + 3: lower half
    {4, 12, 14, true, 7, 13},
    {3, 7, 8, true, 4, 7},
    {0, 3, 16, true, 0, 3},      // s <= 1, e <= 3: rows s to e
    {1, 2, 8, true, 1, 2},
    {0, 7, 8, true, 0, 7},       // s <= 1, e >= 4: rows s to the bottom
    {1, 15, 16, true, 1, 15},
    {2, 3, 16, true, 2, 3},      // s = 2, e = 3
    {2, 4, 16, true, 12, 14},    // s = 2, e = 4: bottom 3 rows
    {2, 4, 8, true, 5, 7},
    {2, 5, 16, true, 2, 15},     // s = 2, e >= 5: rows 2 to the bottom
    {2, 9, 8, true, 2, 7},
    {9, 9, 8, true, 7, 7},       // bottom row even when s is beyond the cell
    {20, 10, 8, false, 0, 0},    // rows e to ...: e beyond the cell draws nothing
    {3, 3, 2, false, 0, 0},      // row s beyond the cell draws nothing
};
// clang-format on

TEST(cursor_shape, rows_follow_the_table) {
    for (const cursor_case& c : cursor_cases) {
        int32_t first = -1, last = -1;
        bool drawn = cursor_shape(c.start, c.stop, c.height, &first, &last);
        EXPECT_EQ(drawn, c.drawn) << "start " << c.start << " stop " << c.stop << " height " << c.height;
        if (drawn && c.drawn) {
            EXPECT_EQ(first, c.first) << "start " << c.start << " stop " << c.stop << " height " << c.height;
            EXPECT_EQ(last, c.last) << "start " << c.start << " stop " << c.stop << " height " << c.height;
        }
    }
}
}  // namespace
