// The window thread's sleep on its messages and its wake-up together (win32_platform.cpp,
// which owns the wake-up's internals), for the Win32 window front end.
#pragma once

struct platform_wake;

// Sleeps until a message arrives for this thread or `wake` is signalled.
void platform_win32_wait_for_messages(platform_wake* wake);
