// A picture the X server refuses (a copy of part of the back buffer that does not fit
// the window the GL knows, a bad image) is counted and dropped instead of ending the
// process through Xlib's default error handler, but not for ever: the third refusal in a
// row reaches the handler from before, like every other error. An Expose is counted as
// it is read, whoever reads it. Needs DISPLAY (an X server with GLX).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
// Xlib's macros (None, Bool, Status) clash with googletest's names: after it.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include "runtime/frontends/x11_window/platform_x11.h"
#include "runtime/renderers/gl/window_services.h"

namespace {
int other_errors = 0;
unsigned char last_other_request = 0;

int count_other_errors(Display*, XErrorEvent* error) {
    ++other_errors;
    last_other_request = error->request_code;
    return 0;
}

struct gl_window {
    Display* display = nullptr;
    Window window = 0;
    int depth = 0;
};

// A 64 x 64 window with a current GL context, the way the window layer sees it.
gl_window open_gl_window() {
    gl_window w;
    w.display = XOpenDisplay(nullptr);
    if (w.display == nullptr) return w;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo* visual = glXChooseVisual(w.display, DefaultScreen(w.display), attributes);
    if (visual == nullptr) return w;
    Window root = RootWindow(w.display, visual->screen);
    XSetWindowAttributes window_attributes{};
    window_attributes.colormap = XCreateColormap(w.display, root, visual->visual, AllocNone);
    w.window = XCreateWindow(w.display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual,
                             CWColormap | CWBorderPixel, &window_attributes);
    w.depth = visual->depth;
    XMapWindow(w.display, w.window);
    GLXContext context = glXCreateContext(w.display, visual, nullptr, True);
    if (context == nullptr || !glXMakeCurrent(w.display, w.window, context)) w.window = 0;
    XFree(visual);
    return w;
}

// The window layer set up over a handler of the test's own, which must keep getting
// every error that is not a refused picture.
class picture_errors_x11 : public ::testing::Test {
   protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        w = open_gl_window();
        ASSERT_NE(w.display, nullptr);
        ASSERT_NE(w.window, 0u);
        XSetErrorHandler(count_other_errors);
        other_errors = 0;
        platform_x11_window_created();
        window_picture_not_refused();
    }
    // A picture of another depth than the window's: the server answers BadMatch.
    void put_bad_picture() {
        static char pixels[8 * 8 * 4];
        XImage* image = XCreateImage(w.display, DefaultVisual(w.display, DefaultScreen(w.display)), 8,
                                     ZPixmap, 0, pixels, 8, 8, 32, 0);
        ASSERT_NE(image, nullptr);
        XPutImage(w.display, w.window, DefaultGC(w.display, DefaultScreen(w.display)), image, 0, 0, 0, 0, 8,
                  8);
        XSync(w.display, False);
        image->data = nullptr;  // the pixels are static
        XDestroyImage(image);
    }
    gl_window w;
};

TEST_F(picture_errors_x11, refused_pictures_are_counted_and_other_errors_pass_on) {
    const unsigned refused_before = window_refused_pictures();

    // A picture of another depth than the window's: the server answers BadMatch.
    ASSERT_NE(w.depth, 8);
    static char pixels[8 * 8 * 4];
    XImage* image = XCreateImage(w.display, DefaultVisual(w.display, DefaultScreen(w.display)), 8, ZPixmap, 0,
                                 pixels, 8, 8, 32, 0);
    ASSERT_NE(image, nullptr);
    XPutImage(w.display, w.window, DefaultGC(w.display, DefaultScreen(w.display)), image, 0, 0, 0, 0, 8, 8);
    XSync(w.display, False);
    EXPECT_EQ(window_refused_pictures(), refused_before + 1);
    EXPECT_EQ(other_errors, 0);
    image->data = nullptr;  // the pixels are static
    XDestroyImage(image);

    // Any other failed request still reaches the handler from before.
    XMapWindow(w.display, static_cast<Window>(0x7ffffff0));
    XSync(w.display, False);
    EXPECT_EQ(other_errors, 1);
    EXPECT_EQ(last_other_request, X_MapWindow);
}

TEST_F(picture_errors_x11, a_copy_that_does_not_fit_the_window_is_refused_not_fatal) {
    if (!window_can_copy_sub_buffer()) GTEST_SKIP() << "the GL cannot show part of the back buffer";
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const unsigned refused_before = window_refused_pictures();

    // A copy inside the window is shown without any error.
    EXPECT_TRUE(window_copy_sub_buffer(0, 0, 64, 16));
    XSync(w.display, False);
    EXPECT_EQ(window_refused_pictures(), refused_before);

    // Rows above the top of the 64-row buffer, as after the window shrank under the copy.
    EXPECT_TRUE(window_copy_sub_buffer(0, 0, 64, 400));
    XSync(w.display, False);
    EXPECT_EQ(window_refused_pictures(), refused_before + 1);
    EXPECT_EQ(other_errors, 0);
}

TEST_F(picture_errors_x11, a_picture_refused_three_times_in_a_row_is_reported) {
    ASSERT_NE(w.depth, 8);
    const unsigned refused_before = window_refused_pictures();
    // Two refusals, a picture taken, two more: all dropped and counted for a redraw.
    put_bad_picture();
    put_bad_picture();
    window_picture_not_refused();
    put_bad_picture();
    put_bad_picture();
    EXPECT_EQ(window_refused_pictures(), refused_before + 4);
    EXPECT_EQ(other_errors, 0);
    // The third in a row goes to the handler from before and asks for no redraw.
    put_bad_picture();
    EXPECT_EQ(other_errors, 1);
    EXPECT_EQ(last_other_request, X_PutImage);
    EXPECT_EQ(window_refused_pictures(), refused_before + 4);
    // And so does every one after it until a picture is taken.
    put_bad_picture();
    EXPECT_EQ(other_errors, 2);
    window_picture_not_refused();
    put_bad_picture();
    EXPECT_EQ(other_errors, 2);
    EXPECT_EQ(window_refused_pictures(), refused_before + 5);
}

TEST_F(picture_errors_x11, an_expose_is_counted_when_it_is_read) {
    XSelectInput(w.display, w.window, ExposureMask);
    // The Expose events of the program window waiting in the queue (a window manager may
    // still be mapping it), taken out.
    auto take_exposes = [&] {
        XSync(w.display, False);
        XEvent event;
        unsigned n = 0;
        while (XCheckTypedWindowEvent(w.display, w.window, Expose, &event)) ++n;
        return n;
    };
    // A cleared area of a window not shown yet (a window manager may still be mapping
    // it) causes no Expose: wait until it is.
    XWindowAttributes shown{};
    for (int i = 0; i < 400; ++i) {
        if (XGetWindowAttributes(w.display, w.window, &shown) && shown.map_state == IsViewable) break;
        usleep(5000);
    }
    ASSERT_EQ(shown.map_state, IsViewable);
    take_exposes();
    const unsigned before = window_exposures();
    // The server sends an Expose for the cleared area: counted as soon as it is read from
    // the connection, before anyone has handled it.
    XClearArea(w.display, w.window, 0, 0, 16, 16, True);
    XSync(w.display, False);
    EXPECT_GE(window_exposures(), before + 1);
    const unsigned ours = take_exposes();
    EXPECT_GE(ours, 1u);
    EXPECT_EQ(window_exposures(), before + ours);
    // Another window's Expose is not the program window's.
    // (Override-redirect: mapped at once, no window manager in between.)
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window other = XCreateWindow(w.display, DefaultRootWindow(w.display), 0, 0, 8, 8, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XSelectInput(w.display, other, ExposureMask);
    XMapWindow(w.display, other);
    XClearArea(w.display, other, 0, 0, 4, 4, True);
    XSync(w.display, False);
    XEvent event;
    unsigned others = 0;
    while (XCheckTypedWindowEvent(w.display, other, Expose, &event)) ++others;
    EXPECT_GE(others, 1u);
    const unsigned more = take_exposes();
    EXPECT_EQ(window_exposures(), before + ours + more);
    XDestroyWindow(w.display, other);
}
}  // namespace
