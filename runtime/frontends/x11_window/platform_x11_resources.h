// The X server's resource database (as xrdb sets it).
#pragma once

struct _XDisplay;
// Xft.dpi of an open display; 0 when unset or unreadable.
int platform_x11_xft_dpi_of(_XDisplay* display);
