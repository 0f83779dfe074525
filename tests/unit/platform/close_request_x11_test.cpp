// The window manager's close request (WM_DELETE_WINDOW) is taken away from the windowing
// library, whether it reached the connection before the window layer hooked in or after,
// and other client messages pass untouched. Needs DISPLAY (an X server with GLX).
#include <gtest/gtest.h>

#include <cstdlib>
// Xlib's macros (None, Bool, Status) clash with googletest's names: after it.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "runtime/frontends/x11_window/platform_x11.h"
#include "runtime/platform/platform_window.h"

namespace {
int close_reports = 0;

void count_close_reports(int kind, int, int) {
    if (kind == 1) ++close_reports;
}

// Sends a WM_PROTOCOLS message to the window, as a window manager does, and waits until
// the server has delivered it to this connection (it is then converted and queued).
void send_protocol_message(Display* display, Window window, Atom protocol) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(protocol);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

TEST(close_request_x11, requests_before_and_after_the_hook_are_taken_other_messages_pass) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    ASSERT_NE(visual, nullptr);
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes window_attributes{};
    window_attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBorderPixel, &window_attributes);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(glXMakeCurrent(display, window, context));

    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom take_focus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    platform_window_event_hook = count_close_reports;

    // Arrives while the window is being set up: already queued when the hook goes in.
    send_protocol_message(display, window, delete_window);
    platform_x11_window_created();
    EXPECT_EQ(platform_x11_window_id(), window);
    EXPECT_EQ(close_reports, 1);
    XEvent event;
    EXPECT_FALSE(XCheckTypedWindowEvent(display, window, ClientMessage, &event)) << "left for the library";

    // Arrives later: reported as it comes in, never queued.
    send_protocol_message(display, window, delete_window);
    EXPECT_EQ(close_reports, 2);
    EXPECT_FALSE(XCheckTypedWindowEvent(display, window, ClientMessage, &event)) << "left for the library";

    // Any other protocol message is the library's.
    send_protocol_message(display, window, take_focus);
    EXPECT_EQ(close_reports, 2);
    ASSERT_TRUE(XCheckTypedWindowEvent(display, window, ClientMessage, &event));
    EXPECT_EQ(static_cast<Atom>(event.xclient.data.l[0]), take_focus);

    // The window and context live until the process ends, as the program's own do: the
    // GL library's release path unlocks a mutex the thread checker never saw locked.
    platform_window_event_hook = nullptr;
    XFree(visual);
}
}  // namespace
