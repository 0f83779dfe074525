// The image table: every screen page and off-screen image is an image_record in one
// growable array, named by handles (-index for images, 0+ for screen pages). Holds the
// three current selections (destination, source, display page), the page table, the
// text video area in low memory, the blend tables of 32-bit drawing and the start-up of
// the default 80x25 text screen.
//
// Threads: everything here runs on game_thread (start-up on window_thread before the
// others exist). frame_thread copies display_page's cells and cursor under the page lock;
// page rebuilds are fenced off from it by display_change_state (see below).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/control/low_memory.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/palette.h"

struct memory_view_record;  // lifetime record of a memory view (no operation here opens one)

// Ownership bits of image_record::ownership.
constexpr uint32_t owns_palette = 1;  // the record owns `palette` (free it with the record)
constexpr uint32_t screen_page = 2;   // a page of the current screen: the program may not free it
constexpr uint32_t owns_pixels = 4;   // the record owns `pixels`

// Modes (image_record::mode). 0 is the text mode; the frame builder treats 0 as text.
constexpr uint16_t mode_text = 0;
constexpr uint16_t mode_generic_32bit = 32;
constexpr uint16_t mode_generic_8bit = 256;

// One screen page or image. Field order and widths are fixed; comments give the meaning
// and, in brackets, the value on a page of the default text screen.
struct image_record {
    memory_view_record* memory_view;  // lifetime record of a memory view on this image [null]
    uint64_t memory_view_id;          // identifier of that record; non-zero = view is live [0]
    uint8_t in_use;                   // 1 while allocated; every handle check tests it [1]
    uint8_t is_text;                  // 1 on a text page (mode 0) [1]
    uint8_t is_console;               // 1 = page stands for the console window (never set) [0]
    uint16_t width;                   // text: columns; graphics: pixels [80]
    uint16_t height;                  // text: rows; graphics: pixels [25]
    uint8_t bytes_per_pixel;          // 2 text cell, 1 palette graphics, 4 32-bit [2]
    uint8_t bits_per_pixel;           // 16 text; 1, 2, 4, 8 or 32 graphics [16]
    uint32_t colour_mask;             // (1 << bits_per_pixel) - 1, all ones for 32+; largest fill [65535]
    uint16_t mode;                    // screen mode the image was made for [0]
    int32_t fg_colour;                // foreground; text 0-31, 16-31 = 0-15 blinking [7]
    uint32_t bg_colour;               // background; text 0-7 [0]
    uint32_t last_draw_colour;        // colour of the last graphics drawing; = fg_colour on defaults [7]
    int32_t font;                     // font number (8, 9, 14, 15, 16, 17 built in) [16]
    int16_t view_top;                 // first row (1-based) of the print region [1]
    int16_t view_bottom;              // last row of the print region [24]
    int16_t cursor_col;               // 1-based print column [1]
    int16_t cursor_row;               // 1-based print row [1]
    uint8_t cursor_visible;           // 1 = the frame builder draws the text cursor [0]
    uint8_t cursor_start;             // first scan line of the cursor block [4]
    uint8_t cursor_stop;              // last scan line of the cursor block [4]
    uint8_t* pixels;                  // text_cell array (2 bytes: char, attribute) or pixels, row-major
    uint32_t ownership;               // owns_palette | screen_page | owns_pixels [3 on views]
    uint32_t* palette;                // 256 x 0xAARRGGBB; text pages use 0-15; null on 32-bit images
    uint32_t clear_colour;            // transparent colour; all ones = none [all ones]
    uint8_t no_blend;                 // 32-bit images: 1 = store colours unchanged, 0 = blend [0]
    uint8_t wrap_pending;             // 1 = last print filled the last column; next print starts a
                                      // new line. 2 = same, cursor shown at column 1 of next row [0]
    uint8_t print_mode;               // glyph background on graphics: 1 keep, 2 bg only, 3 fill [3]
    // Graphics state (text pages use only draw_angle / draw_scale).
    int32_t view_left, view_top_px, view_right, view_bottom_px;  // graphics view port
    float last_x, last_y;                                        // last drawn point
    uint8_t window_kind;                                         // coordinate-window kind (0 none)
    float window_scale_x, window_scale_y;                        // coordinate-window scale
    float window_offset_x, window_offset_y;                      // and offset
    float window_x1, window_y1, window_x2, window_y2;            // and extent
    double draw_angle;                                           // drawing-language turn angle [0]
    double draw_scale;                                           // drawing-language scale [1.0]
};

// Attribute byte of a text cell for foreground f (0-31) and background b (0-7):
// bits 0-3 foreground, 4-6 background, bit 7 blink (from f's bit 4).
constexpr uint8_t text_attribute(int32_t f, uint32_t b) {
    return static_cast<uint8_t>(((f & 16) << 3) | ((b & 7) << 4) | (f & 15));
}

// The palette indices a cell is shown with. While bit 7 blinks, the background has 8
// colours and a blinking cell shows its background in phase 1; otherwise bit 7 is the
// bright half of 16 backgrounds.
struct cell_colours {
    uint8_t foreground, background;
};
constexpr cell_colours shown_colours(uint8_t a, bool blinking, int32_t phase) {
    if (!blinking) return {static_cast<uint8_t>(a & 15u), static_cast<uint8_t>(a >> 4)};
    const uint8_t b = static_cast<uint8_t>((a >> 4) & 7u);
    return {(a & 0x80) && phase == 1 ? b : static_cast<uint8_t>(a & 15u), b};
}

// The 0-based cell the text cursor is drawn in: after a print that filled a row's last
// column (wrap pending) it stands at the start of the next row, except on the last row.
constexpr void shown_cursor_cell(int32_t col, int32_t row, int32_t wrap_pending, int32_t rows, int32_t* x,
                                 int32_t* y) {
    *x = col - 1;
    *y = row - 1;
    if (wrap_pending == 2 && *y != rows - 1) {
        *x = 0;
        *y += 1;
    }
}

// ---- the table -------------------------------------------------------------------
constexpr int32_t image_table_step = 4096;  // initial room and growth step (records and free list)
extern image_record* image_table;           // the records, by index
extern int32_t image_table_capacity;        // records the array has room for
extern int32_t next_fresh_index;            // indices ever handed out
extern int32_t* image_free_list;            // stack of released indices
extern int32_t image_free_list_top;         // index of its top entry; -1 when empty
extern int32_t image_free_list_room;        // entries it has room for

// ---- screen pages ----------------------------------------------------------------
extern int32_t* page_table;      // image_table index by page number (0 = no page yet)
extern int32_t page_table_size;  // entries: 1 before the first screen, 8 after start-up
extern int32_t active_page;      // page number noted as active by set_screen_mode

// ---- current selections (index and a pointer to its record, kept in step) ---------
extern int32_t destination_index;  // printing, clearing, colour statements act on it
extern image_record* destination;
extern int32_t source_index;
extern image_record* source;
extern int32_t display_page_index;  // what the frame builder shows
extern image_record* display_page;

// ---- the text video area: 64 KiB at 0xB8000 of low memory -------------------------
constexpr uint32_t text_video_size = 65536;
inline uint8_t* const text_video_area = low_memory + text_video_offset;

// ---- handshake with the frame builder ----------------------------------------------
// display_change_state: 0 idle, 1 a page change is requested (set here), 2 the builder has
// stopped reading pages (set by the builder); back to 0 here when the change is done.
extern std::atomic<int32_t> display_change_state;
// 1 while the builder's copies describe its last frame; cleared here whenever pages are
// rebuilt or reselected, set by the builder after each completed frame.
extern std::atomic<int32_t> previous_frame_valid;

// A screen-width request (from a statement this program does not use) that overrides
// the text size chosen by the next set_screen_mode. Cleared when a screen is built.
extern int32_t width_request_pending;
extern int32_t width_request_columns, width_request_rows, width_request_font;

// Seam for the renderer's hardware images: returns true when `handle` names a live
// hardware image and its release has been queued. Null = no hardware images. Not in the
// `platform` table: the renderer above sets it, so the screen needs no upward include.
extern bool (*free_hardware_image_hook)(int32_t handle);

// ---- start-up ----------------------------------------------------------------------
// Screen start-up: palettes and fonts, empty image table with indices 0 and 1 reserved, set_screen_mode(0, 0,
// 0, 0, 0, 1) and the two built-in 32-bit images.
void screen_startup();
// The table part alone: zero the table, reset the page table and selections, take and
// drop indices 0 and 1. Used by screen_startup (and tests, to start from scratch).
void image_table_reset();

// ---- records -------------------------------------------------------------------------
int32_t allocate_image_record();
int32_t release_image_record(int32_t index);  // 1 released, 0 ignored
int32_t create_image_view(uint8_t* pixels, int32_t width, int32_t height, int32_t mode);  // index or 0
int32_t create_image(int32_t width, int32_t height, int32_t mode);                        // index or 0
void set_font_metrics(int32_t font, image_record* record);
void init_palette(image_record* record);
int32_t page_image(int32_t page);  // index of screen page `page`, made on first use

// Record for a handle when it is valid (-i with i live, or a page number), else null;
// never raises an error and never creates a page.
image_record* image_for_handle(int32_t handle);

// ---- statements (return at once while an error is pending) ------------------------
int32_t new_image(int32_t width, int32_t height, int32_t mode, int32_t mode_given);
void free_image(int32_t handle, int32_t handle_given);
void set_destination(int32_t handle);
void set_source(int32_t handle);
// `present` says which arguments were given, as these bits.
enum : uint32_t { screen_mode_given = 1, screen_active_given = 4, screen_visible_given = 8 };
void set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active, int32_t visible, int32_t fifth,
                     uint32_t present);

int32_t destination_handle();
int32_t source_handle();
int32_t display_handle();
// Rows of the destination: text rows, or pixel height / cell height of its font.
int32_t destination_text_rows();
