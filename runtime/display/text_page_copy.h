// The display page's text cells, cursor and colours copied under the page lock in one go,
// for the front ends that show the cells themselves (the terminal, the plain lines)
// rather than the frames built from them.
#pragma once

#include <cstdint>

struct text_page_copy {
    uint8_t cells[256 * 256 * 2];  // cols x rows 2-byte cells (character, attribute), row by row
    int cols, rows;
    int32_t cursor_col, cursor_row;  // the 0-based cell the cursor is shown in (shown_cursor_cell)
    bool cursor_visible;
    uint32_t palette[16];  // the page's text colours; 0 where it has no palette
};

// Copies the display page into `copy`; false, with `copy` left as it was, when there is
// no text page with cells or it is larger than `cells`.
bool copy_text_page(text_page_copy* copy);
