// Window services of the X11 layer: whether a display with GLX can be used at all
// (checked on a thread of its own, so that a server that never answers cannot hang the
// start-up),
// the close request kept from destroying the window, and the size hints that make the
// window fixed-size or free for full screen; showing part of the back buffer, the
// pictures the server refuses and the redraws it asks for (Expose).
//
// freeglut destroys its window on WM_DELETE_WINDOW before any callback of ours could
// object, so the request is taken out of the event stream as it is converted from the
// wire: a wire-to-event filter for ClientMessage reports it through
// platform_window_event_hook(window_event_close, 0, 0) and drops it. The filter runs inside Xlib with
// the display locked, so it makes no Xlib calls.
// Depends on libX11 and GLX (the current display and drawable after window creation).
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/platform/event_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/frontends/x11_window/platform_x11.h"
#include "runtime/platform/platform_window.h"
#include "runtime/renderers/gl/window_services.h"
#include "runtime/frontends/x11_window/platform_x11_resources.h"
// Xlibint.h (for XESetWireToEvent) defines min and max macros: after the C++ headers.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#undef min
#undef max

namespace {
using wire_to_event_function = Bool (*)(Display*, XEvent*, xEvent*);

Display* window_display = nullptr;  // freeglut's connection; used on the window thread only
std::atomic<unsigned long> window_id{0};
Atom protocols_atom = None;
Atom delete_window_atom = None;
wire_to_event_function previous_converter = nullptr;
wire_to_event_function previous_expose_converter = nullptr;
// Expose events of the program window converted so far (window thread; read by the
// renderer on the same thread, atomic for the tests' other connections).
std::atomic<unsigned> exposures{0};

bool is_close_request(const XEvent* event) {
    if (event->type != ClientMessage) return false;
    const XClientMessageEvent& message = event->xclient;
    return message.window == window_id.load() && message.format == 32 &&
           message.message_type == protocols_atom &&
           static_cast<Atom>(message.data.l[0]) == delete_window_atom;
}

void report_close_request() {
    if (platform_window_event_hook != nullptr) platform_window_event_hook(window_event_close, 0, 0);
}

Bool close_request_filter(Display* display, XEvent* event, xEvent* wire) {
    Bool converted = previous_converter != nullptr ? previous_converter(display, event, wire) : False;
    if (converted && is_close_request(event)) {
        report_close_request();
        return False;  // never queued: freeglut does not see it
    }
    return converted;
}

// Counts an Expose as it is read, whoever reads it and whenever the windowing library
// then handles it: the renderer knows the window system asked for a redraw even when the
// display callback it causes is merged with one the window loop posted for a frame.
Bool expose_filter(Display* display, XEvent* event, xEvent* wire) {
    Bool converted =
        previous_expose_converter != nullptr ? previous_expose_converter(display, event, wire) : False;
    if (converted && event->type == Expose && event->xexpose.window == window_id.load())
        exposures.fetch_add(1);
    return converted;
}

Bool queued_close_request(Display*, XEvent* event, XPointer) {
    return is_close_request(event) ? True : False;
}

void set_size_limits(bool fixed, int width, int height) {
    if (window_display == nullptr || window_id.load() == 0) return;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    long supplied = 0;
    if (!XGetWMNormalHints(window_display, window_id.load(), hints, &supplied)) hints->flags = 0;
    if (fixed) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    } else {
        hints->flags &= ~(PMinSize | PMaxSize);
    }
    XSetWMNormalHints(window_display, window_id.load(), hints);
    XFree(hints);
    XFlush(window_display);
}

// Xlib's default handler ends the process on any error. A picture the server refuses is
// counted and dropped instead, and the renderer draws it again; but once refused
// pictures_refused_in_a_row times with none taken in between, the error goes on like
// every other error to the handler before ours, so that a picture the server keeps
// refusing ends the program rather than redrawing for ever.
// Errors of the key-state connection reach the handler on frame_thread: shared values
// are atomic.
constexpr unsigned pictures_refused_in_a_row = 3;
std::atomic<unsigned> refused_pictures{0};
std::atomic<unsigned> refused_in_a_row{0};
std::atomic<XErrorHandler> previous_error_handler{nullptr};
std::atomic<int> shm_major_opcode{-1};

int picture_error_filter(Display* display, XErrorEvent* error) {
    if ((error->request_code == X_PutImage || error->request_code == shm_major_opcode.load()) &&
        refused_in_a_row.fetch_add(1) + 1 < pictures_refused_in_a_row) {
        refused_pictures.fetch_add(1);
        return 0;
    }
    const XErrorHandler previous = previous_error_handler.load();
    return previous != nullptr ? previous(display, error) : 0;
}
}  // namespace

namespace {
// One start-up check, shared by the caller and the thread that makes it: the caller may
// give up on the thread and return first.
struct display_check {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    platform_display_answer answer = display_answer_unusable;
    int dpi = 0;
    bool named = false;
    std::string name;
};

void run_display_check(display_check* check) {
    Display* display = XOpenDisplay(check->named ? check->name.c_str() : nullptr);
    platform_display_answer answer = display_answer_unusable;
    int dpi = 0;
    if (display != nullptr) {
        int error_base = 0, event_base = 0;
        if (glXQueryExtension(display, &error_base, &event_base)) answer = display_answer_usable;
        dpi = platform_x11_xft_dpi_of(display);
        XCloseDisplay(display);
    }
    std::lock_guard<std::mutex> hold(check->lock);
    check->answer = answer;
    check->dpi = dpi;
    check->done = true;
    check->finished.notify_all();
}

void* display_check_thread(void* argument) {
    auto* shared = static_cast<std::shared_ptr<display_check>*>(argument);
    run_display_check(shared->get());
    delete shared;
    return nullptr;
}
}  // namespace

platform_display_answer platform_display_check(const char* display_name, int limit_ms, int* dpi) {
    // The first Xlib call of the process: the check's thread and the window's may follow
    // one another.
    XInitThreads();
    auto check = std::make_shared<display_check>();
    check->named = display_name != nullptr;
    if (display_name != nullptr) check->name = display_name;
    auto* for_thread = new std::shared_ptr<display_check>(check);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, display_check_thread, for_thread) == 0) {
        pthread_detach(thread);
    } else {
        delete for_thread;
        run_display_check(check.get());  // no thread to spare: checked here, without a limit
    }
    std::unique_lock<std::mutex> hold(check->lock);
    if (!check->finished.wait_for(hold, std::chrono::milliseconds(limit_ms), [&] { return check->done; }))
        return display_answer_silent;
    if (dpi != nullptr) *dpi = check->dpi;
    return check->answer;
}

void platform_x11_window_created() {
    Display* display = glXGetCurrentDisplay();
    if (display != nullptr) {
        window_display = display;
        window_id.store(glXGetCurrentDrawable());
        protocols_atom = XInternAtom(display, "WM_PROTOCOLS", False);
        delete_window_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
        previous_converter = XESetWireToEvent(display, ClientMessage, close_request_filter);
        const wire_to_event_function expose_before = XESetWireToEvent(display, Expose, expose_filter);
        if (expose_before != expose_filter) previous_expose_converter = expose_before;
        // A request that came in while freeglut created the window (a close click or a
        // window manager's request in those few milliseconds) is already converted and
        // queued; take it out too. Anything converted from now on meets the filter.
        XEvent event;
        while (XCheckIfEvent(display, &event, queued_close_request, nullptr)) report_close_request();
        int shm_opcode = -1, first_event = 0, first_error = 0;
        if (!XQueryExtension(display, "MIT-SHM", &shm_opcode, &first_event, &first_error)) shm_opcode = -1;
        shm_major_opcode.store(shm_opcode);
        // An error in the instant before the store is dropped rather than passed on.
        XErrorHandler previous = XSetErrorHandler(picture_error_filter);
        previous_error_handler.store(previous);
    }
    platform_x11_keys_window_created();
}

unsigned long platform_x11_window_id() {
    return window_id.load();
}

void platform_x11_wait_for_events(platform_wake* wake) {
    if (window_display == nullptr) {
        platform_wake_wait(wake, -1, -1);
        return;
    }
    // XPending flushes our requests and reads what has arrived; only with nothing queued
    // is sleeping on the socket safe.
    if (XPending(window_display) > 0) return;
    platform_wake_wait(wake, ConnectionNumber(window_display), -1);
}

namespace {
using copy_sub_buffer_function = void (*)(Display*, GLXDrawable, int, int, int, int);
copy_sub_buffer_function copy_sub_buffer = nullptr;
int copy_sub_buffer_checked = 0;  // window thread only
}  // namespace

bool window_can_copy_sub_buffer() {
    if (copy_sub_buffer_checked == 0) {
        copy_sub_buffer_checked = 1;
        Display* display = glXGetCurrentDisplay();
        const char* extensions =
            display != nullptr ? glXQueryExtensionsString(display, DefaultScreen(display)) : nullptr;
        // Whole names only: one extension's name may start another's.
        const char* name = "GLX_MESA_copy_sub_buffer";
        const size_t length = strlen(name);
        for (const char* at = extensions; at != nullptr && (at = strstr(at, name)) != nullptr; at += length) {
            if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
                copy_sub_buffer = reinterpret_cast<copy_sub_buffer_function>(
                    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
                break;
            }
        }
    }
    return copy_sub_buffer != nullptr;
}

unsigned window_refused_pictures() {
    return refused_pictures.load();
}

void window_picture_not_refused() {
    refused_in_a_row.store(0);
}

unsigned window_exposures() {
    return exposures.load();
}

bool window_copy_sub_buffer(int x, int y, int width, int height) {
    if (!window_can_copy_sub_buffer()) return false;
    copy_sub_buffer(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, y, width, height);
    return true;
}

void platform_x11_fix_window_size(int width, int height) {
    set_size_limits(true, width, height);
}

void platform_x11_free_window_size() {
    set_size_limits(false, 0, 0);
}
