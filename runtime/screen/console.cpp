// Console output on the destination text page (console.h). All calls come from
// game_thread; each statement holds the page lock while it changes cells and cursor, and
// frame_thread copies them under the same lock, so a frame never sees half a statement.
#include "runtime/screen/console.h"

#include <cstdio>
#include <cstring>

#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/key_line.h"
#include "runtime/screen/page_lock.h"
#include "runtime/screen/screen_changes.h"

int32_t control_characters_enabled = 1;

namespace {
// Holds the page lock for one console statement; a statement that may change what the
// display page shows tells frame_thread when it is done.
struct page_guard {
    explicit page_guard(bool shows_on_screen = true) : shows(shows_on_screen) { page_lock(); }
    ~page_guard() {
        page_unlock();
        if (shows && destination == display_page) screen_changed();
    }
    bool shows;
    page_guard(const page_guard&) = delete;
    page_guard& operator=(const page_guard&) = delete;
};
}  // namespace

namespace {
uint8_t current_attribute(const image_record& d) {
    return text_attribute(d.fg_colour, d.bg_colour);
}

void fill_cells(image_record& d, int32_t first_row, int32_t last_row, uint8_t attribute) {
    if (first_row < 1) first_row = 1;
    if (last_row > d.height) last_row = d.height;
    for (int32_t row = first_row; row <= last_row; ++row) {
        uint8_t* cell = d.pixels + size_t(row - 1) * d.width * 2;
        for (int32_t col = 0; col < d.width; ++col) {
            cell[col * 2] = 32;
            cell[col * 2 + 1] = attribute;
        }
    }
}
}  // namespace

void put_cell(uint8_t character) {
    image_record* d = destination;
    if (!d || !d->is_text || !d->pixels) return;
    // The cursor can be outside the page only through a broken caller; never write there.
    if (d->cursor_row < 1 || d->cursor_row > d->height || d->cursor_col < 1 || d->cursor_col > d->width)
        return;
    uint8_t* cell = d->pixels + (size_t(d->cursor_row - 1) * d->width + (d->cursor_col - 1)) * 2;
    cell[0] = character;
    cell[1] = current_attribute(*d);
}

void print_newline() {
    image_record* d = destination;
    if (!d) return;
    d->cursor_row = static_cast<int16_t>(d->cursor_row + 1);
    d->cursor_col = 1;
    if (d->cursor_row <= d->view_bottom) return;
    if (d->is_text && d->pixels) {
        const size_t row_bytes = size_t(d->width) * 2;
        const int32_t top = d->view_top, bottom = d->view_bottom;
        if (bottom > top) {
            std::memmove(d->pixels + size_t(top - 1) * row_bytes, d->pixels + size_t(top) * row_bytes,
                         size_t(bottom - top) * row_bytes);
        }
        fill_cells(*d, bottom, bottom, text_attribute(d->fg_colour, d->bg_colour & 7));
    }
    d->cursor_row = d->view_bottom;
}

namespace {
void clear_page(int32_t kind, uint32_t fill, uint32_t present);

// Cursor movement bytes 11 and 28-31; the bell pauses. Returns false for other bytes.
bool act_on_control(image_record& d, uint8_t byte) {
    switch (byte) {
        case 7:
            // The bell pauses printing; frames go on being built meanwhile.
            page_unlock();
            platform_sleep_ms(250);
            page_lock();
            return true;
        case 10:
        case 13:
            print_newline();
            return true;
        case 11:
            d.cursor_col = 1;
            d.cursor_row = d.view_top;
            return true;
        case 12:
            // print_text already holds the page lock: clear the page without taking it again.
            clear_page(0, 0, 0);
            return true;
        case 28:
            if (d.cursor_row < d.view_bottom || d.cursor_col < d.width) {
                d.cursor_col = static_cast<int16_t>(d.cursor_col + 1);
                if (d.cursor_col > d.width) {
                    d.cursor_col = 1;
                    d.cursor_row = static_cast<int16_t>(d.cursor_row + 1);
                }
            }
            return true;
        case 29:
            if ((d.cursor_row != d.view_top && d.cursor_row <= d.view_bottom) || d.cursor_col != 1) {
                d.cursor_col = static_cast<int16_t>(d.cursor_col - 1);
                if (d.cursor_col < 1) {
                    d.cursor_col = static_cast<int16_t>(d.width);
                    d.cursor_row = static_cast<int16_t>(d.cursor_row - 1);
                }
            }
            return true;
        case 30:
            if (d.view_top < d.cursor_row && d.cursor_row <= d.view_bottom)
                d.cursor_row = static_cast<int16_t>(d.cursor_row - 1);
            return true;
        case 31:
            if (d.view_top <= d.cursor_row && d.cursor_row < d.view_bottom)
                d.cursor_row = static_cast<int16_t>(d.cursor_row + 1);
            return true;
        default:
            return false;
    }
}
}  // namespace

void print_text(rt_string* text, bool end_line) {
    page_guard guard;
    if (pending_error.load()) return;
    image_record* d = destination;
    if (!d) return;
    const int32_t length = (text && text->data && text->length > 0) ? text->length : 0;
    if (d->is_console) {
        if (length) std::fwrite(text->data, 1, size_t(length), stdout);
        if (end_line) std::fputc('\n', stdout);
        return;
    }
    if (!d->is_text) return;  // printing onto graphics images is not part of this runtime

    if (d->wrap_pending) {
        if (length > 0) {
            d->wrap_pending = 0;
            print_newline();
        } else if (end_line) {
            d->wrap_pending = 0;
        } else {
            return;
        }
    }

    bool just_wrapped = false;
    for (int32_t i = 0; i < length;) {
        just_wrapped = false;
        uint8_t byte = text->data[i];
        if (control_characters_enabled && act_on_control(*d, byte)) {
            ++i;
            continue;
        }
        // A tab prints spaces up to and including the next multiple-of-8 column.
        bool again = false;
        if (byte == 9) {
            again = (d->cursor_col & 7) != 0;
            byte = 32;
        }
        const bool last = i == length - 1 && !again;
        put_cell(byte);
        d->cursor_col = static_cast<int16_t>(d->cursor_col + 1);
        if (d->cursor_col > d->width) {
            if (end_line || !last) {
                print_newline();
                just_wrapped = true;
            } else {
                d->cursor_col = static_cast<int16_t>(d->width);
                d->wrap_pending = 1;
            }
        }
        if (!again) ++i;
    }
    if (end_line && !just_wrapped) print_newline();
}

void fit_on_line(rt_string* text) {
    page_guard guard;
    image_record* d = destination;
    if (!d || !d->is_text) return;
    if (d->wrap_pending) return;
    if (d->cursor_col == 1) return;
    const int64_t length = (text && text->length > 0) ? text->length : 0;
    if (d->cursor_col + length - 1 > d->width) print_newline();
}

void clear_screen(int32_t kind, uint32_t fill, uint32_t present) {
    page_guard guard;
    clear_page(kind, fill, present);
}

namespace {
// clear_screen with the page lock already held.
void clear_page(int32_t kind, uint32_t fill, uint32_t present) {
    if (pending_error.load()) return;
    image_record* d = destination;
    if (!d) return;
    if (present & clear_fill_given) {
        if (fill > d->colour_mask && d->bytes_per_pixel != 4) {
            runtime_error(err_illegal_function_call);
            return;
        }
    } else {
        fill = d->bg_colour;
    }
    const bool kind_given = present & clear_kind_given;
    if (kind_given && (kind < 0 || kind > 2)) {
        runtime_error(err_illegal_function_call);
        return;
    }
    d->cursor_row = d->view_top;
    d->cursor_col = 1;
    d->draw_angle = 0.0;
    d->draw_scale = 1.0;
    if (!d->is_text) return;  // graphics view ports are not cleared by this runtime

    const uint8_t blank = text_attribute(d->fg_colour, fill & 7);
    if (!kind_given) {
        fill_cells(*d, d->view_top, d->view_bottom, blank);
        fill_cells(*d, d->height, d->height, blank);
    } else if (kind == 0) {
        fill_cells(*d, 1, d->height, blank);
    } else if (kind == 2) {
        fill_cells(*d, d->view_top, d->view_bottom, blank);
    }
    if (!kind_given || kind == 0) {
        key_line_redraw = 1;
        refresh_key_line();
        if (d == display_page) screen_cleared();
    }
}
}  // namespace

// The border colour is accepted and has nothing to colour: the window has no border area.
void set_color(uint32_t foreground, uint32_t background, [[maybe_unused]] uint32_t border, uint32_t present) {
    page_guard guard(false);  // only the colour of later output
    if (pending_error.load() || present == 0) return;
    image_record* d = destination;
    if (!d) return;
    if (d->is_text) {
        if (((present & colour_foreground_given) && foreground > 31) ||
            ((present & colour_background_given) && background > 15)) {
            runtime_error(err_illegal_function_call);
            return;
        }
        if (present & colour_foreground_given) d->fg_colour = static_cast<int32_t>(foreground);
        if (present & colour_background_given) d->bg_colour = background & 7;
        return;
    }
    // Graphics images: any colour the image can hold.
    if (((present & colour_foreground_given) && foreground > d->colour_mask) ||
        ((present & colour_background_given) && background > d->colour_mask)) {
        runtime_error(err_illegal_function_call);
        return;
    }
    if (present & colour_foreground_given) d->fg_colour = static_cast<int32_t>(foreground);
    if (present & colour_background_given) d->bg_colour = background;
}

void set_print_region(int32_t top, int32_t bottom, int32_t present) {
    page_guard guard;
    if (pending_error.load()) return;
    image_record* d = destination;
    if (!d) return;
    const int32_t rows = destination_text_rows();
    if (present == 0) {
        d->view_top = 1;
        d->view_bottom = static_cast<int16_t>(rows);
        d->cursor_row = 1;
    } else {
        if (top < 1 || top > rows || bottom < top || bottom > rows) {
            runtime_error(err_illegal_function_call);
            return;
        }
        d->view_top = static_cast<int16_t>(top);
        d->view_bottom = static_cast<int16_t>(bottom);
        d->cursor_row = static_cast<int16_t>(top);
    }
    d->cursor_col = 1;
    d->wrap_pending = 0;
}
