// The window thread's sleep on its messages and its wake-up together (win32_platform.cpp,
// which owns the wake-up's internals), for the Win32 window front end.
#pragma once

struct platform_wake;

// Sleeps until a message arrives for this thread or `wake` is signalled.
void platform_win32_wait_for_messages(platform_wake* wake);

// The thread of the window that boxes are owned by (platform_set_owner_window): its sleeps
// go on serving the messages other threads send it, since a box on another thread waits for
// its owner's answers as it opens and closes.
void platform_win32_note_window_thread(unsigned long thread_id);
