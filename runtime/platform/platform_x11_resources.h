// The X server's resource database (as xrdb sets it).
#pragma once

// Xft.dpi of the display (name, or $DISPLAY when null); 0 when unset or unreadable.
int platform_x11_xft_dpi(const char* display_name);
