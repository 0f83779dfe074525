// The freeglut window: set-up on window_thread, the redisplay timer, the reshape and
// input callbacks. The display callback is the renderer (renderer.cpp).
#include <GL/glew.h>
// GLEW first: it must come before the GL headers freeglut pulls in.
#include <GL/freeglut.h>

#include "runtime/control/runtime_error.h"
#include "runtime/display/alert.h"
#include "runtime/display/event_hooks.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_x11.h"

namespace {
// The redisplay cadence is the timer delay plus a 4 ms pause on the window thread
// (about 16 ms at 60 per second). The pause is folded into the timer instead of being
// slept: the same cadence with half the wake-ups, and the window thread stays free to
// handle input during it.
constexpr int32_t timer_pause_ms = 4;

void on_timer(int) {
    if (renderer_has_work()) {
        redisplay_from_timer = 1;
        glutPostRedisplay();
    }
    glutTimerFunc(static_cast<unsigned>(redisplay_timer_delay(frame_rate) + timer_pause_ms), on_timer, 0);
}

void on_reshape(int width, int height) {
    previous_window_width = window_width;
    previous_window_height = window_height;
    window_width = width;
    window_height = height;
    reshape_pending = 0;
    window_reshaped = 1;
    renderer_forget_projection();
    // Back from full screen at the frame size: the window is fixed-size again.
    if (display_mode.load() == 0 && window_resizable_query() == 0 && width == frame_width &&
        height == frame_height)
        platform_x11_fix_window_size(width, height);
}

// The mouse event queue belongs to mouse polling, which this program never switches
// on: the callbacks are connected as the window layer requires and drop the events.
void on_mouse_button(int, int, int, int) {}
void on_mouse_motion(int, int) {}
void on_mouse_wheel(int, int, int, int) {}
}  // namespace

[[noreturn]] void window_setup(int argc, char** argv) {
    // Decide about the display before freeglut does: it would print its own message.
    if (!platform_display_usable(display_name_argument(argc, argv))) runtime_exit(1);
    if (platform_window_event_hook == nullptr) platform_window_event_hook = window_event_report;
    if (platform_window_focus_hook == nullptr) platform_window_focus_hook = keyboard_focus_changed;

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(initial_window_width, initial_window_height);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) runtime_exit(1);
    glutCreateWindow(window_title_text());
    window_created = 1;
    platform_x11_window_created();
    platform_set_owner_window(platform_x11_window_id());
    if (window_resizable_query() == 0)
        platform_x11_fix_window_size(initial_window_width, initial_window_height);

    GLenum glew_status = glewInit();
    if (glew_status != GLEW_OK) alert(reinterpret_cast<const char*>(glewGetErrorString(glew_status)));
    if (glewIsSupported("GL_EXT_framebuffer_object")) framebuffer_support = 1;

    glutDisplayFunc(on_display);
    glutTimerFunc(8, on_timer, 0);
    glutKeyboardFunc(on_key_down);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special_down);
    glutSpecialUpFunc(on_special_up);
    glutMouseFunc(on_mouse_button);
    glutMotionFunc(on_mouse_motion);
    glutPassiveMotionFunc(on_mouse_motion);
    glutReshapeFunc(on_reshape);
    glutMouseWheelFunc(on_mouse_wheel);
    glutMainLoop();
    runtime_exit(0);
}
