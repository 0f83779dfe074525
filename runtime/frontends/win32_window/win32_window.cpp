// The program's window on Windows, the X11 window's counterpart: one window titled as asked
// with a fixed client area, a double-buffered WGL context current on the window thread
// for the renderer, the key messages turned into the X11 layer's key events
// (win32_key_translation.cpp), the focus, the close request and the full-screen switch.
// Alt and F10 alone never put the window into menu mode: WM_SYSKEYDOWN never reaches
// DefWindowProc, and SC_KEYMENU and WM_SYSCHAR are swallowed (the runtime handles
// Alt+F4 itself, as under X).
// Limits: one window per process; the keyboard layout's characters come from
// ToUnicodeEx without Ctrl and Alt, so AltGr characters are not delivered.
// Without a GL pixel format the window still opens, and the pictures are drawn with GDI
// (StretchDIBits) instead.
// Input methods (Chinese, Japanese, Korean) are off for the window: the game takes the keys
// themselves, as on a plain layout.
// Depends on user32, gdi32, imm32 and opengl32.
#include <windows.h>
// after windows.h
#include <imm.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "runtime/frontends/win32_window/platform_win32.h"
#include "runtime/platform/event_codes.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_window.h"
#include "runtime/platform/win32/win32_text.h"
#include "runtime/renderers/gl/platform_gl.h"
#include "runtime/renderers/gl/window_services.h"

PFNGLBINDFRAMEBUFFEREXTPROC platform_gl_bind_framebuffer_ext = nullptr;
PFNGLDELETEFRAMEBUFFERSEXTPROC platform_gl_delete_framebuffers_ext = nullptr;
PFNGLBLENDFUNCSEPARATEEXTPROC platform_gl_blend_func_separate_ext = nullptr;

namespace {
constexpr DWORD window_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD full_screen_style = WS_POPUP;
const wchar_t window_class_name[] = L"spellbattle_window";

// Window thread only, except the handle (read by the dialogs' thread).
HWND window = nullptr;
std::atomic<uintptr_t> window_handle{0};
HDC window_dc = nullptr;
HGLRC gl_context = nullptr;
win32_window_callbacks handlers{};
bool window_gone = false;
bool full_screen = false;
POINT place_before_full_screen{0, 0};  // the window's outer top left corner
std::atomic<unsigned> paints{0};

// The event each held key reported at its press, by scan code and extended bit, so its
// release reports the same (Ctrl released before Pause would otherwise turn Break's
// release into Pause's).
win32_key_event pressed[512];

int modifier_bits(const win32_key_message& m) {
    return (m.shift ? 1 : 0) | (m.ctrl ? 2 : 0) | (m.alt ? 4 : 0);
}

// The layout's character for the key with Shift and Caps Lock as they are (in `state`,
// GetKeyboardState's bytes) and Ctrl and Alt taken away; flag 4 keeps a dead key's state
// untouched.
int layout_character(unsigned virtual_key, unsigned scan_code, const BYTE* keyboard_state) {
    BYTE state[256];
    memcpy(state, keyboard_state, sizeof state);
    state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0;
    state[VK_MENU] = state[VK_LMENU] = state[VK_RMENU] = 0;
    wchar_t text[4] = {};
    const int count = ToUnicodeEx(virtual_key, scan_code, state, text, 4, 4, GetKeyboardLayout(0));
    if (count != 1 || text[0] > 255) return 0;
    return text[0];
}

// The thread's keyboard state as of the message being handled, noted for the runtime's
// lock and modifier questions: one round trip (under wine) in place of one per key asked.
bool take_keyboard_state(BYTE state[256]) {
    if (!GetKeyboardState(state)) return false;
    platform_win32_note_keyboard_state(state);
    return true;
}

void dispatch(const win32_key_event& event, int modifiers, int direction) {
    platform_win32_set_dispatching_key(event.plain_character, modifiers);
    switch (event.kind) {
        case win32_key_character:
            if (handlers.character != nullptr)
                handlers.character(static_cast<unsigned char>(event.code), direction);
            break;
        case win32_key_special:
            if (handlers.special != nullptr) handlers.special(event.code, direction);
            break;
        case win32_key_reported:
            if (platform_window_event_hook != nullptr)
                platform_window_event_hook(window_event_key, event.code, direction);
            break;
        default:
            break;
    }
    platform_win32_set_dispatching_key(-1, -1);
}

// Brings the held modifiers in line with the system's state: one released outside the
// window (Alt held while the focus left) is released here too, except the key of the
// message being handled (`skipped_slot`), whose own release follows.
void release_modifiers_let_go(const BYTE state[256], unsigned skipped_slot) {
    for (unsigned slot = 0; slot < 512; slot++) {
        if (slot == skipped_slot || !win32_held_modifier_let_go(pressed[slot], state)) continue;
        const win32_key_event event = pressed[slot];
        pressed[slot] = {win32_key_nothing, 0, -1};
        dispatch(event, 0, -1);
    }
}

void on_key(WPARAM wparam, LPARAM lparam, bool down) {
    win32_key_message m{};
    const unsigned virtual_key = static_cast<unsigned>(wparam);
    m.virtual_key =
        win32_message_key(virtual_key, virtual_key == VK_PROCESSKEY ? ImmGetVirtualKey(window) : 0);
    m.scan_code = (static_cast<unsigned>(lparam) >> 16) & 0xFF;
    m.extended = ((static_cast<unsigned>(lparam) >> 24) & 1) != 0;
    BYTE state[256] = {};
    const bool have_state = take_keyboard_state(state);
    if (have_state) {
        m.shift = (state[VK_SHIFT] & 0x80) != 0;
        m.ctrl = (state[VK_CONTROL] & 0x80) != 0;
        m.alt = (state[VK_MENU] & 0x80) != 0;
        m.num_lock = (state[VK_NUMLOCK] & 1) != 0;
    }
    const unsigned slot = (m.scan_code | (m.extended ? 0x100u : 0u)) & 511u;
    if (have_state) release_modifiers_let_go(state, slot);
    if (down) {
        m.character = layout_character(m.virtual_key, m.scan_code, state);
        const win32_key_event event = win32_translate_key(m);
        pressed[slot] = event;
        dispatch(event, modifier_bits(m), +1);
        return;
    }
    win32_key_event event = pressed[slot];
    if (event.kind == win32_key_nothing) {
        // Pressed while another window had the focus: the release as the press would be.
        m.character = layout_character(m.virtual_key, m.scan_code, state);
        event = win32_translate_key(m);
    }
    pressed[slot] = {win32_key_nothing, 0, -1};
    dispatch(event, modifier_bits(m), -1);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            // The close box and the window manager's close: the runtime's orderly stop
            // ends the process; the window stays until then.
            if (platform_window_event_hook != nullptr) platform_window_event_hook(window_event_close, 0, 0);
            return 0;
        case WM_QUERYENDSESSION:
            // A log-off, shut-down or installer may end the session: the game never refuses.
            return TRUE;
        case WM_ENDSESSION:
            // The process is ended soon after this returns: the orderly stop (a recording's
            // end line, a record being written) runs first, and never returns here.
            if (wparam != FALSE && handlers.session_ending != nullptr) handlers.session_ending();
            return 0;
        case WM_DPICHANGED: {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            GetMonitorInfoW(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST), &monitor);
            const RECT& work = monitor.rcWork;
            if (handlers.dpi_changed != nullptr)
                handlers.dpi_changed(HIWORD(wparam), work.right - work.left, work.bottom - work.top);
            return 0;
        }
        case WM_DESTROY:
            window_gone = true;
            return 0;
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            on_key(wparam, lparam, true);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            on_key(wparam, lparam, false);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // What changed while another window had the keys (a lock toggled there).
            BYTE state[256];
            if (take_keyboard_state(state) && message == WM_SETFOCUS) release_modifiers_let_go(state, 512);
            if (platform_window_focus_hook != nullptr)
                platform_window_focus_hook(message == WM_SETFOCUS ? 1 : 0);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            paints.fetch_add(1);
            if (handlers.paint != nullptr) handlers.paint();
            return 0;
        }
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED && handlers.resized != nullptr)
                handlers.resized(LOWORD(lparam), HIWORD(lparam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The frame's size for the window's own DPI where the system has the call (Windows 10
// 1607 on), else the system DPI's.
RECT outer_rect(int width, int height, DWORD style) {
    RECT rect{0, 0, width, height};
    using adjust_for_dpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    using dpi_for_window = UINT(WINAPI*)(HWND);
    static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    static const auto adjust = reinterpret_cast<adjust_for_dpi>(
        reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
    static const auto window_dpi =
        reinterpret_cast<dpi_for_window>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    const UINT dpi = window != nullptr && window_dpi != nullptr ? window_dpi(window) : 0;
    if (adjust != nullptr && dpi != 0)
        adjust(&rect, style, FALSE, 0, dpi);
    else
        AdjustWindowRectEx(&rect, style, FALSE, 0);
    return rect;
}

// An extension's entry point, null when the GL lacks it (through void (*)(), the
// generic function type, as the entry points come untyped).
template <typename function>
void load_gl_function(function* into, const char* name) {
    *into = reinterpret_cast<function>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

bool create_gl_context() {
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cDepthBits = 24;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(window_dc, &wanted);
    if (format == 0 || !SetPixelFormat(window_dc, format, &wanted)) return false;
    gl_context = wglCreateContext(window_dc);
    if (gl_context == nullptr) return false;
    if (!wglMakeCurrent(window_dc, gl_context)) {
        wglDeleteContext(gl_context);
        gl_context = nullptr;
        return false;
    }
    load_gl_function(&platform_gl_bind_framebuffer_ext, "glBindFramebufferEXT");
    load_gl_function(&platform_gl_delete_framebuffers_ext, "glDeleteFramebuffersEXT");
    load_gl_function(&platform_gl_blend_func_separate_ext, "glBlendFuncSeparateEXT");
    return true;
}
}  // namespace

void platform_win32_screen_size(int* width, int* height) {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

int platform_win32_dpi() {
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

win32_window_drawing platform_win32_window_open(const char* title, int width, int height,
                                                const win32_window_callbacks& callbacks, bool gl_wanted) {
    handlers = callbacks;
    for (win32_key_event& event : pressed) event = {win32_key_nothing, 0, -1};
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The icon of the program's resources (its id 1), when it has one.
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    window_class.lpszClassName = window_class_name;
    if (RegisterClassExW(&window_class) == 0) return win32_window_failed;
    const RECT rect = outer_rect(width, height, window_style);
    const std::wstring wide_title = win32_wide(title);
    window =
        CreateWindowExW(0, window_class_name, wide_title.c_str(), window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return win32_window_failed;
    // No input context: an input method would take the letters (as VK_PROCESSKEY) and
    // compose text the game never reads.
    ImmAssociateContextEx(window, nullptr, 0);
    window_dc = GetDC(window);
    // Without a GL pixel format the game still plays: its pictures go through GDI.
    const win32_window_drawing drawing =
        gl_wanted && create_gl_context() ? win32_window_gl : win32_window_gdi;
    window_handle.store(reinterpret_cast<uintptr_t>(window));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    return drawing;
}

void platform_win32_draw_pixels(const uint32_t* pixels, int width, int height, int left, int top, int right,
                                int bottom) {
    RECT client;
    if (window_dc == nullptr || !GetClientRect(window, &client)) return;
    // The bars around the picture, then the picture: top-down 32-bit rows (B, G, R, X
    // bytes), each frame pixel a whole block.
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bars[] = {{0, 0, client.right, top},
                         {0, bottom + 1, client.right, client.bottom},
                         {0, top, left, bottom + 1},
                         {right + 1, top, client.right, bottom + 1}};
    for (const RECT& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(window_dc, &bar, black);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(window_dc, COLORONCOLOR);
    StretchDIBits(window_dc, left, top, right - left + 1, bottom - top + 1, 0, 0, width, height, pixels,
                  &info, DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
}

unsigned long platform_win32_window_id() {
    return static_cast<unsigned long>(window_handle.load());
}

bool platform_win32_pump_messages() {
    MSG message;
    // No TranslateMessage: the characters come from the key messages themselves.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) window_gone = true;
        DispatchMessageW(&message);
    }
    return !window_gone;
}

void platform_win32_swap_buffers() {
    if (gl_context != nullptr) SwapBuffers(window_dc);
}

void platform_win32_set_client_size(int width, int height) {
    if (window == nullptr) return;
    UINT move = SWP_NOMOVE;
    if (full_screen) {
        // Back where the window was before full screen, not at the monitor's corner.
        full_screen = false;
        move = 0;
        SetWindowLongPtrW(window, GWL_STYLE, window_style | WS_VISIBLE);
    }
    const RECT rect = outer_rect(width, height, window_style);
    SetWindowPos(window, nullptr, place_before_full_screen.x, place_before_full_screen.y,
                 rect.right - rect.left, rect.bottom - rect.top,
                 move | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void platform_win32_enter_full_screen() {
    if (window == nullptr || full_screen) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    RECT place;
    if (GetWindowRect(window, &place)) place_before_full_screen = {place.left, place.top};
    full_screen = true;
    SetWindowLongPtrW(window, GWL_STYLE, full_screen_style | WS_VISIBLE);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
}

// The renderer's picture services (window_services.h) as this window has them: no partial copy of the
// back buffer (every picture is swapped whole), no picture ever refused, and the
// system's requests for a redraw (WM_PAINT) counted as exposures.
bool window_can_copy_sub_buffer() {
    return false;
}
bool window_copy_sub_buffer(int, int, int, int) {
    return false;
}
unsigned window_refused_pictures() {
    return 0;
}
void window_picture_not_refused() {}
unsigned window_exposures() {
    return paints.load();
}
