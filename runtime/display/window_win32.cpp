// The program's window on Windows (win32_window.cpp underneath): set-up on the window
// thread, the loop and the handlers, in place of window.cpp's freeglut. The renderer is
// the same as on X11; every picture is swapped whole.
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window.h"
#include "runtime/display/window_scale.h"
#include "runtime/display/window_services.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_win32.h"

namespace {
void on_resized(int width, int height) {
    previous_window_width = window_width;
    previous_window_height = window_height;
    window_width = width;
    window_height = height;
    reshape_pending = 0;
    window_reshaped = 1;
    renderer_forget_projection();
}

void on_character(unsigned char code, int direction) {
    if (direction > 0)
        on_key_down(code, 0, 0);
    else
        on_key_up(code, 0, 0);
}

void on_special(int code, int direction) {
    if (direction > 0)
        on_special_down(code, 0, 0);
    else
        on_special_up(code, 0, 0);
}

// Draws when the renderer has work (a finished frame, a window or mode change, the end
// of a pause), then sleeps until a message arrives or frame_thread signals a frame.
[[noreturn]] void run_window_loop() {
    while (platform_win32_pump_messages()) {
        if (renderer_has_work()) {
            redisplay_from_loop = 1;
            on_display();
        }
        platform_win32_wait_for_messages(window_wake);
        // A console's close or the session's end: the orderly stop, as the close box.
        if (platform_stop_signal_taken()) request_program_stop();
    }
    runtime_exit(0);
}
}  // namespace

void window_request_size(int width, int height) {
    platform_win32_set_client_size(width, height);
}

void window_request_full_screen() {
    platform_win32_enter_full_screen();
}

// The loop asks the renderer again after every round of messages.
void window_request_redisplay() {
    platform_wake_signal(window_wake);
}

void window_show_back_buffer() {
    platform_win32_swap_buffers();
}

// The desktop is always there on Windows.
void require_usable_display(int, char**) {}

[[noreturn]] void window_setup(int, char**) {
    int screen_width = 0, screen_height = 0;
    platform_win32_screen_size(&screen_width, &screen_height);
    window_scale = window_scale_fitting(window_scale, initial_window_width, initial_window_height,
                                        screen_width, screen_height);
    const win32_window_callbacks callbacks{on_display, on_resized, on_character, on_special};
    if (!platform_win32_window_open(window_title_text(), initial_window_width * window_scale,
                                    initial_window_height * window_scale, callbacks))
        runtime_exit(1);
    window_created = 1;
    platform_set_owner_window(platform_win32_window_id());
    run_window_loop();
}
