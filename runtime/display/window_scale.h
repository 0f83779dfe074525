// The window's whole-number scale: the window is the frame's size times this, each frame
// pixel an N x N block. Full screen ignores it.
#pragma once

#include <cstdint>

constexpr int32_t largest_window_scale = 4;
// Set once before the window opens (window thread only afterwards); 1 by default.
extern int32_t window_scale;
// The scale for a screen of `dpi` (the X server's Xft.dpi; 0 when unknown): 2 from 192 up.
int32_t window_scale_for_dpi(int dpi);
// The largest whole factor up to `scale` at which a frame_w x frame_h frame gives a window
// smaller than a screen_w x screen_h screen (a size of 0: unknown, no limit); 1 at least.
int32_t window_scale_fitting(int32_t scale, int32_t frame_w, int32_t frame_h, int32_t screen_w,
                             int32_t screen_h);
