// The display page's text copied under the page lock (text_page_copy.h).
#include "runtime/display/text_page_copy.h"

#include <cstring>

#include "runtime/screen/image_table.h"
#include "runtime/screen/page_lock.h"

// Each return after page_lock() unlocks first, and the size test comes before the first write to
// the copy.
bool copy_text_page(text_page_copy* copy) {
    const image_record* page = display_page;
    if (page == nullptr || !page->is_text || page->pixels == nullptr) return false;
    page_lock();
    const int cols = page->width, rows = page->height;
    const size_t n = static_cast<size_t>(cols) * static_cast<size_t>(rows) * 2;
    if (n > sizeof copy->cells) {
        page_unlock();
        return false;
    }
    // Rows are packed at the page's own width, not 256: cell (row, col) starts at byte (row * cols
    // + col) * 2, so an 80 x 25 page fills 4000 bytes.
    memcpy(copy->cells, page->pixels, n);
    copy->cols = cols;
    copy->rows = rows;
    // Worked out under the same lock, so the cursor matches the cells just copied.
    shown_cursor_cell(page->cursor_col, page->cursor_row, page->wrap_pending, rows, &copy->cursor_col,
                      &copy->cursor_row);
    copy->cursor_visible = page->cursor_visible != 0;
    for (int i = 0; i < 16; ++i) copy->palette[i] = page->palette != nullptr ? page->palette[i] : 0;
    page_unlock();
    return true;
}
