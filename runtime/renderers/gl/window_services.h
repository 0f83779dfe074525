// What the renderer asks of the window it draws into, answered by each window front end:
// frontends/x11_window/ or frontends/win32_window/. Window thread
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

// Showing part of the back buffer, with the GL context current. Whether the GL offers it:
// checked once, at the first question (false where the window swaps every picture whole).
bool window_can_copy_sub_buffer();
// Copies the rectangle x, y, width, height of the back buffer (GL window coordinates: y
// counts from the bottom) into the window, after finishing the drawing before it. The
// back buffer keeps its contents, unlike after a swap. False when the GL does not offer it.
bool window_copy_sub_buffer(int x, int y, int width, int height);
// How many pictures put into the window the window system has refused so far (a copy that
// no longer fit a window resized meanwhile). Such an error is not fatal: the renderer draws
// the picture whole again.
unsigned window_refused_pictures();
// The renderer saw no refusal of the picture before the one it now draws: the count of
// refusals in a row starts again.
void window_picture_not_refused();
// How many times the window system has asked for the picture again (X's Expose events,
// WM_PAINT) so far.
unsigned window_exposures();
