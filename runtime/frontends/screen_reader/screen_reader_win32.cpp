// The screen reader's standard input and output on Windows (platform_screen_reader.h):
// the console's keys in its raw mode, or piped bytes, read by a thread of their own that
// wakes the loop (Windows cannot sleep on a pipe and a wake-up together as poll does);
// the lines written to standard output, or to the console the program was started from.
// No job control: Ctrl+Z is a key like any other here.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "runtime/frontends/screen_reader/platform_screen_reader.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/win32/win32_console.h"

namespace {
HANDLE input = INVALID_HANDLE_VALUE;
HANDLE output = INVALID_HANDLE_VALUE;
bool input_is_console = false;
DWORD saved_mode = 0;
std::atomic<bool> mode_ours{false};
platform_wake* loop_wake = nullptr;

// What the input thread has read and the loop has not yet taken.
std::mutex input_mutex;
std::string input_bytes;
bool input_ended = false;

bool usable(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// A window program started from a console has no standard handles of its own unless they
// were redirected: the console's own then (the platform attached it for --help).
HANDLE standard_handle(DWORD which, const wchar_t* console_name, DWORD access) {
    const HANDLE h = GetStdHandle(which);
    if (usable(h)) return h;
    return CreateFileW(console_name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

void take_input(const char* bytes, size_t size, bool ended) {
    {
        std::lock_guard<std::mutex> lock(input_mutex);
        input_bytes.append(bytes, size);
        if (ended) input_ended = true;
    }
    platform_wake_signal(loop_wake);
}

// The keys the console gives with a character, as the bytes a terminal sends; the
// arrows, Home and End and the editing keys as xterm's sequences.
void console_key_bytes(const KEY_EVENT_RECORD& key, std::string* out) {
    if (!key.bKeyDown) return;
    const struct {
        WORD virtual_key;
        const char* sequence;
    } named[] = {
        {VK_UP, "\033[A"},     {VK_DOWN, "\033[B"},  {VK_RIGHT, "\033[C"},   {VK_LEFT, "\033[D"},
        {VK_HOME, "\033[H"},   {VK_END, "\033[F"},   {VK_INSERT, "\033[2~"}, {VK_DELETE, "\033[3~"},
        {VK_PRIOR, "\033[5~"}, {VK_NEXT, "\033[6~"},
    };
    for (WORD n = 0; n < key.wRepeatCount; ++n) {
        const wchar_t c = key.uChar.UnicodeChar;
        if (c != 0) {
            char text[8];
            const int length = WideCharToMultiByte(CP_UTF8, 0, &c, 1, text, sizeof text, nullptr, nullptr);
            if (length > 0) out->append(text, static_cast<size_t>(length));
            continue;
        }
        for (const auto& k : named)
            if (k.virtual_key == key.wVirtualKeyCode) out->append(k.sequence);
    }
}

// The input thread: blocks in the read, hands the bytes over, wakes the loop.
void read_input() {
    if (input_is_console) {
        for (;;) {
            INPUT_RECORD records[64];
            DWORD count = 0;
            if (!ReadConsoleInputW(input, records, 64, &count)) {
                take_input("", 0, true);
                return;
            }
            std::string bytes;
            for (DWORD i = 0; i < count; ++i)
                if (records[i].EventType == KEY_EVENT) console_key_bytes(records[i].Event.KeyEvent, &bytes);
            if (!bytes.empty()) take_input(bytes.data(), bytes.size(), false);
        }
    }
    for (;;) {
        char buffer[512];
        DWORD got = 0;
        if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            take_input("", 0, true);  // the end of the pipe or file, or a broken pipe
            return;
        }
        take_input(buffer, got, false);
    }
}
}  // namespace

bool platform_reader_input_is_terminal() {
    const HANDLE h = standard_handle(STD_INPUT_HANDLE, L"CONIN$", GENERIC_READ | GENERIC_WRITE);
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool platform_reader_start(platform_wake* wake) {
    loop_wake = wake;
    // The game plays in the console here, so its Ctrl+Break is the player's: the system's
    // ending, as for any console program (Ctrl+C is read as a key).
    platform_win32_console_interrupts(console_interrupts_end_process);
    input = standard_handle(STD_INPUT_HANDLE, L"CONIN$", GENERIC_READ | GENERIC_WRITE);
    output = standard_handle(STD_OUTPUT_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
    if (input == INVALID_HANDLE_VALUE) {
        take_input("", 0, true);  // no input at all: as a pipe that has ended
        return true;
    }
    input_is_console = GetConsoleMode(input, &saved_mode) != 0;
    if (input_is_console) {
        // Every key as it comes, Ctrl+C included (the loop gives it its meaning), no echo.
        const DWORD raw = saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                           ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT);
        if (!SetConsoleMode(input, raw)) return false;
        mode_ours.store(true);
    }
    return platform.start_thread(read_input);
}

void platform_reader_restore() {
    if (mode_ours.exchange(false)) SetConsoleMode(input, saved_mode);
}

void platform_reader_suspend() {}

bool platform_reader_resume() {
    return false;
}

int platform_reader_job_signals() {
    return 0;
}

int platform_reader_read(uint8_t* buffer, size_t size) {
    std::lock_guard<std::mutex> lock(input_mutex);
    if (input_bytes.empty()) return input_ended ? -1 : 0;
    const size_t n = input_bytes.size() < size ? input_bytes.size() : size;
    input_bytes.copy(reinterpret_cast<char*>(buffer), n);
    input_bytes.erase(0, n);
    return static_cast<int>(n);
}

int platform_reader_input_fd() {
    return -1;  // the input thread wakes the loop instead
}

bool platform_reader_write(const char* bytes, size_t size) {
    if (output == INVALID_HANDLE_VALUE) return false;
    while (size > 0) {
        DWORD written = 0;
        const DWORD piece = size > 65536 ? 65536 : static_cast<DWORD>(size);
        if (!WriteFile(output, bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}
