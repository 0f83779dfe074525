// The renderer (renderer.cpp, sb_window): shows the newest finished frame in the window
// with GL. The state it keeps that needs no GL is in display_state.h.
#pragma once

#include <cstdint>

void on_display();
int32_t create_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags);
void free_hardware_img(int32_t handle);
void draw_image_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t image, int32_t target,
                     int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth);
void flush_triangles();
// Forget the projection so the next draw sets projection and viewport again.
void renderer_forget_projection();
// The window's client area is now `width` x `height` (a front end's resize handler): the
// old size is kept, the next display redraws and sets projection and viewport again.
void renderer_take_window_size(int width, int height);

// Whether the next display callback would draw: a newer frame, a window or mode change,
// a smoothing change, a swap owed after a pause or a picture the server refused. The
// window loop asks first, so a still picture costs no display callback at all.
bool renderer_has_work();
// Runs the changed-rows draw once over the picture the window shows (same pixels), so
// its first-time costs come before the first key rather than with it. Window thread,
// while nothing waits; false when it cannot be done yet (no picture shown whole, a
// pause, a draw owed): ask again later.
bool renderer_warm_up_changed_rows();
