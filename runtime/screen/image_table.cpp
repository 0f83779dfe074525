// The image table, screen pages, selections and the default text screen (image_table.h).
#include "runtime/screen/image_table.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/control/error_numbers.h"
#include "runtime/control/low_memory.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/blend_tables.h"
#include "runtime/screen/key_line.h"
#include "runtime/screen/screen_changes.h"

// ---- storage (made at static initialisation) -----------------------------------------
image_record* image_table = static_cast<image_record*>(std::calloc(image_table_step, sizeof(image_record)));
// A failed calloc leaves the capacity at 0, so the first allocate_image_record goes straight to
// its growth step, where realloc of a null pointer acts as malloc.
int32_t image_table_capacity = image_table ? image_table_step : 0;
int32_t next_fresh_index = 0;
int32_t* image_free_list = static_cast<int32_t*>(std::calloc(image_table_step, sizeof(int32_t)));
int32_t image_free_list_top = -1;
int32_t image_free_list_room = image_free_list ? image_table_step : 0;

int32_t* page_table = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
int32_t page_table_size = 1;
int32_t active_page = 0;

// Index 0 means nothing is selected and goes with a null pointer. image_table_reset reserves that
// index so that no image can take it.
int32_t destination_index = 0;
image_record* destination = nullptr;
int32_t source_index = 0;
image_record* source = nullptr;
int32_t display_page_index = 0;
image_record* display_page = nullptr;

std::atomic<int32_t> display_change_state{0};
std::atomic<int32_t> previous_frame_valid{0};

int32_t width_request_pending = 0;
int32_t width_request_columns = 0, width_request_rows = 0, width_request_font = 0;

bool (*free_hardware_image_hook)(int32_t handle) = nullptr;

namespace {
// True when page 0 of the current screen is an image made the screen by its handle
// (it then survives the next screen change as an ordinary image).
bool page0_from_handle = false;
}  // namespace

// Page numbers above this are refused: the page table is a flat array by number.
constexpr int32_t highest_page_number = 65535;

namespace {
// A selection's index is its lasting form and the pointer is derived from it. Run this whenever
// the table moves or an index is changed on its own, or the pointers will name an old array or
// record.
void point_selections_at_table() {
    destination = destination_index ? &image_table[destination_index] : nullptr;
    source = source_index ? &image_table[source_index] : nullptr;
    display_page = display_page_index ? &image_table[display_page_index] : nullptr;
}

// Takes 64 bits so that any negated handle fits: -2147483648 becomes 2147483648, which fails the
// range test before the array is read. Released records and the reserved indices 0 and 1 fail on
// in_use.
bool index_is_live(int64_t index) {
    return index >= 0 && index < next_fresh_index && image_table[index].in_use;
}
}  // namespace

// ---- records ---------------------------------------------------------------------------

int32_t allocate_image_record() {
    int32_t index;
    // Released indices are reused first, the newest before the older ones. Release zeroes a
    // record, and fresh ones come zeroed from calloc or the memset below, so a new record has
    // every field 0 except in_use.
    if (image_free_list_top >= 0) {
        index = image_free_list[image_free_list_top--];
    } else {
        if (next_fresh_index >= image_table_capacity) {
            const size_t new_capacity = size_t(image_table_capacity) + image_table_step;
            void* grown = std::realloc(image_table, new_capacity * sizeof(image_record));
            // When realloc fails the old table stays valid, so existing images survive and the 0
            // returned tells the caller that no record was made.
            if (!grown) {
                runtime_error(err_out_of_memory_image_table);
                return 0;
            }
            // Growth may move every record, so a pointer or reference held across this call goes
            // stale. Only the three selections are repaired here; callers must look up their own
            // records again by index.
            image_table = static_cast<image_record*>(grown);
            point_selections_at_table();
            std::memset(static_cast<void*>(image_table + image_table_capacity), 0,
                        image_table_step * sizeof(image_record));
            image_table_capacity += image_table_step;
        }
        index = next_fresh_index++;
    }
    image_table[index].in_use = 1;
    return index;
}

int32_t release_image_record(int32_t index) {
    // The in_use test also ignores a second release of the same index. Pushing it twice would
    // later hand one record to two images.
    if (index < 0 || index >= image_table_capacity || !image_table[index].in_use) return 0;
    // Room on the free list is made before the record is cleared, so a failed realloc leaves the
    // record as it was.
    if (image_free_list_top >= image_free_list_room - 1) {
        const size_t new_room = size_t(image_free_list_room) + image_table_step;
        void* grown = std::realloc(image_free_list, new_room * sizeof(int32_t));
        if (!grown) {
            runtime_error(err_out_of_memory_image_free_list);
            return 0;
        }
        image_free_list = static_cast<int32_t*>(grown);
        image_free_list_room = static_cast<int32_t>(new_room);
    }
    // A live memory view would end here; no operation of this program opens one.
    std::memset(static_cast<void*>(&image_table[index]), 0, sizeof(image_record));
    image_free_list[++image_free_list_top] = index;
    return 1;
}

namespace {
// Frees what the record owns, then the record.
void discard_image(int32_t index) {
    image_record& r = image_table[index];
    // Only buffers marked as owned are freed. A view's pixels belong to low memory or another
    // caller, and a page made by page_image borrows page 0's palette.
    if (r.ownership & owns_pixels) std::free(r.pixels);
    if (r.ownership & owns_palette) std::free(r.palette);
    r.pixels = nullptr;
    r.palette = nullptr;
    release_image_record(index);
}
}  // namespace

struct mode_defaults {
    // A mode missing from the table below cannot be created. Modes of 1, 2 or 4 bits still store
    // one whole byte per pixel; the bit count only limits the colours.
    int32_t mode;
    uint8_t bytes_per_pixel, bits_per_pixel;
    int32_t font, fg_colour;
};

namespace {
// clang-format off
const mode_defaults mode_defaults_table[] = {
    // mode  bytes bits font fg
    {0,      2,    16,  16,  7},
    {1,      1,    2,   8,   3},
    {2,      1,    1,   8,   1},
    {7,      1,    4,   8,   15},
    {8,      1,    4,   8,   15},
    {9,      1,    4,   14,  15},
    {10,     1,    2,   14,  3},
    {11,     1,    1,   16,  1},
    {12,     1,    4,   16,  15},
    {13,     1,    8,   8,   15},
    {256,    1,    8,   16,  15},
    {32,     4,    32,  16,  -1},
};
// clang-format on

const mode_defaults* defaults_for_mode(int32_t mode) {
    for (const mode_defaults& d : mode_defaults_table)
        if (d.mode == mode) return &d;
    return nullptr;
}

int16_t default_view_bottom(const image_record& r) {
    int32_t rows = r.height;
    if (!r.is_text) {
        const int32_t cell = font_cell_height(r.font);
        rows = cell > 0 ? r.height / cell : 0;
    }
    const int32_t bottom = rows - 1;
    // The region leaves out the last row: 25 rows give 24, and 480 pixels in a 16-row font give 30
    // rows and so 29. The floor of 1 covers tiny images: 16 pixels in that font give one row and a
    // bottom of 0, raised to 1.
    return static_cast<int16_t>(bottom < 1 ? 1 : bottom);
}
}  // namespace

void set_font_metrics(int32_t font, image_record* record) {
    // The font is stored first because default_view_bottom divides a graphics image's height by
    // that font's cell height. Any print region and cursor position set earlier are lost.
    record->font = font;
    record->cursor_col = 1;
    record->cursor_row = 1;
    record->view_top = 1;
    record->view_bottom = default_view_bottom(*record);
}

void init_palette(image_record* record) {
    // 32-bit images hold colours directly and have no palette to fill.
    if (!record->palette || record->bytes_per_pixel == 4) return;
    switch (record->mode) {
        case 0:
        case 7:
        case 8:
        case 12:
            std::memcpy(record->palette, palette_256, 16 * sizeof(uint32_t));
            break;
        case 13:
        case 256:
            std::memcpy(record->palette, palette_256, 256 * sizeof(uint32_t));
            break;
        default:
            // The small palettes of modes 1, 2, 9, 10 and 11: the classic CGA/EGA
            // defaults, taken from the 16 text colours.
            if (record->bits_per_pixel == 1) {
                record->palette[0] = palette_256[0];
                record->palette[1] = palette_256[15];
            } else if (record->bits_per_pixel == 2) {
                // Pixel values 0 to 3 select these entries of palette_256, so value 2 shows colour
                // 13. Entries above 3 are left as they were, which is 0 on a new image.
                const int cga[4] = {0, 11, 13, 15};
                for (int i = 0; i < 4; ++i) record->palette[i] = palette_256[cga[i]];
            } else {
                std::memcpy(record->palette, palette_256, 16 * sizeof(uint32_t));
            }
            break;
    }
}

// Describes pixels supplied by the caller without copying or clearing them. owns_pixels stays
// unset, so the memory must outlive the record and is not freed with it. create_image passes null
// and attaches its own buffer afterwards.
int32_t create_image_view(uint8_t* pixels, int32_t width, int32_t height, int32_t mode) {
    if (width < 1 || height < 1) return 0;
    // The record keeps sizes in 16 bits; a larger image cannot be described.
    if (width > 65535 || height > 65535) return 0;
    const mode_defaults* d = defaults_for_mode(mode);
    if (!d) return 0;
    // Everything that can be refused is checked before this point, so a bad size or mode uses up
    // no record.
    const int32_t index = allocate_image_record();
    if (index == 0) return 0;
    image_record& r = image_table[index];
    r.pixels = pixels;
    r.width = static_cast<uint16_t>(width);
    r.height = static_cast<uint16_t>(height);
    r.mode = static_cast<uint16_t>(mode);
    r.bytes_per_pixel = d->bytes_per_pixel;
    r.bits_per_pixel = d->bits_per_pixel;
    r.font = d->font;
    r.fg_colour = d->fg_colour;
    r.last_draw_colour = static_cast<uint32_t>(d->fg_colour);
    r.print_mode = 3;
    r.draw_angle = 0.0;
    r.draw_scale = 1.0;
    if (mode == 0) {
        r.is_text = 1;
        r.cursor_visible = 0;
        r.cursor_start = 4;
        r.cursor_stop = 4;
    }
    if (mode == 32) {
        r.bg_colour = 0xFF000000u;
        r.clear_colour = 0;
    } else {
        // All 256 entries are allocated even for a two-colour mode, because new_image copies a
        // full 256 entries from one palette to another.
        r.palette = static_cast<uint32_t*>(platform.allocate_zeroed(256, sizeof(uint32_t)));
        if (!r.palette) {
            release_image_record(index);
            return 0;
        }
        r.ownership |= owns_palette;
        init_palette(&r);
        r.clear_colour = 0xFFFFFFFFu;
    }
    // 4 bits give 15 and 16 bits give 65535. The 32-bit case is separate because shifting a 32-bit
    // value by 32 is undefined in C++.
    r.colour_mask = r.bits_per_pixel >= 32 ? 0xFFFFFFFFu : (1u << r.bits_per_pixel) - 1;
    r.cursor_col = 1;
    r.cursor_row = 1;
    r.view_top = 1;
    r.view_bottom = default_view_bottom(r);
    // Text pages stop here and keep zeros in the graphics fields, draw_scale apart.
    if (mode == 0) return index;
    r.view_left = 0;
    r.view_top_px = 0;
    r.view_right = width - 1;
    r.view_bottom_px = height - 1;
    // The last drawn point starts at the centre, halved as integers: 320 by 200 gives (160, 100).
    r.last_x = static_cast<float>(width / 2);
    r.last_y = static_cast<float>(height / 2);
    r.window_scale_x = 1.0f;
    r.window_scale_y = 1.0f;
    return index;
}

int32_t create_image(int32_t width, int32_t height, int32_t mode) {
    const int32_t index = create_image_view(nullptr, width, height, mode);
    if (index == 0) return 0;
    image_record& r = image_table[index];
    // Widening to size_t before multiplying matters: 65535 by 65535 is 4294836225, more than a
    // 32-bit int can hold.
    const size_t count = size_t(r.width) * r.height;
    uint8_t* buffer;
    if (mode == 0) {
        buffer = static_cast<uint8_t*>(platform.allocate_zeroed(count, 2));
        if (buffer) {
            // Blank cells are a space (32) with attribute 7, which is foreground 7 on background
            // 0. Zeroed memory alone would hold character 0 with foreground 0.
            for (size_t i = 0; i < count; ++i) {
                buffer[i * 2] = 32;
                buffer[i * 2 + 1] = 7;
            }
        }
    } else {
        if (mode == 32) blend_tables_wanted.store(1);
        buffer = static_cast<uint8_t*>(platform.allocate_zeroed(count, r.bytes_per_pixel));
    }
    if (!buffer) {
        // The record already owns a palette in the palette modes, so discard_image is used here to
        // free that along with the record.
        discard_image(index);
        return 0;
    }
    image_table[index].pixels = buffer;
    image_table[index].ownership |= owns_pixels;
    return index;
}

image_record* image_for_handle(int32_t handle) {
    if (handle < 0) {
        // Negating in 64 bits keeps the lowest int32_t from overflowing.
        const int64_t index = -int64_t(handle);
        return index_is_live(index) ? &image_table[index] : nullptr;
    }
    if (handle < page_table_size && page_table[handle]) return &image_table[page_table[handle]];
    return nullptr;
}

int32_t page_image(int32_t page) {
    if (page < 0 || page > highest_page_number) return 0;
    if (page >= page_table_size) {
        // The table grows just far enough to hold this page number, and the new slots are set to
        // 0, meaning no page yet. At the limit of 65535 it takes 256 KiB.
        void* grown = std::realloc(page_table, size_t(page + 1) * sizeof(int32_t));
        if (!grown) return 0;
        page_table = static_cast<int32_t*>(grown);
        for (int32_t p = page_table_size; p <= page; ++p) page_table[p] = 0;
        page_table_size = page + 1;
    }
    if (page_table[page]) return page_table[page];
    if (page_table[0] == 0) return 0;  // no screen yet to copy
    const image_record& first = image_table[page_table[0]];
    // These are copied out before create_image because `first` refers into the table, which that
    // call may move.
    const int32_t width = first.width, height = first.height, mode = first.mode, font = first.font;
    const int32_t index = create_image(width, height, mode);
    if (index == 0) return 0;
    image_record& r = image_table[index];  // after create_image: the table may have moved
    if (r.bytes_per_pixel != 4) {
        // The new page's own palette is dropped and its ownership bit cleared, so discarding the
        // page later cannot free colours that page 0 still uses. free_screen_pages relies on this
        // by discarding page 0 last.
        std::free(r.palette);
        r.ownership &= ~owns_palette;
        r.palette = image_table[page_table[0]].palette;  // pages share page 0's colours
    }
    r.ownership |= screen_page;
    // Page 0's font may differ from the default of its mode, so the print region is worked out
    // again for it.
    set_font_metrics(font, &r);
    page_table[page] = index;
    return index;
}

// ---- statements ----------------------------------------------------------------------

namespace {
bool mode_is_creatable(int32_t mode) {
    return mode == 0 || mode == 1 || mode == 2 || (mode >= 7 && mode <= 13) || mode == 32 || mode == 256;
}
}  // namespace

int32_t new_image(int32_t width, int32_t height, int32_t mode, int32_t mode_given) {
    if (pending_error.load()) return 0;
    if (width <= 0 || height <= 0) {
        runtime_error(err_illegal_function_call);
        return 0;
    }
    if (mode_given) {
        if (!mode_is_creatable(mode)) {
            runtime_error(err_illegal_function_call);
            return 0;
        }
    } else {
        // Without a mode the image takes that of the destination, or text when nothing is
        // selected.
        mode = destination ? destination->mode : 0;
    }
    const int32_t index = create_image(width, height, mode);
    // -1 can stand for failure because index 1 is reserved and never names an image. Refused
    // arguments and a pending error give 0 instead.
    if (index == 0) return -1;
    // `destination` can be read after create_image because table growth points it at the moved
    // record. The palette is copied, not shared, so later colour changes to one image leave the
    // other alone.
    if (!mode_given && destination) {
        image_record& r = image_table[index];
        const image_record& d = *destination;
        if (d.palette && r.palette) std::memcpy(r.palette, d.palette, 256 * sizeof(uint32_t));
        r.font = d.font;
        r.fg_colour = d.fg_colour;
        r.bg_colour = d.bg_colour;
        r.clear_colour = d.clear_colour;
        r.no_blend = d.no_blend;
        r.print_mode = d.print_mode;
    }
    return -index;
}

void free_image(int32_t handle, int32_t handle_given) {
    if (pending_error.load()) return;
    int64_t index;
    if (handle_given) {
        if (handle >= 0) {
            runtime_error(err_illegal_function_call);
            return;
        }
        // Handles in this range are offered to the hook first. If it is null or returns false, the
        // handle is checked as an ordinary image.
        if (handle >= -16777216 && handle <= -8388609 && free_hardware_image_hook &&
            free_hardware_image_hook(handle))
            return;
        index = -int64_t(handle);
        if (!index_is_live(index)) {
            runtime_error(err_invalid_handle);
            return;
        }
    } else {
        index = destination_index;
        if (!index_is_live(index)) {
            runtime_error(err_invalid_handle);
            return;
        }
    }
    // Screen pages are still named by page_table, so they go only when the screen is rebuilt.
    if (image_table[index].ownership & screen_page) {
        runtime_error(err_illegal_function_call);
        return;
    }
    // A selection on the image being freed falls back to the display page, so neither pointer is
    // left on a released record. This must come before discard_image.
    if (index == destination_index) {
        destination_index = display_page_index;
        destination = display_page;
    }
    if (index == source_index) {
        source_index = display_page_index;
        source = display_page;
    }
    discard_image(static_cast<int32_t>(index));
}

namespace {
// Resolves a handle for a selection; raises the error and gives 0 when it is invalid.
int32_t selection_index(int32_t handle) {
    if (handle < 0) {
        const int64_t index = -int64_t(handle);
        if (!index_is_live(index)) {
            runtime_error(err_invalid_handle);
            return 0;
        }
        return static_cast<int32_t>(index);
    }
    // Naming a page can create it, and that may move the table. Callers therefore take the
    // record's address only after this returns.
    const int32_t index = page_image(handle);
    if (index == 0)
        runtime_error(err_illegal_function_call);  // a page that does not exist and cannot be made
    return index;
}
}  // namespace

void set_destination(int32_t handle) {
    if (pending_error.load()) return;
    const int32_t index = selection_index(handle);
    if (index == 0) return;
    destination_index = index;
    destination = &image_table[index];
}

void set_source(int32_t handle) {
    if (pending_error.load()) return;
    const int32_t index = selection_index(handle);
    if (index == 0) return;
    source_index = index;
    source = &image_table[index];
}

int32_t destination_handle() {
    // A screen page is also reported by its negative index, not its page number; set_destination
    // accepts either form.
    return -destination_index;
}
int32_t source_handle() {
    return -source_index;
}
int32_t display_handle() {
    return -display_page_index;
}

int32_t destination_text_rows() {
    if (!destination) return 0;
    if (destination->is_text) return destination->height;
    // A 350-pixel image in a 14-row font has 25 rows; a partial row at the bottom is not counted.
    // A font without a cell height gives 0 rather than a division by zero.
    const int32_t cell = font_cell_height(destination->font);
    return cell > 0 ? destination->height / cell : 0;
}

// ---- screen modes ----------------------------------------------------------------------

namespace {
bool frame_builder_running() {
    return autodisplay.load() != 0 && frame_thread_started.load() != 0;
}

// Stops the frame builder from reading pages; returns true when it has to be let go again.
bool hold_frame_builder() {
    // With no builder running nobody would answer the request, and the wait below would never end.
    if (!frame_builder_running()) return false;
    int32_t idle = 0;
    // The request is raised only from idle. The caller must pass the result to
    // release_frame_builder, which sets the state back to 0 so the builder can go on.
    display_change_state.compare_exchange_strong(idle, 1);
    wake_frame_thread();  // it answers on its next pass
    while (display_change_state.load() != 2) std::this_thread::yield();
    return true;
}

void release_frame_builder(bool held) {
    if (held) display_change_state.store(0);
    screen_changed();
}

void free_screen_pages(int32_t keep_index) {
    // Runs from the highest page down, so pages that borrow page 0's palette are gone before page
    // 0 frees it.
    for (int32_t p = page_table_size - 1; p >= 0; --p) {
        const int32_t index = page_table[p];
        if (index == 0) continue;
        // An image that was made the screen by its handle, or is about to be, only loses its page
        // mark. The program can then use and free it as an ordinary image again.
        if ((p == 0 && page0_from_handle) || index == keep_index) {
            image_table[index].ownership &= ~screen_page;
        } else {
            discard_image(index);
        }
    }
    page0_from_handle = false;
    // Only the count shrinks; the array keeps its memory. Later growth zeroes the slots from this
    // count upwards, so old entries cannot come back.
    page_table_size = 1;
    page_table[0] = 0;
}

bool grow_page_table(int32_t entries) {
    if (entries <= page_table_size) return true;
    void* grown = std::realloc(page_table, size_t(entries) * sizeof(int32_t));
    if (!grown) return false;
    page_table = static_cast<int32_t*>(grown);
    for (int32_t p = page_table_size; p < entries; ++p) page_table[p] = 0;
    page_table_size = entries;
    return true;
}

void select_all(int32_t index) {
    // Index 0 is allowed and leaves all three selections null, which happens when no page 0 could
    // be built.
    destination_index = source_index = display_page_index = index;
    point_selections_at_table();
    active_page = 0;
}

// Builds the text screen: pages 0-7, views into the text video area where they fit.
void build_text_screen(int32_t old_columns, int32_t old_rows, int32_t old_font) {
    int32_t columns = 80, rows = 25, font = 16;
    // A request is used once and overrides the size carried over from the old screen.
    if (width_request_pending) {
        columns = width_request_columns;
        rows = width_request_rows;
        font = width_request_font;
        width_request_pending = 0;
    } else {
        struct kept_size {
            int32_t columns, rows, font;
        };
        // An old screen matching one of these in columns, rows and font keeps its size: 80 by 50
        // in font 8 stays so. Mode 13 measures 40 by 25 in font 8, which is not listed, so text
        // returns at 80 by 25 in font 16.
        static const kept_size kept[] = {{80, 50, 8}, {40, 50, 9}, {80, 43, 8}, {40, 43, 9}, {40, 25, 17}};
        for (const kept_size& k : kept) {
            if (k.columns == old_columns && k.rows == old_rows && k.font == old_font) {
                columns = k.columns;
                rows = k.rows;
                font = k.font;
            }
        }
    }
    uint32_t page_size = uint32_t(columns) * rows * 2;
    // These two sizes round 2000 and 4000 bytes up to 2048 and 4096, so their pages start on even
    // boundaries in the video area.
    if (columns == 40 && rows == 25) page_size = 2048;
    if (columns == 80 && rows == 25) page_size = 4096;
    // At 4096 bytes 16 pages would fit, cut to 8. A requested 132 by 60 needs 15840 bytes, so 4
    // pages are views and the other 4 get buffers of their own.
    uint32_t fitting = page_size ? text_video_size / page_size : 0;
    if (fitting > 8) fitting = 8;
    grow_page_table(8);
    for (uint32_t p = 0; p < 8; ++p) {
        const int32_t index = p < fitting
                                  ? create_image_view(text_video_area + p * page_size, columns, rows, 0)
                                  : create_image(columns, rows, 0);
        if (index == 0) continue;  // out of memory: the page is made on first use
        set_font_metrics(font, &image_table[index]);
        image_table[index].ownership |= screen_page;
        page_table[p] = index;
    }
    // create_image_view leaves its pixels untouched, so the views are blanked here in one pass
    // over the whole area, gaps between pages included.
    for (uint32_t i = 0; i < text_video_size; i += 2) {
        text_video_area[i] = 32;
        text_video_area[i + 1] = 7;
    }
}

void build_graphics_screen(int32_t mode) {
    // Modes 1, 7 and 13 keep this size. Only page 0 is built here; page_image makes the others
    // when they are first named.
    int32_t width = 320, height = 200;
    if (mode == 2 || mode == 8) width = 640;
    if (mode == 9 || mode == 10) width = 640, height = 350;
    if (mode == 11 || mode == 12) width = 640, height = 480;
    int32_t index;
    if (mode == 13) {
        uint8_t* graphics_memory = low_memory + 0xA0000;
        // Mode 13 draws straight into low memory, which may still hold earlier contents. At one
        // byte per pixel the screen takes 64000 bytes.
        std::memset(graphics_memory, 0, size_t(width) * height);
        index = create_image_view(graphics_memory, width, height, mode);
    } else {
        index = create_image(width, height, mode);
    }
    if (index == 0) return;
    image_table[index].ownership |= screen_page;
    page_table[0] = index;
}
}  // namespace

namespace {
// Checks the statement's arguments; false (with the error raised) when one is illegal.
// `handle_index` gets the image a negative mode names, 0 otherwise.
bool screen_mode_arguments_valid(int32_t mode, int32_t active, int32_t visible, uint32_t present,
                                 int32_t* handle_index) {
    *handle_index = 0;
    if (present & screen_mode_given) {
        if (mode < 0) {
            // A negative mode is an image handle: that image becomes the screen, whatever its own
            // mode is.
            const int64_t index = -int64_t(mode);
            if (!index_is_live(index)) {
                runtime_error(err_invalid_handle);
                return false;
            }
            *handle_index = static_cast<int32_t>(index);
        } else if ((mode >= 3 && mode <= 6) || mode > 13) {
            runtime_error(err_illegal_function_call);
            return false;
        }
    }
    // Page numbers are checked before anything is rebuilt, so an illegal one leaves the current
    // screen as it was.
    if (((present & screen_active_given) && (active < 0 || active > highest_page_number)) ||
        ((present & screen_visible_given) && (visible < 0 || visible > highest_page_number))) {
        runtime_error(err_illegal_function_call);
        return false;
    }
    return true;
}

// Builds page 0 anew for `mode` (or takes the image `handle_index` as page 0) when it
// differs from the screen there now, keeping the frame builder off the pages meanwhile.
void rebuild_screen(int32_t mode, int32_t handle_index) {
    const int32_t first = page_table[0];
    // Asking for the mode already shown keeps the pages and their contents, unless a width request
    // is waiting.
    const bool rebuild = handle_index
                             ? first != handle_index
                             : first == 0 || image_table[first].mode != mode || width_request_pending;
    if (!rebuild) return;
    const bool held = hold_frame_builder();
    previous_frame_valid.store(0);
    int32_t old_columns = 0, old_rows = 0, old_font = 0;
    if (first) {
        const image_record& old = image_table[first];
        old_font = old.font;
        old_columns = old.width;
        old_rows = old.height;
        // Graphics sizes are turned into character cells so that they can be compared with the
        // text sizes: 640 by 200 in font 8 is 80 by 25. This is read before the old pages are
        // freed, since release zeroes their records.
        if (!old.is_text) {
            const int32_t cw = font_cell_width(old.font), ch = font_cell_height(old.font);
            old_columns = cw ? old.width / cw : 0;
            old_rows = ch ? old.height / ch : 0;
        }
        free_screen_pages(handle_index);
    }
    if (handle_index) {
        image_table[handle_index].ownership |= screen_page;
        page_table[0] = handle_index;
        // Set after free_screen_pages, which reads the flag for the old page 0 and then clears it.
        page0_from_handle = true;
    } else if (mode == 0) {
        build_text_screen(old_columns, old_rows, old_font);
    } else {
        build_graphics_screen(mode);
    }
    // The selections may still name discarded pages until this line, so nothing that uses them may
    // run between the freeing and here.
    select_all(page_table[0]);
    if (destination) {
        destination->draw_angle = 0.0;
        destination->draw_scale = 1.0;
    }
    key_line_redraw = 1;
    refresh_key_line();
    release_frame_builder(held);
}

// Makes `active` the page output goes to and `visible` the page shown, as given.
void set_screen_pages(int32_t active, int32_t visible, uint32_t present) {
    // An active page takes both destination and source; the page shown stays the same unless the
    // visible argument is given too.
    if (present & screen_active_given) {
        const int32_t index = page_image(active);
        if (index == 0) {
            runtime_error(err_illegal_function_call);
            return;
        }
        destination_index = source_index = index;
        point_selections_at_table();
        active_page = active;
        previous_frame_valid.store(0);
    }
    if (present & screen_visible_given) {
        const int32_t index = page_image(visible);
        if (index == 0) {
            runtime_error(err_illegal_function_call);
            return;
        }
        // The builder reads the display page, so it is held while that selection changes. Naming
        // the page already shown costs no wait.
        if (index != display_page_index) {
            const bool held = hold_frame_builder();
            display_page_index = index;
            point_selections_at_table();
            previous_frame_valid.store(0);
            release_frame_builder(held);
        }
    }
}
}  // namespace

// The colour switch and the fifth argument are accepted for the statement's shape; no
// mode of this runtime reads them.
void set_screen_mode(int32_t mode, [[maybe_unused]] int32_t colour_switch, int32_t active, int32_t visible,
                     [[maybe_unused]] int32_t fifth, uint32_t present) {
    if (pending_error.load()) return;
    int32_t handle_index = 0;
    if (!screen_mode_arguments_valid(mode, active, visible, present, &handle_index)) return;
    // The rebuild comes first so that page numbers refer to the new screen: mode 9 with active
    // page 1 creates that page as 640 by 350, like the new page 0.
    if (present & screen_mode_given) rebuild_screen(mode, handle_index);
    set_screen_pages(active, visible, present);
}

// ---- start-up ------------------------------------------------------------------------

void image_table_reset() {
    // Anything a previous screen owned is dropped with the table (start-up runs once;
    // tests call this to begin again from a clean table).
    for (int32_t i = 0; i < next_fresh_index && i < image_table_capacity; ++i) {
        image_record& r = image_table[i];
        if (!r.in_use) continue;
        // Buffers are freed by the same ownership rules as in discard_image, but the free list is
        // not touched because it is emptied below.
        if (r.ownership & owns_pixels) std::free(r.pixels);
        if (r.ownership & owns_palette) std::free(r.palette);
    }
    clear_block(image_table, size_t(image_table_capacity) * sizeof(image_record));
    next_fresh_index = 0;
    image_free_list_top = -1;
    page_table_size = 1;
    page_table[0] = 0;
    page0_from_handle = false;
    destination_index = source_index = display_page_index = 0;
    point_selections_at_table();
    active_page = 0;
    width_request_pending = 0;
    previous_frame_valid.store(0);
    // Indices 0 and 1 never name an image: taken once, then dropped without reuse.
    allocate_image_record();
    // With the free list empty and the count at 0, these two calls take exactly indices 0 and 1.
    // Clearing in_use directly, without a release, keeps them off the free list, so the first real
    // image gets index 2.
    allocate_image_record();
    image_table[0].in_use = 0;
    image_table[1].in_use = 0;
}

void screen_startup() {
    palettes_startup();
    // Fonts must be ready before any graphics image is made, because its print region depends on
    // the font's cell height.
    fonts_startup();
    image_table_reset();
    std::memset(text_video_area, 0, text_video_size);
    // On a fresh table the eight text pages take indices 2 to 9 when every allocation succeeds.
    set_screen_mode(0, 0, 0, 0, 0, screen_mode_given);
    // These come after the screen, so their handles follow those of the text pages. Changing this
    // order would change the handles.
    new_image(16, 16, 32, 1);
    new_image(32, 32, 32, 1);
}
