// What the renderer asks of the window it draws into, answered by the window of each
// system: window.cpp (X11, freeglut) or window_win32.cpp (Win32). Window thread only.
#pragma once

// Asks for a client area of width x height (window mode); the new size arrives later
// through the window's resize handling.
void window_request_size(int width, int height);
// Makes the window cover the screen without a frame (full screen).
void window_request_full_screen();
// Asks for one more display callback after this one.
void window_request_redisplay();
// Shows the back buffer (swaps the buffers).
void window_show_back_buffer();
