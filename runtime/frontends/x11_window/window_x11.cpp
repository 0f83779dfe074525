// The X11 window front end: freeglut's window set up on window_thread, the event loop,
// the reshape and input callbacks, and its record in the table of front ends (chosen when
// a display with GLX answers the start-up check). The display callback is the shared GL
// renderer. Platform: Linux (any X server with GLX, Xvfb included). Depends on freeglut,
// GLEW, libGL/GLX and libX11 (x11_window.cpp, x11_keys.cpp, x11_resources.cpp). Limits:
// every freeglut call stays on the window thread; the window is 640x400 times the scale,
// or full screen.
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/alert.h"
#include "runtime/display/display_state.h"
#include "runtime/display/event_hooks.h"
#include "runtime/display/keyboard.h"
#include "runtime/renderers/gl/renderer.h"
#include "runtime/display/window_scale.h"
#include "runtime/renderers/gl/window_services.h"
#include "runtime/platform/platform.h"
#include "runtime/frontends/x11_window/platform_glut.h"
#include "runtime/frontends/x11_window/platform_x11.h"
#include "runtime/startup/command_line.h"
#include "runtime/startup/front_end.h"

namespace {
// GLEW's look-up of every extension takes about 2 ms, and the first picture needs none
// of them (it uses GL 1.1 and checks framebuffer_support, 0 until then): it is done once
// the first picture is drawn.
void load_gl_extensions() {
    GLenum glew_status = glewInit();
    if (glew_status != GLEW_OK) alert(reinterpret_cast<const char*>(glewGetErrorString(glew_status)));
    if (glewIsSupported("GL_EXT_framebuffer_object")) framebuffer_support = 1;
}

// The window thread's loop in place of glutMainLoop: freeglut's events and callbacks,
// then a redisplay when the renderer has work (a finished frame, a window or mode
// change, the end of a pause), then a sleep until the X connection has input or
// frame_thread signals a frame. freeglut has no thread-safe wake-up of its own, and
// every freeglut call stays on this thread.
[[noreturn]] void run_window_loop() {
    bool extensions_loaded = false;
    bool partial_draw_warmed = false;
    while (glutGetWindow() != 0) {
        glutMainLoopEvent();
        if (!extensions_loaded && last_drawn_sequence != 0) {
            load_gl_extensions();
            extensions_loaded = true;
        }
        if (renderer_has_work()) {
            redisplay_from_loop = 1;
            glutPostRedisplay();
            glutMainLoopEvent();
        }
        // Once the first picture is up and nothing waits, the changed-rows draw is run
        // once, so that the first key does not pay for its first time.
        if (!partial_draw_warmed && last_drawn_sequence != 0 && !renderer_has_work())
            partial_draw_warmed = renderer_warm_up_changed_rows();
        platform_x11_wait_for_events(window_wake);
        // SIGTERM or SIGHUP: the orderly stop, as the close box asks for it.
        if (platform_stop_signal_taken()) request_program_stop();
    }
    runtime_exit(0);
}

void on_reshape(int width, int height) {
    renderer_take_window_size(width, height);
    // Back from full screen at the frame size: the window is fixed-size again.
    if (display_mode.load() == 0 && window_resizable_query() == 0 && width == frame_width * window_scale &&
        height == frame_height * window_scale)
        platform_x11_fix_window_size(width, height);
}

// The mouse event queue belongs to mouse polling, which this program never switches
// on: the callbacks are connected as the window layer requires and drop the events.
void on_mouse_button(int, int, int, int) {}
void on_mouse_motion(int, int) {}
void on_mouse_wheel(int, int, int, int) {}
}  // namespace

void window_request_size(int width, int height) {
    glutReshapeWindow(width, height);
}

void window_request_full_screen() {
    // A fixed-size window cannot become full screen: lift the size limits first.
    platform_x11_free_window_size();
    glutFullScreen();
}

void window_request_redisplay() {
    glutPostRedisplay();
}

void window_show_back_buffer() {
    glutSwapBuffers();
}

namespace {
[[noreturn]] void window_setup(int argc, char** argv) {
    glutInit(&argc, argv);
    // A window larger than the screen would be squeezed by the window manager into uneven
    // blocks: the largest whole factor that fits.
    window_scale = window_scale_fitting(window_scale, initial_window_width, initial_window_height,
                                        glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(initial_window_width * window_scale, initial_window_height * window_scale);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) runtime_exit(1);
    glutCreateWindow(window_title_text());
    window_created = 1;
    platform_x11_window_created();
    platform_set_owner_window(platform_x11_window_id());
    if (window_resizable_query() == 0)
        platform_x11_fix_window_size(initial_window_width * window_scale,
                                     initial_window_height * window_scale);

    glutDisplayFunc(on_display);
    glutKeyboardFunc(on_key_down);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special_down);
    glutSpecialUpFunc(on_special_up);
    glutMouseFunc(on_mouse_button);
    glutMotionFunc(on_mouse_motion);
    glutPassiveMotionFunc(on_mouse_motion);
    glutReshapeFunc(on_reshape);
    glutMouseWheelFunc(on_mouse_wheel);
    run_window_loop();
}

// The display's Xft.dpi, read by the start-up check on its one connection before the window.
int display_dpi = 0;

bool window_can_run(const front_end_start& start, front_end_refusal* refusal) {
    // Decided before freeglut does (it would print its own message and end the process).
    switch (platform_display_check(display_name_argument(start.argc, start.argv), display_answer_limit_ms,
                                   &display_dpi)) {
        case display_answer_usable:
            return true;
        case display_answer_silent:
            *refusal = {"the X display did not answer", "a dead SSH X forwarding?"};
            return false;
        default:
            *refusal = {"no X display could be opened", "DISPLAY unset or unreachable"};
            return false;
    }
}

[[noreturn]] void window_run(const front_end_start& start) {
    platform_x11_install_keys();
    // --scale N, else what the X server's Xft.dpi says.
    window_scale = start.options->scale != 0 ? start.options->scale : window_scale_for_dpi(display_dpi);
    runtime_start_threads(start.routine);
    // The window opens at once: nothing in this program holds the screen back.
    window_setup(start.argc, start.argv);
}
}  // namespace

extern const front_end front_end_x11_window = {
    "x11_window", nullptr, nullptr, "in a window", "in an X session", true, window_can_run, window_run,
};
