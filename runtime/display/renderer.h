// The renderer: shows the newest finished frame in the window. This header is usable
// from the core library: the display-mode state, the pure geometry helpers and the
// hardware_img record are defined in display_state.cpp; on_display and the GL helpers
// live in renderer.cpp (sb_window).
#pragma once

#include <atomic>
#include <cstdint>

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

// ---- GL side (sb_window) -----------------------------------------------------------
void on_display();
int32_t create_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags);
void free_hardware_img(int32_t handle);
void draw_image_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t image, int32_t target,
                     int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth);
void flush_triangles();
// Forget the projection so the next draw sets projection and viewport again.
void renderer_forget_projection();

// Whether the next display callback would draw: a newer frame, a window or mode change,
// a smoothing change or a swap owed after a pause. The redisplay timer asks first, so a
// still picture costs no display callback at all.
bool renderer_has_work();
