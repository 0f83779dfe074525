// Keyboard services of the X11 layer: the key events freeglut drops (Pause, Break,
// Shift+Tab, the letters of non-Latin layouts, given by their place), the keyboard focus
// coming and going, held keys repeating as presses without releases, and the lock and
// modifier states read from the server.
//
// The events are caught by an XNextEvent defined in the executable (C linkage), which
// calls the real one from libX11 and then looks at the event freeglut is about to
// dispatch; that keeps them in order with the keys freeglut delivers. This file must
// stay one object with platform_x11_keys_window_created, which the window code calls,
// so that a static link always brings the override along.
// Depends on libX11 (Xkb), GLX (the current window at creation) and libdl.
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <atomic>

#include "runtime/display/keyboard.h"
#include "runtime/frontends/x11_window/platform_x11.h"
#include "runtime/platform/event_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_window.h"
#include "runtime/platform/us_layout.h"

namespace {

// Set once on the window thread when the window exists; read by the event filter.
std::atomic<Display*> window_display{nullptr};
std::atomic<Window> window_id{0};

// The code reported at each keycode's press, so its release reports the same code (a
// Ctrl released before the key would otherwise turn Break into Pause).
int pressed_code[256];
// The character the key event being dispatched on this thread gives without Ctrl, or
// -1 (no character, or Ctrl not held).
thread_local int dispatching_plain_character = -1;
// Shift/Ctrl/Alt bits of that event, -1 before the first.
thread_local int dispatching_modifiers = -1;

using next_event_function = int (*)(Display*, XEvent*);

next_event_function real_next_event() {
    static next_event_function real = reinterpret_cast<next_event_function>(dlsym(RTLD_NEXT, "XNextEvent"));
    return real;
}

void report_key(int code, int direction) {
    if (platform_window_event_hook) platform_window_event_hook(window_event_key, code, direction);
}

// The character of each keycode's place while it is held (below), 0 for none.
unsigned char placed_character[256];

// A key whose layout gives a character the game has no key for (a Cyrillic, Greek, Hebrew
// or Arabic letter: no Latin-1 character, so freeglut delivers nothing): the US layout's
// character of its place (evdev key codes are scan codes plus 8), so such layouts play
// without switching. -1 for any other key.
int place_character(const XKeyEvent& key, KeySym sym) {
    const bool character_sym = (sym >= 0x20 && sym < 0xfe00) || (sym >= 0x1000100 && sym <= 0x110ffff);
    if (!character_sym || key.keycode < 8) return -1;
    XKeyEvent plain = key;
    plain.state &= ~static_cast<unsigned>(ControlMask);
    char text[8];
    if (XLookupString(&plain, text, sizeof text, nullptr, nullptr) != 0) return -1;
    return us_layout_character(key.keycode - 8, (key.state & ShiftMask) != 0);
}

void look_at_key_event(Display* display, XKeyEvent* key, bool press) {
    KeySym sym = NoSymbol;
    unsigned int consumed = 0;
    XkbLookupKeySym(display, static_cast<KeyCode>(key->keycode), key->state, &consumed, &sym);
    dispatching_modifiers = ((key->state & ShiftMask) ? 1 : 0) | ((key->state & ControlMask) ? 2 : 0) |
                            ((key->state & Mod1Mask) ? 4 : 0);
    // Shift+Tab gives ISO_Left_Tab, which has no character, and freeglut drops it. Seen
    // without Shift the key is Tab, which freeglut delivers as 9; the held Shift is
    // still known from the Shift key's own press.
    if (sym == XK_ISO_Left_Tab) key->state &= ~static_cast<unsigned>(ShiftMask);
    // With Ctrl the server's character no longer names the key (Ctrl+2 gives 0, Ctrl+3
    // Esc, Ctrl+8 Delete, Ctrl+Backspace 8 like Ctrl+H, Ctrl+Return 13 like Ctrl+M), so
    // the key's own character is kept for the key codes.
    dispatching_plain_character = -1;
    if (key->state & ControlMask) {
        XKeyEvent plain = *key;
        plain.state &= ~static_cast<unsigned>(ControlMask);
        char text[8];
        if (XLookupString(&plain, text, sizeof text, nullptr, nullptr) == 1)
            dispatching_plain_character = static_cast<unsigned char>(text[0]);
    }
    unsigned index = key->keycode & 255;
    // Given here, before freeglut dispatches the event (it gives nothing for it), as freeglut
    // gives characters: by the modifiers of the press or release, with Ctrl a letter's
    // control code, its own character kept.
    const int place = press ? place_character(*key, sym) : placed_character[index];
    if (place > 0) {
        placed_character[index] = press ? static_cast<unsigned char>(place) : 0;
        int c = place;
        if (key->state & ControlMask) {
            dispatching_plain_character = place;
            if ((place >= 'a' && place <= 'z') || (place >= 'A' && place <= 'Z')) c = place & 0x1F;
        }
        if (press)
            on_key_down(static_cast<unsigned char>(c), 0, 0);
        else
            on_key_up(static_cast<unsigned char>(c), 0, 0);
        return;
    }
    if (press) {
        int code = 0;
        if (sym == XK_Pause) code = key_code_pause;
        if (sym == XK_Break) code = key_code_break;
        if (code == 0) return;
        pressed_code[index] = code;
        report_key(code, +1);
        return;
    }
    int code = pressed_code[index];
    if (code == 0) return;
    pressed_code[index] = 0;
    report_key(code, -1);
}

// One connection per thread that asks for key states (Xlib connections are not to be
// shared between threads without care, and the window thread's belongs to freeglut).
// The lock states are kept from indicator events the server sends to this connection,
// so a poll reads the socket without blocking instead of asking the server each time
// (the frame thread polls 30 times a second).
struct state_connection {
    bool tried = false;
    Display* display = nullptr;
    Atom caps = None, num = None, scroll = None;
    int caps_index = -1, num_index = -1, scroll_index = -1;
    int xkb_event_base = 0;
    unsigned indicators = 0;
};
thread_local state_connection state_conn;

Display* state_display() {
    state_connection& c = state_conn;
    if (c.tried) return c.display;
    c.tried = true;
    XInitThreads();
    Display* d = XOpenDisplay(platform_display_name());  // the display the window uses
    if (d == nullptr) return nullptr;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(d, &opcode, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return nullptr;
    }
    c.xkb_event_base = event;
    c.caps = XInternAtom(d, "Caps Lock", False);
    c.num = XInternAtom(d, "Num Lock", False);
    c.scroll = XInternAtom(d, "Scroll Lock", False);
    const struct {
        Atom name;
        int* index;
    } named[] = {{c.caps, &c.caps_index}, {c.num, &c.num_index}, {c.scroll, &c.scroll_index}};
    for (const auto& n : named) {
        int index = -1;
        if (n.name != None && XkbGetNamedIndicator(d, n.name, &index, nullptr, nullptr, nullptr))
            *n.index = index;
    }
    XkbSelectEvents(d, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask);
    unsigned state = 0;
    if (XkbGetIndicatorState(d, XkbUseCoreKbd, &state) == Success) c.indicators = state;
    c.display = d;
    return d;
}

// Takes in the indicator changes that have arrived, without a round trip.
void refresh_indicators(Display* d) {
    state_connection& c = state_conn;
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != c.xkb_event_base) continue;
        const XkbEvent* xkb = reinterpret_cast<const XkbEvent*>(&event);
        if (xkb->any.xkb_type == XkbIndicatorStateNotify) c.indicators = xkb->indicators.state;
    }
}

int indicator_on(Display* d, int index) {
    if (index < 0) return 0;
    refresh_indicators(d);
    return (state_conn.indicators >> index) & 1u;
}

int key_held(Display* d, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return 0;
    char keys[32];
    XQueryKeymap(d, keys);
    return (keys[code / 8] >> (code % 8)) & 1;
}
}  // namespace

extern "C" int XNextEvent(Display* display, XEvent* event) {
    next_event_function real = real_next_event();
    if (real == nullptr) return 0;
    int result = real(display, event);
    if ((event->type == KeyPress || event->type == KeyRelease) && display == window_display.load() &&
        event->xkey.window == window_id.load()) {
        look_at_key_event(display, &event->xkey, event->type == KeyPress);
    }
    // Focus moving into or out of a child is not a change for the window's keys.
    if ((event->type == FocusIn || event->type == FocusOut) && display == window_display.load() &&
        event->xfocus.window == window_id.load() && event->xfocus.detail != NotifyInferior &&
        platform_window_focus_hook != nullptr) {
        platform_window_focus_hook(event->type == FocusIn ? 1 : 0);
    }
    return result;
}

void platform_x11_keys_window_created() {
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) return;
    window_id.store(glXGetCurrentDrawable());
    window_display.store(display);
    // The windowing library does not ask for focus changes; the key bookkeeping needs them.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window_id.load(), &attributes))
        XSelectInput(display, window_id.load(), attributes.your_event_mask | FocusChangeMask);
    // A held key then arrives as repeated presses and one release.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
}

namespace {
int x11_key_event_plain_character() {
    return dispatching_plain_character;
}
int x11_key_event_modifiers() {
    return dispatching_modifiers;
}

int x11_key_state_fd() {
    Display* d = state_display();
    if (d == nullptr) return -1;
    // The caller has just read the lock states (which takes in everything that had
    // arrived), so what arrives from here on is still unread on the socket.
    return ConnectionNumber(d);
}

int x11_key_state(platform_key_state_id id) {
    Display* d = state_display();
    if (d == nullptr) return 0;
    switch (id) {
        case pk_scroll_lock:
            return indicator_on(d, state_conn.scroll_index);
        case pk_caps_lock:
            return indicator_on(d, state_conn.caps_index);
        case pk_num_lock:
            return indicator_on(d, state_conn.num_index);
        case pk_left_shift:
            return key_held(d, XK_Shift_L);
        case pk_right_shift:
            return key_held(d, XK_Shift_R);
        case pk_left_ctrl:
            return key_held(d, XK_Control_L);
        case pk_right_ctrl:
            return key_held(d, XK_Control_R);
        case pk_left_alt:
            return key_held(d, XK_Alt_L);
        case pk_right_alt:
            return key_held(d, XK_Alt_R);
        default:
            return 0;
    }
}
}  // namespace

void platform_x11_install_keys() {
    window_keys = {x11_key_state, x11_key_state_fd, x11_key_event_plain_character, x11_key_event_modifiers};
}
