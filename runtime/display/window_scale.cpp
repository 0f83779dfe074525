#include "runtime/display/window_scale.h"

int32_t window_scale = 1;

int32_t window_scale_for_dpi(int dpi) {
    // Desktops double Xft.dpi (96 -> 192) on a 2x screen; in between stays sharp at 1.
    return dpi >= 192 ? 2 : 1;
}
