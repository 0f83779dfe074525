// The browser page's services for the web start-up (web_page.cpp). The page has one
// thread: the game routine runs on it and gives control back to the browser (Asyncify)
// whenever it waits; the page queues its key events meanwhile.
#pragma once

#include <cstdint>

// Run on every wait and sleep of the one thread before control goes back to the browser:
// the web start-up takes the queued keys and shows a new frame there. Null: nothing.
extern void (*platform_web_idle_hook)();

enum : int { web_key_press = 1, web_key_release = -1, web_focus_lost = 0 };
// The next key event the page queued: false when there is none. `direction` is
// web_key_press or web_key_release with the runtime's key code, or web_focus_lost.
bool platform_web_next_key(int* code, int* direction);
// Gives control to the browser until the page queues a key event or `timeout_ms` passes
// (-1: no limit). Only the idle hook's caller calls it, after the hook.
void platform_web_wait_for_key(int timeout_ms);
// Puts a width x height frame (row-major from the top) on the canvas as it is: its pixels
// hold the bytes R, G, B, A (the frame builder's frame_pixels_rgba).
void platform_web_show_frame(const uint32_t* pixels, int width, int height);
// Puts the screen as text into the page for assistive technology: its rows (one line each,
// colours in words) and the lines the screen reader writes for it (the rows changed since
// the last time; empty when none), both UTF-8.
void platform_web_show_text(const char* rows, const char* lines);
// Hands the runtime the page's lock states (platform_window.h).
void platform_web_install_keys();
// Hands the files the page keeps (the record) to the page when they changed since the
// last time (web_files.cpp).
void platform_web_keep_files();
