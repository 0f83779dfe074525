// Window and renderer state that needs no GL (display_state.cpp, core library): the
// window's size and title, the display modes, the pure geometry of showing a frame in
// the window, the renderer's bookkeeping and its list of texture-backed images. The
// keyboard (Alt+Enter), start-up and the tests use it without a window.
#pragma once

#include <atomic>
#include <cstdint>

// ---- window state (window_thread only) -------------------------------------------
extern int32_t window_width, window_height;                    // client size from on_reshape
extern int32_t previous_window_width, previous_window_height;  // size before the last reshape
extern int32_t reshape_pending;                                // the renderer asked the window for a new size
extern int32_t window_reshaped;                                // on_reshape ran; the next display must redraw
extern int32_t window_created;
extern int32_t framebuffer_support;  // GL_EXT_framebuffer_object is available
extern const char* window_title;     // null: "Untitled"
// Set by the window loop when it posts a redisplay for the renderer's work; a display
// callback that finds it clear was asked for by the window system (an uncovered window)
// and must redraw.
extern int32_t redisplay_from_loop;

constexpr int32_t initial_window_width = 640;
constexpr int32_t initial_window_height = 400;

// The title the window gets: window_title, or "Untitled".
const char* window_title_text();
// Whether the user may resize the window; this program answers 0.
int window_resizable_query();

// Display-name argument ("-display NAME") the X11 window will use, or null for $DISPLAY.
const char* display_name_argument(int argc, char** argv);

// ---- texture-backed images (records in hardware_img_list) --------------------------
struct hardware_img {
    int32_t width, height;
    uint32_t texture;                       // GL texture name; 0 while the upload is deferred
    uint32_t framebuffer;                   // render-target framebuffer, 0 when none
    uint32_t depth_texture;                 // 0 when none
    uint32_t* deferred_pixels;              // kept until the first bind (owned)
    int32_t texture_kind;                   // 0 exact size, 1 enlarged to powers of two, 2 mipmapped
    int32_t texture_width, texture_height;  // GL texture size when texture_kind is not 0
    int32_t cached_mag_filter, cached_min_filter, cached_wrap;  // -1 = not set yet
};

// ---- display modes (window_thread; Alt+Enter arrives on window_thread too) ---------
extern std::atomic<int32_t> display_mode;          // 0 windowed, 1 full screen stretched, 2 aspect kept
extern std::atomic<int32_t> display_mode_request;  // -1 none, else the mode asked for
extern std::atomic<int32_t> smooth_scaling;        // 1: linear filtering when scaled
// Alt+Enter: step windowed -> full screen stretched -> same, smooth -> aspect kept ->
// same, smooth -> windowed. The renderer applies the request on its next draw.
void display_mode_alt_enter();

// ---- the display rectangle ---------------------------------------------------------
struct display_geometry {
    int32_t left, top, right, bottom;  // window pixels, inclusive
    float scale_x, scale_y;
    int32_t bar_mode;  // 0 none, 1 bars left and right, 2 bars above and below
    int32_t smooth;    // linear filtering wanted
};
display_geometry compute_display_rect(int32_t frame_width, int32_t frame_height, int32_t window_w,
                                      int32_t window_h, int32_t mode, int32_t smooth);

// A destination rectangle of frame pixels mapped into the window: position rounded to
// nearest (ties to even), size rounded up from 0.01 of a pixel.
struct window_rect {
    int32_t left, top, right, bottom;
};
window_rect map_to_window(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, const display_geometry& g);

// ---- drawing only what changed ---------------------------------------------------------
// Rows first..last, inclusive; none when first > last.
struct row_span {
    int32_t first, last;
};
// The rows in which two pictures of width x height differ (none when they are equal).
row_span changed_rows(const uint32_t* before, const uint32_t* after, int32_t width, int32_t height);
// The window rows a redraw of frame rows `rows` must cover under geometry g: one frame row
// more on each side (linear filtering reads its neighbours) and one window row of margin
// for rounding, kept within the window.
row_span window_rows_showing(row_span rows, int32_t frame_h, const display_geometry& g, int32_t window_h);

// What a display callback draws. A redisplay the window system asked for (the callback
// not posted by the window loop, or an Expose seen since the last draw, even when it
// came together with a frame), a window, mode or smoothing change, the end of a pause or
// a refused picture calls for the whole picture; a newer frame alone for its changed
// rows, where the window shows the rest of the picture as it must look now.
enum draw_kind { draw_nothing, draw_changed_rows, draw_whole };
struct draw_reasons {
    bool has_frame;          // a frame to show at all
    bool newer_frame;        // newer than the one shown
    bool posted_by_loop;     // the window loop posted this callback for the renderer's work
    bool exposed;            // the window system asked for a redraw since the last draw
    bool window_changed;     // window, mode, smoothing, pause end, refused picture
    bool rows_can_be_drawn;  // the window shows the whole last picture, same size and geometry
};
draw_kind choose_draw(const draw_reasons& r);

// ---- power-of-two texture fallback ---------------------------------------------------
uint32_t next_power_of_two(uint32_t n);  // smallest power of two not below n (n >= 1)
// Copies w x h pixels into a tw x th buffer (tw >= w, th >= h) and repeats the edge
// pixel after each row and the edge row below the last (w + 1 pixels) when enlarged.
void enlarge_to_power_of_two(const uint32_t* pixels, int32_t w, int32_t h, uint32_t* out, int32_t tw,
                             int32_t th);

// ---- waking the window thread ------------------------------------------------------
struct platform_wake;
// The window thread sleeps on this between events; a finished frame signals it.
// Made at start-up (null until then: signals are dropped, nothing waits on it).
extern platform_wake* window_wake;

// ---- renderer bookkeeping ------------------------------------------------------------
extern int32_t software_screen_hardware_frame;  // image holding the frame shown; 0 before the first
extern int32_t window_follows_frame;            // keep the window at the frame size
extern int32_t frame_width, frame_height;       // size of the slot shown
extern int32_t previous_frame_width, previous_frame_height;  // size before
extern uint64_t last_drawn_sequence;
extern display_geometry display_rect;
// Resets the bookkeeping above to its start values (at start-up, before the threads).
void renderer_reset();

// ---- handle lists ------------------------------------------------------------------
struct handle_list;
// The renderer's texture-backed images (a locked list), made at start-up.
extern handle_list* hardware_img_list;
void handle_lists_create();
