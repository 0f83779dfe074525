// Headless runtime: replaces the clocks, the dialog and the process exit, and stands in
// for the window thread when delivering keys.
#include "tests/support/headless.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "runtime/control/low_memory.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/page_lock.h"

namespace {
// Atomic because the test thread sets the clocks while the runtime's threads read them. Time
// stands still between two settings.
std::atomic<uint64_t> injected_clock{0};
std::atomic<int64_t> injected_ms_of_day{12 * 3600 * 1000};
// Guards the queued answers, the default answer, the list of dialogs and the gate flag.
std::mutex dialog_mutex;
std::deque<int> dialog_answers;
int default_answer = mb_yes_result;
std::vector<dialog_record> dialogs;
// Guards the two exit values below, which are written by the thread that exits and read by the
// test.
std::mutex exit_mutex;
std::condition_variable exit_cv;
bool exit_taken = false;
int exit_code_taken = -1;
bool started = false;

uint64_t fake_clock_ms() {
    return injected_clock.load();
}
int64_t fake_ms_of_day() {
    return injected_ms_of_day.load();
}

bool dialog_gate_open = true;
std::condition_variable dialog_gate_cv;

// The dialog is recorded before the gate is waited for, so a test can see it while it is still
// open. The wait gives up the mutex, and the answer is picked only afterwards, so one queued while
// the dialog is open still counts. Null text or caption is recorded as an empty string.
int fake_message_box(const char* text, const char* caption, unsigned style) {
    std::unique_lock<std::mutex> lock(dialog_mutex);
    dialogs.push_back({text ? text : "", caption ? caption : "", style});
    dialog_gate_cv.wait(lock, [] { return dialog_gate_open; });
    if (dialog_answers.empty()) return default_answer;
    int answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
}

[[noreturn]] void fake_process_exit(int code) {
    {
        std::lock_guard<std::mutex> lock(exit_mutex);
        // The first exit wins. A later call from another thread leaves the recorded code alone.
        if (!exit_taken) {
            exit_taken = true;
            exit_code_taken = code;
        }
    }
    exit_cv.notify_all();
    // The process goes on for the test; this thread stops here for good.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Reports every key as up, so the state of the machine's real keyboard cannot affect a test.
int no_key_states(platform_key_state_id) {
    return 0;
}

// Reads page 0 as the frame builder does: under the page lock.
uint8_t page_byte(size_t offset) {
    page_lock();
    uint8_t value = low_memory[text_video_offset + offset];
    page_unlock();
    return value;
}
}  // namespace

void headless_set_clock_ms(uint64_t ms) {
    injected_clock.store(ms);
}
void headless_set_ms_of_day(int64_t ms) {
    injected_ms_of_day.store(ms);
}

void headless_push_dialog_answer(int answer) {
    std::lock_guard<std::mutex> lock(dialog_mutex);
    dialog_answers.push_back(answer);
}

void headless_set_default_dialog_answer(int answer) {
    std::lock_guard<std::mutex> lock(dialog_mutex);
    default_answer = answer;
}

void headless_set_dialog_gate(bool open) {
    {
        // The flag changes under the same mutex that the dialog waits with, so the wake-up cannot
        // be lost between its check and its wait.
        std::lock_guard<std::mutex> lock(dialog_mutex);
        dialog_gate_open = open;
    }
    dialog_gate_cv.notify_all();
}

std::vector<dialog_record> headless_dialogs() {
    // The caller gets a copy made under the lock, which stays valid while further dialogs are
    // added.
    std::lock_guard<std::mutex> lock(dialog_mutex);
    return dialogs;
}

void headless_start(game_routine_entry routine, const std::string& working_directory) {
    if (started) {
        // The runtime is process-global: a second run in one process would share it.
        fprintf(stderr, "headless_start: one headless run per process\n");
        abort();
    }
    started = true;
    // The services are replaced before start-up runs, so start-up already sees the fake clock,
    // dialog and exit.
    platform.clock_ms = fake_clock_ms;
    platform.ms_of_day = fake_ms_of_day;
    platform.message_box = fake_message_box;
    platform.process_exit = fake_process_exit;
    platform_key_state_override = no_key_states;
    static char program_name[] = "headless";
    char* argv[] = {program_name, nullptr};
    runtime_startup(1, argv);
    if (!working_directory.empty()) {
        std::error_code error;
        std::filesystem::create_directory(working_directory, error);
        // This call resets the error, so a failure to create the directory matters only if it
        // cannot then be entered. An existing directory is fine.
        std::filesystem::current_path(working_directory, error);
        if (error) abort();
    }
    // The threads start last, once the working directory is set, because that directory belongs to
    // the whole process.
    runtime_start_threads(routine);
}

bool headless_wait_exit(int timeout_ms, int* exit_code) {
    std::unique_lock<std::mutex> lock(exit_mutex);
    // The flag is tested before waiting, so an exit that has already happened returns at once. On
    // a timeout the exit code is left untouched.
    bool done = exit_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return exit_taken; });
    if (done && exit_code) *exit_code = exit_code_taken;
    return done;
}

bool headless_exited(int* exit_code) {
    std::lock_guard<std::mutex> lock(exit_mutex);
    if (exit_taken && exit_code) *exit_code = exit_code_taken;
    return exit_taken;
}

void headless_key_press(int32_t key_code) {
    key_press(key_code);
}
void headless_key_release(int32_t key_code) {
    key_release(key_code);
}

void headless_type_char(unsigned char c) {
    on_key_down(c, 0, 0);
    on_key_up(c, 0, 0);
}

uint8_t headless_char(int column, int row) {
    // Columns and rows count from 1, and each cell takes two bytes, the character and then its
    // attribute. Column 3 of row 2 is cell 82, so its character is at offset 164 and its attribute
    // at 165.
    return page_byte(((row - 1) * 80 + (column - 1)) * 2);
}
uint8_t headless_attr(int column, int row) {
    return page_byte(((row - 1) * 80 + (column - 1)) * 2 + 1);
}

std::string headless_row(int row) {
    std::string text(80, ' ');
    // The lock is held for the whole row, so its 80 characters belong to one moment.
    page_lock();
    for (int c = 1; c <= 80; ++c)
        text[c - 1] = static_cast<char>(low_memory[text_video_offset + ((row - 1) * 80 + (c - 1)) * 2]);
    page_unlock();
    return text;
}

std::string headless_screen() {
    std::string text;
    // Each row takes the lock by itself, so a screen read while the game prints can mix rows from
    // different moments.
    for (int r = 1; r <= 25; ++r) {
        if (r > 1) text += '\n';
        text += headless_row(r);
    }
    return text;
}

bool headless_wait_for_text(const std::string& needle, int timeout_ms, int row) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::string where = row > 0 ? headless_row(row) : headless_screen();
        // The text is looked for before the deadline is checked, so even a timeout of 0 gets one
        // look. Rows are joined by line ends, so text that runs over from one row to the next is
        // not found.
        if (where.find(needle) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void headless_settle(int quiet_ms) {
    std::string last = headless_screen();
    auto quiet_since = std::chrono::steady_clock::now();
    auto give_up = quiet_since + std::chrono::seconds(10);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string now = headless_screen();
        auto t = std::chrono::steady_clock::now();
        // Any changed character starts the quiet time again. Attributes are not part of the
        // comparison.
        if (now != last) {
            last = now;
            quiet_since = t;
        } else if (t - quiet_since >= std::chrono::milliseconds(quiet_ms) || t >= give_up) {
            // A game thread waiting for a key stores event_pending on every poll; reading
            // it orders everything the game did before its wait before what the test does
            // next (tests set game variables while the game waits).
            (void)event_pending.load();
            return;
        }
    }
}
