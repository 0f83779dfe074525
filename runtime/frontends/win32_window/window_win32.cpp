// The program's window on Windows (win32_window.cpp underneath): set-up on the window
// thread, the loop and the handlers, as window_x11.cpp is on X11. The renderer is
// the same as on X11; every picture is swapped whole. Where no GL pixel format can be had
// (or SB_WIN32_GDI=1 asks for it), the frames are drawn with GDI instead, in window
// mode only (Alt+Enter's full screen needs the GL renderer).
#include <cstdlib>

#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/window_scale.h"
#include "runtime/frontends/win32_window/platform_win32.h"
#include "runtime/platform/platform.h"
#include "runtime/renderers/gl/renderer.h"
#include "runtime/renderers/gl/window_services.h"
#include "runtime/startup/command_line.h"
#include "runtime/startup/front_end.h"

namespace {
bool window_open = false;  // set once the window says how it draws
bool drawing_with_gdi = false;
bool gdi_picture_owed = true;  // the window shows no picture, or not the whole of it

// GDI's display callback: the newest frame, or the one shown again when the window asks.
// Nothing is shown while the program is paused; the draw after the pause shows it.
void gdi_display() {
    display_mode_request.store(-1);
    if (pause_active.load() != 0) return;
    int previous_shown = -1;
    const int chosen = renderer_pick_frame(&previous_shown);
    if (chosen < 0 || (chosen == previous_shown && !gdi_picture_owed && window_reshaped == 0)) return;
    const frame_slot& slot = frame_slots[chosen];
    frame_width = slot.width;
    frame_height = slot.height;
    window_reshaped = 0;
    display_rect = compute_display_rect(frame_width, frame_height, window_width, window_height, 0, 0);
    platform_win32_draw_pixels(slot.pixels, slot.width, slot.height, display_rect.left, display_rect.top,
                               display_rect.right, display_rect.bottom);
    last_drawn_sequence = latest_frame_sequence.load();
    gdi_picture_owed = false;
}

bool gdi_has_work() {
    return renderer_frame_waiting() ||
           ((gdi_picture_owed || window_reshaped != 0) && pause_active.load() == 0);
}

// The system asks for the picture again (WM_PAINT).
void on_paint() {
    // The first WM_PAINT comes while the window opens; the loop draws the first picture.
    if (!window_open) return;
    if (!drawing_with_gdi) {
        on_display();
        return;
    }
    gdi_picture_owed = true;
    gdi_display();
}

void on_resized(int width, int height) {
    renderer_take_window_size(width, height);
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
    bool fine_waits_asked = false;
    while (platform_win32_pump_messages()) {
        if (drawing_with_gdi) {
            if (gdi_has_work()) gdi_display();
        } else if (renderer_has_work()) {
            redisplay_from_loop = 1;
            on_display();
        }
        if (!fine_waits_asked && last_drawn_sequence != 0) {
            platform_fine_waits();
            fine_waits_asked = true;
        }
        platform_win32_wait_for_messages(window_wake);
        // A console's close or the session's end: the orderly stop, as the close box.
        if (platform_stop_signal_taken()) request_program_stop();
    }
    runtime_exit(0);
}

// The session ends: the system ends the process once WM_ENDSESSION returns, so the loop
// goes on inside it (drawing, the dialogs' messages) until the orderly stop ends the process.
// --scale N (0 without it), kept for the DPI changes.
int32_t asked_scale = 0;

// Another monitor, or a scale change: the window again a whole multiple of the frame for
// that DPI, so the picture stays in whole pixels.
void on_dpi_changed(int dpi, int monitor_width, int monitor_height) {
    const int32_t w = frame_width > 0 ? frame_width : initial_window_width;
    const int32_t h = frame_height > 0 ? frame_height : initial_window_height;
    const win32_dpi_window size = win32_window_for_dpi(asked_scale, dpi, w, h, monitor_width, monitor_height);
    window_scale = size.scale;
    if (display_mode.load() == 0) platform_win32_set_client_size(size.client_width, size.client_height);
}

void on_session_ending() {
    // Handed over while this thread ends the program (its waits answer the messages sent to
    // it): that ending goes on as far as the system lets it; a loop here would hold it up.
    if (runtime_exit_on_this_thread()) return;
    request_program_stop();
    run_window_loop();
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

namespace {
[[noreturn]] void window_setup() {
    int screen_width = 0, screen_height = 0;
    platform_win32_screen_size(&screen_width, &screen_height);
    window_scale = window_scale_fitting(window_scale, initial_window_width, initial_window_height,
                                        screen_width, screen_height);
    const win32_window_callbacks callbacks{on_paint,   on_resized,        on_character,
                                           on_special, on_session_ending, on_dpi_changed};
    const char* gdi_asked = getenv("SB_WIN32_GDI");
    const bool gl_wanted = gdi_asked == nullptr || gdi_asked[0] != '1';
    const win32_window_drawing drawing =
        platform_win32_window_open(window_title_text(), initial_window_width * window_scale,
                                   initial_window_height * window_scale, callbacks, gl_wanted);
    if (drawing == win32_window_failed) front_end_cannot_start("the window cannot be made");
    drawing_with_gdi = drawing == win32_window_gdi;
    window_open = true;
    window_created = 1;
    platform_set_owner_window(platform_win32_window_id());
    run_window_loop();
}

// There is no display server to ask on Windows: the desktop is always there.
bool window_can_run(const front_end_start&, front_end_refusal*) {
    return true;
}

[[noreturn]] void window_run(const front_end_start& start) {
    platform_win32_install_keys();
    // --scale N, else what the system's dots per inch say.
    asked_scale = start.options->scale;
    window_scale =
        start.options->scale != 0 ? start.options->scale : window_scale_for_dpi(platform_win32_dpi());
    runtime_start_threads(start.routine);
    window_setup();
}
}  // namespace

extern const front_end front_end_win32_window = {
    "win32_window", nullptr, nullptr, "in a window", "on a Windows desktop", true, window_can_run, window_run,
};
