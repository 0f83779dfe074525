// The Win32 key messages as the X11 window layer's key events: for each physical key
// the same character or special code the X11 window gives, so that the runtime's
// key table sees the same keys on both systems; a character the game has no key for is
// the US layout's of the key's place. Pure: no system calls, the layout's character comes
// in with the message.
// Depends on the virtual-key codes of windows.h only.
#include <windows.h>

#include "runtime/display/window_scale.h"
#include "runtime/frontends/win32_window/platform_win32.h"
#include "runtime/platform/event_codes.h"
#include "runtime/platform/us_layout.h"

namespace {
// The special key codes the window key events carry (keyboard.cpp's on_special_*).
enum window_special_key : int {
    special_f1 = 1,
    special_left = 100,
    special_up = 101,
    special_right = 102,
    special_down = 103,
    special_page_up = 104,
    special_page_down = 105,
    special_home = 106,
    special_end = 107,
    special_insert = 108,
    special_num_lock = 109,
    special_begin = 110,
    special_delete = 111,
    special_left_shift = 112,
    special_right_shift = 113,
    special_left_ctrl = 114,
    special_right_ctrl = 115,
    special_left_alt = 116,
    special_right_alt = 117,
};

// The right Shift's scan code (the left one's is 0x2A).
constexpr unsigned scan_right_shift = 0x36;

constexpr win32_key_event nothing{win32_key_nothing, 0, -1};

win32_key_event special(int code) {
    return {win32_key_special, code, -1};
}

win32_key_event character(int code) {
    return {win32_key_character, code, -1};
}

// The grey navigation keys and, without Num Lock (or with Shift), the keypad's: X
// names both the same (KP_Left is Left to the X11 window).
int navigation_special(unsigned virtual_key) {
    switch (virtual_key) {
        case VK_LEFT:
            return special_left;
        case VK_UP:
            return special_up;
        case VK_RIGHT:
            return special_right;
        case VK_DOWN:
            return special_down;
        case VK_PRIOR:
            return special_page_up;
        case VK_NEXT:
            return special_page_down;
        case VK_HOME:
            return special_home;
        case VK_END:
            return special_end;
        case VK_INSERT:
            return special_insert;
        default:
            return 0;
    }
}

// The character the X11 window delivers for a character key: the layout's character,
// with Ctrl its control code where there is one (Xlib's rule: @ to _ and the letters
// give 0-31, Space gives 0, 2 gives 0, 3-7 give 27-31, 8 gives 127).
int with_ctrl(int c) {
    if (c >= '@' && c <= '_') return c & 0x1F;
    if (c >= 'a' && c <= 'z') return c & 0x1F;
    if (c == ' ' || c == '2') return 0;
    if (c >= '3' && c <= '7') return c - '3' + 27;
    if (c == '8') return 127;
    if (c == '/') return 31;
    return c;
}
}  // namespace

win32_key_event win32_translate_key(const win32_key_message& m) {
    const unsigned vk = m.virtual_key;
    // Pause, and Ctrl+Pause, which the system sends as VK_CANCEL (scan 0x45 under wine,
    // 0x46 extended on Windows): the runtime's own codes, as the X11 layer reports them.
    if (vk == VK_PAUSE) return {win32_key_reported, m.ctrl ? key_code_break : key_code_pause, -1};
    if (vk == VK_CANCEL) return {win32_key_reported, key_code_break, -1};
    if (vk >= VK_F1 && vk <= VK_F12) return special(special_f1 + static_cast<int>(vk - VK_F1));
    if (const int nav = navigation_special(vk); nav != 0) return special(nav);
    switch (vk) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
            return special(vk == VK_RSHIFT || (vk == VK_SHIFT && m.scan_code == scan_right_shift)
                               ? special_right_shift
                               : special_left_shift);
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
            return special(vk == VK_RCONTROL || (vk == VK_CONTROL && m.extended) ? special_right_ctrl
                                                                                 : special_left_ctrl);
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
            return special(vk == VK_RMENU || (vk == VK_MENU && m.extended) ? special_right_alt
                                                                           : special_left_alt);
        case VK_NUMLOCK:
            return special(special_num_lock);
        case VK_CLEAR:
            // The keypad's middle without Num Lock: KP_Begin.
            return special(special_begin);
        case VK_DELETE:
            // The grey Delete gives DEL under X; the keypad's (KP_Delete) has no character.
            return m.extended ? character(127) : special(special_delete);
        case VK_CAPITAL:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
            return nothing;
        case VK_RETURN:
            // Enter and the keypad's Enter alike (X gives Ctrl+Return as 13, like Ctrl+M).
            return {win32_key_character, 13, m.ctrl ? 13 : -1};
        case VK_BACK:
            return {win32_key_character, 8, m.ctrl ? 8 : -1};
        case VK_TAB:
            return {win32_key_character, 9, m.ctrl ? 9 : -1};
        case VK_ESCAPE:
            return {win32_key_character, 27, m.ctrl ? 27 : -1};
        default:
            break;
    }
    // The keypad with Num Lock: its digits and point, whatever the layout's.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        const int c = '0' + static_cast<int>(vk - VK_NUMPAD0);
        return {win32_key_character, c, m.ctrl ? c : -1};
    }
    if (vk == VK_DECIMAL) return {win32_key_character, '.', m.ctrl ? '.' : -1};
    int c = m.character;
    if (vk == VK_MULTIPLY) c = '*';
    if (vk == VK_ADD) c = '+';
    if (vk == VK_SUBTRACT) c = '-';
    if (vk == VK_DIVIDE) c = '/';
    // A character the game has no key for (a Cyrillic, Greek, Hebrew or Arabic letter): the
    // US layout's character of the key's place, so such layouts play without switching.
    if (c > 255 && !m.extended) c = us_layout_character(m.scan_code, m.shift);
    if (c <= 0 || c > 255) return nothing;
    if (!m.ctrl) return character(c);
    return {win32_key_character, with_ctrl(c), c};
}

unsigned win32_message_key(unsigned virtual_key, unsigned input_method_key) {
    if (virtual_key != VK_PROCESSKEY || input_method_key == 0 || input_method_key == VK_PROCESSKEY)
        return virtual_key;
    return input_method_key;
}

bool win32_held_modifier_let_go(const win32_key_event& held, const unsigned char state[256]) {
    if (held.kind != win32_key_special) return false;
    unsigned virtual_key = 0;
    switch (held.code) {
        case special_left_shift:
            virtual_key = VK_LSHIFT;
            break;
        case special_right_shift:
            virtual_key = VK_RSHIFT;
            break;
        case special_left_ctrl:
            virtual_key = VK_LCONTROL;
            break;
        case special_right_ctrl:
            virtual_key = VK_RCONTROL;
            break;
        case special_left_alt:
            virtual_key = VK_LMENU;
            break;
        case special_right_alt:
            virtual_key = VK_RMENU;
            break;
        default:
            return false;
    }
    return (state[virtual_key] & 0x80) == 0;
}

win32_dpi_window win32_window_for_dpi(int asked_scale, int dpi, int frame_width, int frame_height,
                                      int monitor_width, int monitor_height) {
    const int32_t wanted = asked_scale != 0 ? asked_scale : window_scale_for_dpi(dpi);
    const int32_t scale =
        window_scale_fitting(wanted, frame_width, frame_height, monitor_width, monitor_height);
    return {scale, frame_width * scale, frame_height * scale};
}
