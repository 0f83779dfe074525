// Runtime errors, the statement hook, the error dialog and parking the game thread.
#include "runtime/control/runtime_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/control/error_numbers.h"
#include "runtime/control/replay.h"
#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform.h"

int hook_disabled = 0;
unsigned error_line = 0, error_sub_line = 0;
const char* error_sub_name = nullptr;
void (*close_all_files_hook)() = nullptr;

namespace {
struct error_text {
    unsigned number;
    const char* message;
};

// clang-format off
const error_text error_messages[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};

// Errors that end the program at once, without waiting for a statement boundary.
struct immediate_error {
    unsigned first, last;
    const char* caption;
    const char* text;
};
const immediate_error immediate_errors[] = {
    {err_division_by_zero, err_division_by_zero, "Critical Error", "Division by zero"},
    {256, 256, "Critical Error", "Out of stack space"},
    {err_out_of_memory, err_out_of_memory, "Critical Error #1", "Out of memory"},
    {259, 259, "Critical Error", "Cannot find dynamic library file"},
    {260, 261, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {262, 262, "Critical Error", "Function unavailable in Nimbra"},
    {263, 263, "Critical Error", "Paths/Filename illegal in Nimbra"},
    {270, 270, "Critical Error", "Graphics-library command called outside of its callback's scope"},
    {271, 271, "Critical Error", "Program end called within the graphics-library callback's scope"},
    {err_out_of_memory_site_first, err_out_of_memory_site_last, nullptr, "Out of memory"},
};
// clang-format on

// One thread ends the process; the flag is never cleared.
std::atomic<int> exit_claimed{0};
thread_local bool ending_here = false;
thread_local bool on_game_thread = false;

// True: this thread now ends the process. False: it already does (a failure inside
// its own ending, e.g. while closing files): no second dialog, no second ending.
// Any other thread never comes back: the game thread parks, so that the thread
// ending the process can go on, and the others wait for the end.
bool claim_exit() {
    if (ending_here) return false;
    if (exit_claimed.exchange(1) == 0) {
        ending_here = true;
        return true;
    }
    if (on_game_thread) park_game_thread();
    for (;;) platform_sleep_ms(1000);
}

// The game thread may be inside a file operation: it is stopped at its next statement
// boundary before the files are closed under it.
void stop_game_thread() {
    request_stop();
    while ((threads_parked.load() & parked_game_thread) == 0) {
        platform_end_dialogs(false);  // a game thread waiting in a dialog comes back
        platform_sleep_ms(16);
    }
}

[[noreturn]] void finish_exit(int code) {
    if (game_thread_running.load() && !on_game_thread) stop_game_thread();
    if (close_all_files_hook) close_all_files_hook();
    if (replay_mode != replay_off) code = replay_at_exit(code);
    platform_end_dialogs(true);
    platform.process_exit(code);
    for (;;) platform_sleep_ms(1000);  // a replaced exit (tests) does not return either
}
}  // namespace

void enter_game_thread() {
    on_game_thread = true;
}

const char* error_message(unsigned error_number) {
    for (const error_text& e : error_messages)
        if (e.number == error_number) return e.message;
    return "Unprintable error";
}

int show_message_box(const char* text, const char* caption, unsigned style) {
    return platform.message_box(text, caption, style);
}

bool runtime_exit_on_this_thread() {
    return ending_here;
}

[[noreturn]] void runtime_exit(int code) {
    if (!claim_exit()) {
        platform.process_exit(code);  // already ending on this thread: end now
        for (;;) platform_sleep_ms(1000);
    }
    finish_exit(code);
}

unsigned runtime_error(int error_number) {
    for (const immediate_error& e : immediate_errors) {
        if (error_number >= 0 && static_cast<unsigned>(error_number) >= e.first &&
            static_cast<unsigned>(error_number) <= e.last) {
            // Raised while this thread ends the process: that ending goes on.
            if (!claim_exit()) return static_cast<unsigned>(error_number);
            char caption[32];
            const char* shown = e.caption;
            if (shown == nullptr) {
                snprintf(caption, sizeof caption, "Critical Error #%d",
                         error_number - (err_out_of_memory_site_first - 2));
                shown = caption;
            }
            show_message_box(e.text, shown, mb_style_system_modal);
            finish_exit(0);
        }
    }
    unsigned n =
        error_number <= 0 ? unsigned{err_illegal_function_call} : static_cast<unsigned>(error_number);
    unsigned expected = 0;
    // The first error wins: a later one while one is pending is dropped.
    if (!pending_error.compare_exchange_strong(expected, n)) return expected;
    event_pending.store(1);
    return n;
}

[[noreturn]] void park_game_thread() {
    threads_parked.fetch_or(parked_game_thread);
    for (;;) platform_sleep_ms(16);
}

void error_handler() {
    unsigned n = pending_error.load();
    bool critical = n >= err_critical_first && n <= err_critical_last;
    const char* message = error_message(n);
    unsigned shown_line = error_sub_line != 0 ? error_sub_line : error_line;
    const char* module = error_sub_line != 0 && error_sub_name ? error_sub_name : "main module";
    const char* tail = critical ? "" : "\nContinue?";
    const char* format = "Line: %u (in %s)\n%s%s";
    int text_size = snprintf(nullptr, 0, format, shown_line, module, message, tail);
    const char* caption_prefix = critical ? "Critical Error #" : "Unhandled Error #";
    int caption_size = snprintf(nullptr, 0, "%s%u", caption_prefix, n);
    char* text = text_size >= 0 ? static_cast<char*>(malloc(static_cast<size_t>(text_size) + 1)) : nullptr;
    char* caption =
        caption_size >= 0 ? static_cast<char*>(malloc(static_cast<size_t>(caption_size) + 1)) : nullptr;
    if (text == nullptr || caption == nullptr) runtime_exit(0);
    snprintf(text, static_cast<size_t>(text_size) + 1, format, shown_line, module, message, tail);
    snprintf(caption, static_cast<size_t>(caption_size) + 1, "%s%u", caption_prefix, n);
    if (critical) {
        show_message_box(text, caption, mb_style_ok);
        runtime_exit(0);
    }
    int answer = 0;
    if (replay_mode == replay_playing) {
        // The answer the player gave, not shown again.
        replay_event step{};
        const replay_next_result result = replay_next(replay_dialog, &step);
        if (result != replay_step_taken) {
            replay_end_of_input(result, "asked an error box");
            park_game_thread();
        }
        replay_pace(step.time);
        answer = step.value;
    } else {
        answer = show_message_box(text, caption, mb_style_yes_no);
        if (replay_mode == replay_recording)
            replay_note_dialog(static_cast<uint32_t>(clock_ms()) - start_clock, answer);
    }
    free(text);
    free(caption);
    // Another thread is ending the process, or the program is stopping (either may have
    // ended this dialog without an answer): stop here.
    if (exit_claimed.load() != 0 || program_stopping.load() != 0 || stop_requested.load() != 0)
        park_game_thread();
    if (answer == mb_no_result || answer == mb_ok_result) {
        request_program_stop();
        park_game_thread();
    }
    pending_error.store(0);
}

void statement_hook(unsigned line, unsigned sub_line, const char* sub_name) {
    if (hook_disabled) return;
    event_pending.store(0);
    while (pause_active.load() || stop_requested.load()) {
        if (stop_requested.load()) park_game_thread();
        // The key that ends the pause, or a stop, wakes the game thread.
        game_thread_wait([] { return pause_active.load() == 0 || stop_requested.load() != 0; }, -1);
    }
    if (pending_error.load() != 0) {
        error_line = line;
        error_sub_line = sub_line;
        error_sub_name = sub_name;
        error_handler();
    }
    // Timed events and key traps would be dispatched here; this program arms none.
}
