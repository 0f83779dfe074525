// The modal message box as a real MessageBoxW, with the runtime's styles passed as they
// are (they are Win32's own: 0x1000 system modal, 4 Yes/No). The box runs its own message
// loop on the calling thread, so the game thread can wait in it while the window thread
// goes on. Open boxes are remembered by thread, so the program's end can end them: a
// box is ended by pressing one of its own buttons from outside, and its caller is told
// "not shown" (0), not that answer.
#include <windows.h>

#include <atomic>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/platform/win32/win32_text.h"
#include "runtime/platform/win32/win32_wake.h"

namespace {
std::atomic<unsigned long> owner_window{0};

// More than one box can be open (an error dialog on the game thread, an alert on
// another thread); four threads, so eight places are plenty.
constexpr int open_box_places = 8;
struct open_box {
    std::atomic<DWORD> thread{0};  // 0: the place is free
    std::atomic<bool> ended{false};
    std::atomic<bool> yes_no{false};
};
open_box open_boxes[open_box_places];
std::atomic<bool> boxes_refused{false};

int remember_box(bool yes_no) {
    const DWORD self = GetCurrentThreadId();
    for (int i = 0; i < open_box_places; ++i) {
        DWORD none = 0;
        if (open_boxes[i].thread.compare_exchange_strong(none, self)) {
            open_boxes[i].yes_no.store(yes_no);
            open_boxes[i].ended.store(false);
            return i;
        }
    }
    return -1;
}

// The box of `thread` is a dialog window ("#32770") of that thread.
BOOL CALLBACK press_button_of_box(HWND window, LPARAM button) {
    wchar_t name[16];
    if (GetClassNameW(window, name, 16) > 0 && std::wstring(name) == L"#32770")
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED), 0);
    return TRUE;
}
}  // namespace

void platform_set_owner_window(unsigned long window_id) {
    owner_window.store(window_id);
    const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(window_id));
    platform_win32_note_window_thread(owner != nullptr ? GetWindowThreadProcessId(owner, nullptr) : 0);
}

void (*platform_end_own_dialogs)() = nullptr;

void platform_end_dialogs(bool for_good) {
    if (platform_end_own_dialogs != nullptr) platform_end_own_dialogs();
    if (for_good) boxes_refused.store(true);
    for (open_box& place : open_boxes) {
        const DWORD thread = place.thread.load();
        if (thread == 0) continue;
        place.ended.store(true);
        // A box that is not up yet is found by the next call: the stop sequence repeats it.
        EnumThreadWindows(thread, press_button_of_box, place.yes_no.load() ? IDNO : IDOK);
    }
}

int platform_default_message_box(const char* text, const char* caption, unsigned style) {
    if (boxes_refused.load()) return 0;
    const std::wstring body = win32_wide(text);
    const std::wstring title = win32_wide(caption);
    const bool yes_no = (style & 0xF) == MB_YESNO;
    const int place = remember_box(yes_no);
    // The program's end may have come meanwhile: its search for boxes has been made.
    if (boxes_refused.load()) {
        if (place >= 0) open_boxes[place].thread.store(0);
        return 0;
    }
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(owner_window.load()));
    int answer = MessageBoxW(owner, body.c_str(), title.c_str(), style);
    bool ended = false;
    if (place >= 0) {
        ended = open_boxes[place].ended.load();
        open_boxes[place].thread.store(0);
    }
    if (ended || boxes_refused.load()) return 0;
    switch (answer) {
        case IDOK:
            return mb_ok_result;
        case IDYES:
            return mb_yes_result;
        case IDNO:
            return mb_no_result;
        case IDCANCEL:
            return yes_no ? 0 : mb_ok_result;  // an OK box closed with Escape is acknowledged
        default:
            return 0;
    }
}
