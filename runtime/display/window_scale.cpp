#include "runtime/display/window_scale.h"

int32_t window_scale = 1;

int32_t window_scale_for_dpi(int dpi) {
    // Desktops double Xft.dpi (96 -> 192) on a 2x screen; in between stays sharp at 1.
    return dpi >= 192 ? 2 : 1;
}

int32_t window_scale_fitting(int32_t scale, int32_t frame_w, int32_t frame_h, int32_t screen_w,
                             int32_t screen_h) {
    // An unknown screen (0) limits nothing. A window as large as the screen leaves no
    // room for the window manager's frame, which then squeezes the client area by a pixel
    // or a title bar and the blocks come out uneven: it must be smaller.
    while (scale > 1 &&
           ((screen_w > 0 && frame_w * scale >= screen_w) || (screen_h > 0 && frame_h * scale >= screen_h)))
        --scale;
    return scale < 1 ? 1 : scale;
}
