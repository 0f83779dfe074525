// The window's whole-number scale: the window is the frame's size times this, each frame
// pixel an N x N block. Full screen ignores it.
#pragma once

#include <cstdint>

constexpr int32_t largest_window_scale = 4;
// Set once before the window opens (window thread only afterwards); 1 by default.
extern int32_t window_scale;
// The scale for a screen of `dpi` (the X server's Xft.dpi; 0 when unknown): 2 from 192 up.
int32_t window_scale_for_dpi(int dpi);
