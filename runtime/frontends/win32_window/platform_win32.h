// The Win32 window front end's system services (win32_window.cpp, win32_keys.cpp) and
// the translation of the system's key messages into the key events the other window
// front end gives the runtime (win32_key_translation.cpp, a pure function).
#pragma once

#include <cstdint>

#include "runtime/platform/platform.h"
#include "runtime/platform/win32/win32_wake.h"

struct platform_wake;

// ---- key messages -------------------------------------------------------------------

// What a key message becomes, the same as the X11 layer delivers for the same key:
// a character (the X11 window's keyboard callback: the code the key gives, with Ctrl its
// control code), a special key (its special callback: F-keys 1-12, arrows
// 100-103, Page Up/Down 104/105, Home/End 106/107, Insert 108, Num Lock 109, the
// keypad's middle 110, Delete 111, Shift/Ctrl/Alt left and right 112-117), or a key
// the windowing library does not deliver (Pause and Break: event_codes.h).
enum win32_key_kind : int {
    win32_key_nothing = 0,
    win32_key_character = 1,
    win32_key_special = 2,
    win32_key_reported = 3,
};

struct win32_key_message {
    unsigned virtual_key;  // wParam of WM_KEYDOWN / WM_SYSKEYDOWN
    unsigned scan_code;    // bits 16-23 of lParam
    bool extended;         // bit 24 of lParam: the grey keys, right Ctrl and Alt, keypad / and Enter
    bool shift, ctrl, alt;
    bool num_lock;
    // The character the key gives on the keyboard layout with the held Shift and the
    // Caps Lock state but without Ctrl and Alt (ToUnicodeEx), 0 for none.
    int character;
};

struct win32_key_event {
    win32_key_kind kind;
    int code;
    // For a character with Ctrl held: the key's own character
    // (platform_key_event_plain_character), else -1.
    int plain_character;
};

win32_key_event win32_translate_key(const win32_key_message& message);

// The key a key message stands for: its own `virtual_key`, or, when an input method took it
// (VK_PROCESSKEY), the key the input method was handed (`input_method_key`,
// ImmGetVirtualKey's answer; 0 when it has none). The window turns input methods off; this
// is for one that stays on all the same.
unsigned win32_message_key(unsigned virtual_key, unsigned input_method_key);

// True when `held`, the event a key gave at its press, is Shift, Ctrl or Alt and `state`
// (GetKeyboardState's bytes) has that key up: released while another window had the keys,
// so this window never saw its release.
bool win32_held_modifier_let_go(const win32_key_event& held, const unsigned char state[256]);

// While the window thread hands a key event to the runtime: the event's plain
// character and modifiers (bit 0 Shift, bit 1 Ctrl, bit 2 Alt), answered through
// platform_key_event_plain_character and platform_key_event_modifiers; -1 and -1
// afterwards.
void platform_win32_set_dispatching_key(int plain_character, int modifiers);

// The window thread's keyboard state (GetKeyboardState's 256 bytes) as of the key
// message or focus change it is handling. The lock and modifier states the runtime asks
// for on any thread (platform_key_state) are answered from the last one noted: under wine
// every GetKeyState is a round trip through the wine server, and the frame thread asks
// on each of its passes. Until one is noted, GetKeyState answers.
void platform_win32_note_keyboard_state(const unsigned char state[256]);
// platform_key_state's answer from `state` (pure; the table test uses it).
// Hands the runtime these lock and modifier states and the key event being dispatched
// (platform_window.h); before it, the runtime reads every key as up.
void platform_win32_install_keys();
int platform_win32_key_state_from(const unsigned char state[256], platform_key_state_id id);

// ---- the window -----------------------------------------------------------------------

// What the window reports to the display layer above it, all on the window thread.
struct win32_window_callbacks {
    void (*paint)();                                       // the system asks for the picture again
    void (*resized)(int width, int height);                // the client area's new size
    void (*character)(unsigned char code, int direction);  // direction +1 down, -1 up
    void (*special)(int code, int direction);
    // The session ends (WM_ENDSESSION): stops the program in order, not returning.
    void (*session_ending)();
    // The window is now on a monitor of this many dots per inch (WM_DPICHANGED), with a
    // work area of that size.
    void (*dpi_changed)(int dpi, int monitor_width, int monitor_height);
};

// The window's scale and client size for a monitor of `dpi` dots per inch (WM_DPICHANGED):
// the `asked_scale` of --scale (0: none), else the DPI's, no larger than fits a
// monitor_width x monitor_height work area (0: unknown); the client area a whole multiple
// of the frame_width x frame_height frame. Pure.
struct win32_dpi_window {
    int scale;
    int client_width, client_height;
};
win32_dpi_window win32_window_for_dpi(int asked_scale, int dpi, int frame_width, int frame_height,
                                      int monitor_width, int monitor_height);

// The primary monitor's size and the system's dots per inch (96 when unknown).
void platform_win32_screen_size(int* width, int* height);
int platform_win32_dpi();

enum win32_window_drawing : int {
    win32_window_failed = 0,
    win32_window_gl = 1,   // a current WGL context (double-buffered RGBA) on this thread
    win32_window_gdi = 2,  // no GL pixel format (or GL not wanted): pictures through GDI
};
// Creates the window titled `title` with a client area of width x height, not
// resizable, with a WGL context when `gl_wanted` and a GL pixel format can be had, then
// shows it.
win32_window_drawing platform_win32_window_open(const char* title, int width, int height,
                                                const win32_window_callbacks& callbacks, bool gl_wanted);
// GDI: `pixels` (width x height 0xAARRGGBB, top row first) drawn stretched into the
// client rectangle left..right, top..bottom (inclusive), the rest of the client area black.
void platform_win32_draw_pixels(const uint32_t* pixels, int width, int height, int left, int top, int right,
                                int bottom);
// The window handle as the dialogs take it (platform_set_owner_window), 0 before.
unsigned long platform_win32_window_id();
// Dispatches the messages waiting; false once the window is gone.
bool platform_win32_pump_messages();
// Shows the back buffer.
void platform_win32_swap_buffers();
// Gives the client area this size (window mode), or covers the monitor without a
// frame (full screen); the new size comes back through `resized`.
void platform_win32_set_client_size(int width, int height);
void platform_win32_enter_full_screen();
