// The Win32 key messages against the X11 layer: each physical key, as the system sends
// it (virtual key, scan code, extended bit, modifiers, Num Lock, the layout's
// character), must become the event freeglut gives for that key under X, and then the
// same keyboard-queue entry. Windows build only (runs under wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "runtime/display/event_hooks.h"
#include "runtime/display/keyboard_queue.h"
#include "runtime/frontends/win32_window/platform_win32.h"
#include "runtime/platform/event_codes.h"
#include "tests/unit/display/keyboard_fixture.h"

namespace {
enum held : int { none = 0, shift = 1, ctrl = 2, alt = 4 };

struct key_case {
    const char* name;
    unsigned virtual_key, scan_code;
    bool extended;
    int modifiers;  // held
    bool num_lock;
    int character;  // the layout's, without Ctrl and Alt
    // What freeglut delivers under X for the same key, and the plain character with Ctrl.
    win32_key_kind kind;
    int code;
    int plain;
    // The queue entry (ASCII, scan), or none ({0xFF, 0xFF}). freeglut gives the keypad's
    // characters as the main keys' ones, so under X they queue the main keys' scan codes.
    key_entry entry;
};

constexpr key_entry no_entry{0xFF, 0xFF};
constexpr win32_key_kind chr = win32_key_character, spc = win32_key_special, rep = win32_key_reported,
                         nil = win32_key_nothing;

// clang-format off
const key_case cases[] = {
    // name                 vk           scan  ext    held         num    char  kind code plain entry
    {"a",                   'A',         0x1E, false, none,        false, 'a',  chr, 'a',  -1,  {'a', 0x1E}},
    {"Shift+a",             'A',         0x1E, false, shift,       false, 'A',  chr, 'A',  -1,  {'A', 0x1E}},
    {"Ctrl+a",              'A',         0x1E, false, ctrl,        false, 'a',  chr, 1,    'a', {0x01, 0x1E}},
    {"Alt+a",               'A',         0x1E, false, alt,         false, 'a',  chr, 'a',  -1,  {0x00, 0x1E}},
    {"Ctrl+Shift+z",        'Z',         0x2C, false, ctrl | shift, false, 'Z', chr, 26,   'Z', {0x1A, 0x2C}},
    {"Ctrl+2",              '2',         0x03, false, ctrl,        false, '2',  chr, 0,    '2', {0x00, 0x03}},
    {"Ctrl+6",              '6',         0x07, false, ctrl,        false, '6',  chr, 30,   '6', {0x1E, 0x07}},
    // Ctrl+3 and Ctrl+7, the ends of Xlib's 27-31: codes the key table gives no entry for
    // (its Ctrl column of 3 and 7 is empty, as typed on X)
    {"Ctrl+3",              '3',         0x04, false, ctrl,        false, '3',  chr, 27,   '3', no_entry},
    {"Ctrl+7",              '7',         0x08, false, ctrl,        false, '7',  chr, 31,   '7', no_entry},
    {"Ctrl+8",              '8',         0x09, false, ctrl,        false, '8',  chr, 127,  '8', no_entry},
    {"Ctrl+Enter",          VK_RETURN,   0x1C, false, ctrl,        false, '\r', chr, 13,   13,  {0x0A, 0x1C}},
    {"Enter",               VK_RETURN,   0x1C, false, none,        false, '\r', chr, 13,   -1,  {0x0D, 0x1C}},
    {"keypad Enter",        VK_RETURN,   0x1C, true,  none,        false, '\r', chr, 13,   -1,  {0x0D, 0x1C}},
    {"Backspace",           VK_BACK,     0x0E, false, none,        false, 8,    chr, 8,    -1,  {0x08, 0x0E}},
    {"Shift+Tab",           VK_TAB,      0x0F, false, shift,       false, 9,    chr, 9,    -1,  {0x00, 0x0F}},
    {"Esc",                 VK_ESCAPE,   0x01, false, none,        false, 27,   chr, 27,   -1,  {0x1B, 0x01}},
    {"F1",                  VK_F1,       0x3B, false, none,        false, 0,    spc, 1,    -1,  {0x00, 0x3B}},
    {"Shift+F1",            VK_F1,       0x3B, false, shift,       false, 0,    spc, 1,    -1,  {0x00, 0x54}},
    {"Alt+F10",             VK_F10,      0x44, false, alt,         false, 0,    spc, 10,   -1,  {0x00, 0x71}},
    {"F12",                 VK_F12,      0x58, false, none,        false, 0,    spc, 12,   -1,  {0x00, 0x86}},
    {"grey Up",             VK_UP,       0x48, true,  none,        false, 0,    spc, 101,  -1,  {0x00, 0x48}},
    {"keypad Up",           VK_UP,       0x48, false, none,        false, 0,    spc, 101,  -1,  {0x00, 0x48}},
    {"grey Left",           VK_LEFT,     0x4B, true,  none,        false, 0,    spc, 100,  -1,  {0x00, 0x4B}},
    {"keypad Home",         VK_HOME,     0x47, false, none,        false, 0,    spc, 106,  -1,  {0x00, 0x47}},
    {"grey Page Down",      VK_NEXT,     0x51, true,  none,        false, 0,    spc, 105,  -1,  {0x00, 0x51}},
    {"grey Insert",         VK_INSERT,   0x52, true,  none,        false, 0,    spc, 108,  -1,  {0x00, 0x52}},
    {"grey Delete",         VK_DELETE,   0x53, true,  none,        false, 127,  chr, 127,  -1,  {0x00, 0x53}},
    {"keypad Delete",       VK_DELETE,   0x53, false, none,        false, 0,    spc, 111,  -1,  no_entry},
    {"keypad 5 no Num Lock", VK_CLEAR,   0x4C, false, none,        false, 0,    spc, 110,  -1,  no_entry},
    {"keypad 8 Num Lock",   VK_NUMPAD8,  0x48, false, none,        true,  '8',  chr, '8',  -1,  {'8', 0x09}},
    {"keypad 0 Num Lock",   VK_NUMPAD0,  0x52, false, none,        true,  '0',  chr, '0',  -1,  {'0', 0x0B}},
    {"keypad . Num Lock",   VK_DECIMAL,  0x53, false, none,        true,  '.',  chr, '.',  -1,  {'.', 0x34}},
    {"keypad *",            VK_MULTIPLY, 0x37, false, none,        false, '*',  chr, '*',  -1,  {'*', 0x09}},
    {"keypad /",            VK_DIVIDE,   0x35, true,  none,        false, '/',  chr, '/',  -1,  {'/', 0x35}},
    {"Shift+keypad 4 Num Lock", VK_LEFT, 0x4B, false, shift,       true,  0,    spc, 100,  -1,  {0x00, 0x4B}},
    {"left Shift",          VK_SHIFT,    0x2A, false, none,        false, 0,    spc, 112,  -1,  no_entry},
    {"right Shift",         VK_SHIFT,    0x36, false, none,        false, 0,    spc, 113,  -1,  no_entry},
    {"right Ctrl",          VK_CONTROL,  0x1D, true,  none,        false, 0,    spc, 115,  -1,  no_entry},
    {"left Alt",            VK_MENU,     0x38, false, none,        false, 0,    spc, 116,  -1,  no_entry},
    {"Num Lock",            VK_NUMLOCK,  0x45, true,  none,        false, 0,    spc, 109,  -1,  no_entry},
    {"Caps Lock",           VK_CAPITAL,  0x3A, false, none,        false, 0,    nil, 0,    -1,  no_entry},
    // Other layouts: a character the game has no key for gives the US layout's of the
    // key's place; Latin layouts keep their own characters.
    {"Russian Q key",       'Q',         0x10, false, none,        false, 0x439, chr, 'q', -1,  {'q', 0x10}},
    {"Russian Shift+Q key", 'Q',         0x10, false, shift,       false, 0x419, chr, 'Q', -1,  {'Q', 0x10}},
    {"Russian Ctrl+Q key",  'Q',         0x10, false, ctrl,        false, 0x439, chr, 17,  'q', {0x11, 0x10}},
    {"Russian 1 key",       '1',         0x02, false, none,        false, '1',  chr, '1',  -1,  {'1', 0x02}},
    {"Greek A key",         'A',         0x1E, false, none,        false, 0x3B1, chr, 'a', -1,  {'a', 0x1E}},
    {"Hebrew E key",        'E',         0x12, false, none,        false, 0x5E7, chr, 'e', -1,  {'e', 0x12}},
    {"Arabic X key",        'X',         0x2D, false, none,        false, 0x621, chr, 'x', -1,  {'x', 0x2D}},
    {"Russian . key",       VK_OEM_2,    0x35, false, none,        false, '.',  chr, '.',  -1,  {'.', 0x34}},
    {"French A key (q)",    'Q',         0x1E, false, none,        false, 'q',  chr, 'q',  -1,  {'q', 0x10}},
    {"German Z key (y)",    'Y',         0x2C, false, none,        false, 'y',  chr, 'y',  -1,  {'y', 0x15}},
    {"Pause",               VK_PAUSE,    0x45, false, none,        false, 0,    rep, key_code_pause, -1, no_entry},
    {"Ctrl+Break (wine)",   VK_CANCEL,   0x45, false, ctrl,        false, 0,    rep, key_code_break, -1, no_entry},
    {"Ctrl+Break (Windows)", VK_CANCEL,  0x46, true,  ctrl,        false, 0,    rep, key_code_break, -1, no_entry},
};
// clang-format on

win32_key_message message_of(const key_case& c) {
    return {c.virtual_key,
            c.scan_code,
            c.extended,
            (c.modifiers & shift) != 0,
            (c.modifiers & ctrl) != 0,
            (c.modifiers & alt) != 0,
            c.num_lock,
            c.character};
}

// As the window does: modifiers held first (freeglut's special codes), then the key.
void press_as_window(const key_case& c, const win32_key_event& event) {
    if (c.modifiers & shift) on_special_down(112, 0, 0);
    if (c.modifiers & ctrl) on_special_down(114, 0, 0);
    if (c.modifiers & alt) on_special_down(116, 0, 0);
    platform_win32_set_dispatching_key(event.plain_character, c.modifiers);
    if (event.kind == win32_key_character) on_key_down(static_cast<unsigned char>(event.code), 0, 0);
    if (event.kind == win32_key_special) on_special_down(event.code, 0, 0);
    platform_win32_set_dispatching_key(-1, -1);
}

class keyboard_win32_test : public keyboard_test {};

TEST_F(keyboard_win32_test, every_key_gives_the_x11_event_and_queue_entry) {
    platform_win32_install_keys();
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        const win32_key_event event = win32_translate_key(message_of(c));
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.code, c.code);
        EXPECT_EQ(event.plain_character, c.plain);
        if (c.kind == win32_key_reported) continue;
        fake_key_states[pk_num_lock] = c.num_lock ? 1 : 0;
        keyboard_startup();
        press_as_window(c, event);
        const std::vector<key_entry> entries = queued_entries();
        if (c.entry == no_entry) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0], c.entry);
        }
    }
}

// Pause holds the program until the next key, which is not queued; Ctrl+Break asks for
// the orderly stop, whichever scan code the system sends.
TEST_F(keyboard_win32_test, pause_and_break_reach_the_runtime) {
    const win32_key_event pause = win32_translate_key({VK_PAUSE, 0x45, false, false, false, false, false, 0});
    window_event_report(window_event_key, pause.code, +1);
    EXPECT_EQ(pause_active.load() & 1, 1);
    window_event_report(window_event_key, pause.code, -1);
    on_key_down('a', 0, 0);
    EXPECT_EQ(pause_active.load() & 1, 0);
    EXPECT_TRUE(queued_entries().empty());

    for (unsigned scan : {0x45u, 0x46u}) {
        program_stopping.store(0);
        const win32_key_event brk =
            win32_translate_key({VK_CANCEL, scan, scan == 0x46, false, true, false, false, 0});
        window_event_report(window_event_key, brk.code, +1);
        window_event_report(window_event_key, brk.code, -1);
        EXPECT_EQ(program_stopping.load(), 1) << scan;
    }
}

// A modifier held at the focus's loss and released in another window: the next key
// message's (or the focus return's) keyboard state says it is up, and the window
// releases it; one still down, and any other key, are left alone.
TEST_F(keyboard_win32_test, modifiers_released_elsewhere_are_let_go) {
    struct row {
        const char* name;
        win32_key_event held;
        int down_virtual_key;  // the one key down in the state, 0 for none
        bool let_go;
    };
    // clang-format off
    const row rows[] = {
        {"left Alt, all up",          {spc, 116, -1}, 0,           true},
        {"left Alt, still down",      {spc, 116, -1}, VK_LMENU,    false},
        {"left Alt, right Alt down",  {spc, 116, -1}, VK_RMENU,    true},
        {"right Alt, still down",     {spc, 117, -1}, VK_RMENU,    false},
        {"right Alt, all up",         {spc, 117, -1}, 0,           true},
        {"left Shift, all up",        {spc, 112, -1}, 0,           true},
        {"left Shift, still down",    {spc, 112, -1}, VK_LSHIFT,   false},
        {"right Shift, still down",   {spc, 113, -1}, VK_RSHIFT,   false},
        {"left Ctrl, all up",         {spc, 114, -1}, 0,           true},
        {"left Ctrl, still down",     {spc, 114, -1}, VK_LCONTROL, false},
        {"right Ctrl, still down",    {spc, 115, -1}, VK_RCONTROL, false},
        {"F1 is no modifier",         {spc, 1, -1},   0,           false},
        {"a is no modifier",          {chr, 'a', -1}, 0,           false},
        {"nothing held",              {nil, 0, -1},   0,           false},
    };
    // clang-format on
    for (const row& r : rows) {
        unsigned char state[256] = {};
        if (r.down_virtual_key != 0) state[r.down_virtual_key] = 0x80;
        EXPECT_EQ(win32_held_modifier_let_go(r.held, state), r.let_go) << r.name;
    }
}

// A key an input method took (VK_PROCESSKEY) is the key it was handed; every other key
// message keeps its own key.
TEST(window_win32, keys_an_input_method_took_are_their_own_keys) {
    struct row {
        unsigned virtual_key, input_method_key, expected;
    };
    const row rows[] = {
        {VK_PROCESSKEY, 'A', 'A'},
        {VK_PROCESSKEY, VK_SPACE, VK_SPACE},
        {VK_PROCESSKEY, VK_RETURN, VK_RETURN},
        {VK_PROCESSKEY, 0, VK_PROCESSKEY},              // the input method cannot say
        {VK_PROCESSKEY, VK_PROCESSKEY, VK_PROCESSKEY},  // nor here
        {'A', 'B', 'A'},                                // not taken: the message's own
        {VK_F1, 0, VK_F1},
    };
    for (const row& r : rows)
        EXPECT_EQ(win32_message_key(r.virtual_key, r.input_method_key), r.expected)
            << r.virtual_key << " " << r.input_method_key;
}

// A monitor of another DPI (WM_DPICHANGED): the window again a whole multiple of the frame,
// at --scale when given, no larger than the monitor's work area.
TEST(window_win32, size_for_a_monitor_of_another_dpi) {
    struct row {
        int asked_scale, dpi, monitor_width, monitor_height;
        int scale, width, height;
    };
    const row rows[] = {
        {0, 96, 1920, 1040, 1, 640, 400},    // 100%
        {0, 144, 1920, 1040, 1, 640, 400},   // 150%: no half pixels, the next whole scale down
        {0, 192, 3840, 2080, 2, 1280, 800},  // 200%
        {0, 192, 1280, 760, 1, 640, 400},    // 200% on a small work area: what fits
        {3, 96, 3840, 2080, 3, 1920, 1200},  // --scale holds on any monitor
        {0, 288, 0, 0, 2, 1280, 800},        // an unknown work area: no limit
    };
    for (const row& r : rows) {
        const win32_dpi_window got =
            win32_window_for_dpi(r.asked_scale, r.dpi, 640, 400, r.monitor_width, r.monitor_height);
        EXPECT_EQ(got.scale, r.scale) << r.dpi << " " << r.monitor_width;
        EXPECT_EQ(got.client_width, r.width) << r.dpi << " " << r.monitor_width;
        EXPECT_EQ(got.client_height, r.height) << r.dpi << " " << r.monitor_width;
    }
}
}  // namespace
