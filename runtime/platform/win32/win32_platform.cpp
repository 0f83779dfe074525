// Win32 services for the runtime: threads, sleeping, the clocks, the wake-ups, the lock,
// the program's path, the current folder and the process exit (see platform.h).
// Paths are UTF-8 in the runtime and go through the wide-character calls, so a folder
// with spaces or letters outside the ANSI code page works.
#include <windows.h>
// after windows.h
#include <process.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/platform/win32/win32_console.h"
#include "runtime/platform/win32/win32_text.h"
#include "runtime/platform/win32/win32_wake.h"

namespace {
LARGE_INTEGER counter_at(bool frequency) {
    LARGE_INTEGER value{};
    if (frequency)
        QueryPerformanceFrequency(&value);
    else
        QueryPerformanceCounter(&value);
    return value;
}
// Taken during static initialisation, so the clock counts from (about) process start.
const LARGE_INTEGER counter_frequency = counter_at(true);
const LARGE_INTEGER process_start = counter_at(false);

BOOL WINAPI on_console_control(DWORD event);

// The program is a window program, which the system starts without a console. Started
// from one, its standard output and error go to that console (--help, --version, the
// start-up errors); output already sent to a file or a pipe stays there. Done during
// static initialisation, before anything prints.
bool attach_parent_console() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE && GetFileType(output) != FILE_TYPE_UNKNOWN)
        return false;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // The console goes on with other commands, whose Ctrl+C and Ctrl+Break reach every
    // program attached to it: handled from here on, never the system's ending.
    SetConsoleCtrlHandler(on_console_control, TRUE);
    FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stdout);
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    return true;
}
const bool console_attached = attach_parent_console();

// Written once at start-up before the other threads exist; read-only afterwards. An X
// display name means nothing here; it is kept for the command line's sake.
char* display_name = nullptr;

void end_dialogs_at_exit() {
    platform_end_dialogs(true);
}
}  // namespace

std::wstring win32_wide(const char* text) {
    if (text == nullptr || text[0] == 0) return std::wstring();
    const int bytes = static_cast<int>(strlen(text));
    UINT code_page = CP_UTF8;
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, bytes, nullptr, 0);
    if (n <= 0) {
        code_page = CP_ACP;
        n = MultiByteToWideChar(code_page, 0, text, bytes, nullptr, 0);
        if (n <= 0) return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text, bytes, wide.data(),
                        n);
    return wide;
}

std::string win32_utf8(const wchar_t* text, size_t length) {
    if (text == nullptr || length == 0) return std::string();
    const int units = static_cast<int>(length);
    int n = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, units, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

bool win32_copy_out(const std::string& text, char* buffer, size_t size) {
    if (size == 0) return false;
    if (text.size() >= size) {
        buffer[0] = 0;
        return false;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// winmm is loaded here rather than imported: it brings ole32, combase, rpcrt4 and msacm32
// into the process, which would all be loaded before the window could open.
void platform_fine_waits() {
    static std::atomic<bool> asked{false};
    if (asked.exchange(true)) return;
    const HMODULE winmm = LoadLibraryW(L"winmm.dll");
    if (winmm == nullptr) return;
    using begin_period = UINT(WINAPI*)(UINT);
    const auto begin =
        reinterpret_cast<begin_period>(reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
    // Sleeps and timed waits to the millisecond, not in the default steps of 15.6 ms.
    if (begin != nullptr) begin(1);
}

void platform_process_startup() {
    // A drive without its medium gives an error to the caller, not a system box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    static bool registered = false;
    if (!registered) registered = atexit(end_dialogs_at_exit) == 0;
}

void platform_utf8_arguments(int* argc, char*** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;
    // Kept for the process's life: the options point into these strings. Short of memory,
    // the ANSI arguments stay.
    char** arguments =
        count > 0 ? static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof(char*))) : nullptr;
    bool whole = arguments != nullptr;
    for (int i = 0; whole && i < count; i++) {
        arguments[i] = _strdup(win32_utf8(wide[i], wcslen(wide[i])).c_str());
        whole = arguments[i] != nullptr;
    }
    LocalFree(wide);
    if (!whole) return;
    *argc = count;
    *argv = arguments;
}

void platform_set_display_name(const char* name) {
    free(display_name);
    display_name = name != nullptr ? _strdup(name) : nullptr;
}

const char* platform_display_name() {
    return display_name;
}

uint64_t platform_default_clock_ms() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart - process_start.QuadPart;
    if (ticks <= 0 || counter_frequency.QuadPart <= 0) return 0;
    // Whole seconds and the rest apart, so the product cannot overflow.
    const int64_t frequency = counter_frequency.QuadPart;
    return static_cast<uint64_t>(ticks / frequency * 1000 + ticks % frequency * 1000 / frequency);
}

int64_t platform_default_ms_of_day() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return (static_cast<int64_t>(local.wHour) * 3600 + local.wMinute * 60 + local.wSecond) * 1000 +
           local.wMilliseconds;
}

[[noreturn]] void platform_default_process_exit(int code) {
    // As _exit on POSIX: no clean-up of other threads' state; open boxes go with the
    // process, buffered output is written first.
    platform_end_dialogs(true);
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // not reached
}

platform_table platform = {
    platform_default_clock_ms,
    platform_default_ms_of_day,
    platform_default_message_box,
    platform_default_process_exit,
    platform_default_start_thread,
    std::calloc,
    std::realloc,
};

bool platform_default_start_thread(platform_thread_entry entry) {
    // _beginthreadex rather than CreateThread: the thread uses the C runtime.
    uintptr_t handle = _beginthreadex(
        nullptr, 0,
        [](void* arg) -> unsigned {
            reinterpret_cast<platform_thread_entry>(arg)();
            return 0;
        },
        reinterpret_cast<void*>(entry), 0, nullptr);
    if (handle == 0) return false;
    CloseHandle(reinterpret_cast<HANDLE>(handle));  // detached
    return true;
}

namespace {
std::atomic<DWORD> window_thread{0};

// A box owned by the window but shown on another thread sends the window's thread its
// messages as it opens and closes (the owner disabled and enabled again, the activation),
// and waits for each to be answered. A sleep of that thread (its waits while it ends the
// program, or while another thread does) answers them as they come; posted messages stay
// queued.
void sleep_serving_sent_messages(uint32_t ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        const ULONGLONG now = GetTickCount64();
        if (now >= end) break;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_SENDMESSAGE, 0);
    }
    if (ms == 0) SwitchToThread();
}
}  // namespace

void platform_win32_note_window_thread(unsigned long thread_id) {
    window_thread.store(static_cast<DWORD>(thread_id));
}

void platform_sleep_ms(uint32_t ms) {
    if (window_thread.load() != 0 && window_thread.load() == GetCurrentThreadId()) {
        sleep_serving_sent_messages(ms);
        return;
    }
    if (ms == 0) {
        SwitchToThread();
        return;
    }
    Sleep(ms);
}

void platform_yield() {
    SwitchToThread();
}

// A wake-up keeps a signal given before the wait, several signals wake once, and the wait
// that takes it clears it. The frame thread sleeps on an SRW lock and condition variable
// (under wine a futex; an event costs a round trip through the wine server each way).
// The window thread must sleep on its message queue and the wake-up together
// (MsgWaitForMultipleObjectsEx), which takes a handle: from its first such wait on, the
// signals go to the event instead. There are no file descriptors to watch on Windows, so
// platform_wake_wait ignores `fd`.
struct platform_wake {
    SRWLOCK lock;
    CONDITION_VARIABLE signalled_cv;
    bool signalled;           // guarded by lock
    bool waits_for_messages;  // guarded by lock; set once, by the window thread
    HANDLE event;             // auto-reset
};

platform_wake* platform_wake_create() {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) return nullptr;
    platform_wake* wake = new (std::nothrow) platform_wake{};
    if (wake == nullptr) {
        CloseHandle(event);
        return nullptr;
    }
    InitializeSRWLock(&wake->lock);
    InitializeConditionVariable(&wake->signalled_cv);
    wake->event = event;
    return wake;
}

void platform_wake_signal(platform_wake* wake) {
    if (wake == nullptr) return;
    AcquireSRWLockExclusive(&wake->lock);
    const bool to_event = wake->waits_for_messages;
    if (!to_event) wake->signalled = true;
    ReleaseSRWLockExclusive(&wake->lock);
    if (to_event)
        SetEvent(wake->event);
    else
        WakeConditionVariable(&wake->signalled_cv);
}

void platform_win32_wait_for_messages(platform_wake* wake) {
    if (wake != nullptr) {
        AcquireSRWLockExclusive(&wake->lock);
        const bool first = !wake->waits_for_messages;
        const bool pending = wake->signalled;
        wake->waits_for_messages = true;
        wake->signalled = false;
        ReleaseSRWLockExclusive(&wake->lock);
        // A signal kept from before the first such wait: look at the work again first.
        if (first && pending) return;
    }
    // MWMO_INPUTAVAILABLE: messages already seen by an earlier peek but not taken still
    // wake it, so none is left lying until the next frame.
    HANDLE handles[1] = {wake != nullptr ? wake->event : nullptr};
    const DWORD count = wake != nullptr ? 1 : 0;
    MsgWaitForMultipleObjectsEx(count, count != 0 ? handles : nullptr, INFINITE, QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

namespace {
std::atomic<int> stop_signal_seen{0};
std::atomic<platform_wake*> stop_signal_wake{nullptr};
std::atomic<int> interrupts_use{console_interrupts_dropped};

// The console's close box, a logoff and a shutdown are Windows' SIGHUP and SIGTERM. The
// handler runs on a thread of its own: it notes the stop and wakes the sleeper, which asks
// for the orderly stop.
BOOL WINAPI on_console_control(DWORD event) {
    const win32_console_action action =
        win32_console_event_action(event, static_cast<win32_console_interrupts>(interrupts_use.load()));
    if (action == console_event_passed_on) return FALSE;
    if (action == console_event_dropped) return TRUE;
    stop_signal_seen.store(1);
    platform_wake_signal(stop_signal_wake.load());
    return TRUE;
}
}  // namespace

win32_console_action win32_console_event_action(unsigned long event, win32_console_interrupts interrupts) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        return console_event_stops;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return console_event_passed_on;
    switch (interrupts) {
        case console_interrupts_dropped:
            return console_event_dropped;
        case console_interrupts_stop:
            return console_event_stops;
        default:
            return console_event_passed_on;
    }
}

bool win32_start_up_lines_unseen(bool console_attached, unsigned long error_type) {
    if (console_attached) return false;
    return error_type != FILE_TYPE_DISK && error_type != FILE_TYPE_PIPE && error_type != FILE_TYPE_CHAR;
}

bool platform_start_up_lines_unseen() {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    const DWORD type =
        error != nullptr && error != INVALID_HANDLE_VALUE ? GetFileType(error) : DWORD{FILE_TYPE_UNKNOWN};
    return win32_start_up_lines_unseen(console_attached, type);
}

void platform_win32_console_interrupts(win32_console_interrupts interrupts) {
    interrupts_use.store(interrupts);
}

// Without `interrupts` the use stays as it is: the window program's, or the one its front
// end sets.
void platform_watch_stop_signals(platform_wake* wake, bool interrupts) {
    stop_signal_wake.store(wake);
    if (interrupts) interrupts_use.store(console_interrupts_stop);
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

bool platform_stop_signal_taken() {
    return stop_signal_seen.exchange(0) != 0;
}

void platform_wake_wait(platform_wake* wake, int /*fd*/, int timeout_ms) {
    if (wake == nullptr) {
        // No wake-up: poll at the old frame pace instead of hanging.
        platform_sleep_ms(timeout_ms < 0 || timeout_ms > 16 ? 16 : static_cast<uint32_t>(timeout_ms));
        return;
    }
    AcquireSRWLockExclusive(&wake->lock);
    if (wake->waits_for_messages) {
        // Only the window thread waits so, on its queue too; an odd caller still wakes.
        ReleaseSRWLockExclusive(&wake->lock);
        WaitForSingleObject(wake->event, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
        return;
    }
    if (!wake->signalled) {
        // One sleep: a wake-up of the system's own, or the time, ends it as a signal would.
        SleepConditionVariableSRW(&wake->signalled_cv, &wake->lock,
                                  timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms), 0);
    }
    wake->signalled = false;
    ReleaseSRWLockExclusive(&wake->lock);
}

void platform_wake_destroy(platform_wake* wake) {
    if (wake == nullptr) return;
    CloseHandle(wake->event);
    delete wake;
}

struct platform_gate {
    SRWLOCK lock;
    CONDITION_VARIABLE opened;
};

platform_gate* gate_create() {
    platform_gate* gate = new (std::nothrow) platform_gate;
    if (gate == nullptr) return nullptr;
    InitializeSRWLock(&gate->lock);
    InitializeConditionVariable(&gate->opened);
    return gate;
}

void gate_open(platform_gate* gate) {
    if (gate == nullptr) return;
    // Taking the lock orders the opener's change before the waiter's next look at it.
    AcquireSRWLockExclusive(&gate->lock);
    ReleaseSRWLockExclusive(&gate->lock);
    WakeAllConditionVariable(&gate->opened);
}

bool gate_wait(platform_gate* gate, bool (*ready)(), int64_t timeout_ms) {
    const uint64_t end = platform_default_clock_ms() + static_cast<uint64_t>(timeout_ms < 0 ? 0 : timeout_ms);
    if (gate == nullptr) {
        // No gate: look again every 16 ms instead of hanging.
        while (!ready()) {
            if (timeout_ms >= 0 && platform_default_clock_ms() >= end) return false;
            platform_sleep_ms(16);
        }
        return true;
    }
    AcquireSRWLockExclusive(&gate->lock);
    bool is_ready = ready();
    while (!is_ready) {
        DWORD left = INFINITE;
        if (timeout_ms >= 0) {
            const uint64_t now = platform_default_clock_ms();
            if (now >= end) break;
            left = static_cast<DWORD>(end - now);
        }
        SleepConditionVariableSRW(&gate->opened, &gate->lock, left, 0);
        is_ready = ready();
    }
    ReleaseSRWLockExclusive(&gate->lock);
    return is_ready;
}

void gate_destroy(platform_gate* gate) {
    delete gate;
}

struct platform_mutex {
    SRWLOCK lock;
};

platform_mutex* mutex_create() {
    platform_mutex* m = new platform_mutex;
    InitializeSRWLock(&m->lock);
    return m;
}
void mutex_lock(platform_mutex* m) {
    if (m) AcquireSRWLockExclusive(&m->lock);
}
void mutex_unlock(platform_mutex* m) {
    if (m) ReleaseSRWLockExclusive(&m->lock);
}

bool platform_program_path(char* buffer, size_t size) {
    if (size == 0) return false;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            buffer[0] = 0;
            return false;
        }
        if (n < path.size()) return win32_copy_out(win32_utf8(path.data(), n), buffer, size);
        if (path.size() >= 32768) break;  // longer than any Windows path
        path.resize(path.size() * 2);
    }
    buffer[0] = 0;
    return false;
}

bool platform_current_directory(char* buffer, size_t size) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring path(n, L'\0');
    if (n == 0 || (n = GetCurrentDirectoryW(n, path.data())) == 0 || n >= path.size()) {
        if (size) buffer[0] = 0;
        return false;
    }
    return win32_copy_out(win32_utf8(path.data(), n), buffer, size);
}

bool platform_change_directory(const char* path) {
    return SetCurrentDirectoryW(win32_wide(path).c_str()) != 0;
}
