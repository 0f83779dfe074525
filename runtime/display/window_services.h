// What the renderer asks of the window it draws into, answered by each window front end:
// x11_window/window_x11.cpp (freeglut) or win32_window/window_win32.cpp. Window thread
// only.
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
