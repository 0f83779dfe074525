// X11-specific services of the window layer (implemented in x11_*.cpp).
#pragma once

#include <cstdint>

// Called by the window layer right after the freeglut window exists and its GL context
// is current on the window thread: installs the close-request filter and size hints
// (x11_window.cpp) and the key-event hooks (x11_keys.cpp).
void platform_x11_window_created();
// Part of the above owned by the keyboard side: XNextEvent wrapper for Pause/Break,
// detectable auto-repeat.
void platform_x11_keys_window_created();

// Set by the runtime at start-up so the X11 layer can report events the windowing
// library does not deliver, without the platform depending on the runtime.
// kind 1: close request; kind 2: key with code (100019 Pause, 100318 Break), direction +1/-1.
extern void (*platform_window_event_hook)(int kind, int code, int direction);

// Window size hints: fixed 640x400 (not resizable) or free (full screen).
void platform_x11_fix_window_size(int width, int height);
void platform_x11_free_window_size();
