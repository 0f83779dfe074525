// Process start-up (everything before the window), the runtime threads and the stop
// sequence.
#include "runtime/control/startup.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/control/low_memory.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/event_hooks.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/keyboard_queue.h"
#include "runtime/display/window.h"
#include "runtime/files/file_open.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_x11.h"
#include "runtime/screen/image_table.h"
#include "runtime/values/rt_string.h"

char* command_line_text = nullptr;
char* start_directory = nullptr;
char* program_directory = nullptr;

namespace {
game_routine_entry routine_to_run = nullptr;

// The timer thread has nothing armed in this program; it sleeps until a stop is asked
// for instead of waking every millisecond.
std::mutex timer_mutex;
std::condition_variable timer_wake;

char* copy_text(const char* text) {
    size_t n = strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    if (copy == nullptr) runtime_error(257);
    memcpy(copy, text, n + 1);
    return copy;
}

void change_to_program_folder() {
    static char path[65536];
    static char folder[65536];
    char current[4096];
    platform_current_directory(current, sizeof current);
    start_directory = copy_text(current);
    if (platform_program_path(path, sizeof path)) {
        program_folder_of(path, folder, sizeof folder);
        platform_change_directory(folder);  // a failure is ignored: files stay relative to the start folder
    }
    platform_current_directory(current, sizeof current);
    program_directory = copy_text(current);
}

void build_command_line(int argc, char** argv) {
    size_t total = 1;
    for (int i = 1; i < argc; ++i) total += strlen(argv[i]) + 1;
    command_line_text = static_cast<char*>(malloc(total));
    if (command_line_text == nullptr) runtime_error(257);
    command_line_text[0] = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) strcat(command_line_text, " ");
        strcat(command_line_text, argv[i]);
    }
}

void align_clock() {
    // The wall clock has millisecond resolution here: no wait for the next second.
    int64_t ms = platform.ms_of_day();
    start_clock = static_cast<uint32_t>(clock_ms());
    start_ms_of_day = ms < 0 ? 0 : static_cast<int32_t>(ms);
}

void game_thread() {
    enter_game_thread();
    routine_to_run();
    // The routine never returns in ordinary operation; if it does, end as at program end.
    program_stopping.store(1);
    park_game_thread();
}

void event_timer_thread() {
    std::unique_lock<std::mutex> lock(timer_mutex);
    timer_wake.wait(lock, [] { return stop_requested.load() != 0; });
    threads_parked.fetch_or(2);
}

void update_tick_count() {
    uint32_t ms = (static_cast<uint32_t>(clock_ms()) - start_clock + static_cast<uint32_t>(start_ms_of_day)) %
                  86400000u;
    set_bios_tick_count(static_cast<uint32_t>(ms * 0.0182));
}

[[noreturn]] void stop_sequence() {
    request_stop();
    while (threads_parked.load() != 3) platform_sleep_ms(16);
    runtime_exit(0);  // closes all files first
}

}  // namespace

void request_stop() {
    stop_requested.store(1);
    event_pending.store(1);
    key_buffer_notify();  // a game thread waiting in read_key goes to its statement hook now
    { std::lock_guard<std::mutex> lock(timer_mutex); }
    timer_wake.notify_all();
}

namespace {
void frame_thread() {
    unsigned phase = 0;
    for (;;) {
        if (close_requests.load() != 0 && program_handles_close.load() == 0) break;
        update_tick_count();
        platform_sleep_ms(16);  // one wake-up instead of two for the same pace
        if (program_stopping.load()) break;
        phase ^= 1;
        if (phase == 1) {
            if (autodisplay.load()) build_frame();
            blink_counter.fetch_add(1);
        } else {
            check_lock_keys();
        }
    }
    stop_sequence();
}
}  // namespace

void runtime_startup(int argc, char** argv) {
    platform_process_startup();
    // Dialogs and the lock-key connection go to the display the window will use.
    platform_set_display_name(display_name_argument(argc, argv));
    // 1-3: frame slots, renderer bookkeeping, handle lists, fixed tables.
    frame_slots_reset();
    handle_lists_create();
    platform_window_event_hook = window_event_report;
    // 4: low memory and the work area start zeroed.
    memset(low_memory, 0, sizeof low_memory);
    memset(work_area, 0, sizeof work_area);
    // 5: the permanent empty and one-space strings.
    strings_startup();
    // 6-8
    change_to_program_folder();
    build_command_line(argc, argv);
    align_clock();
    // 9: lock and modifier states, keyboard flags, empty queue.
    keyboard_startup();
    // 10: palettes, fonts, the 80x25 text page, the two 32-bit images.
    screen_startup();
    files_startup();
}

void runtime_start_threads(game_routine_entry routine) {
    routine_to_run = routine;
    // Marked before it exists: an exit from here on stops it before closing files.
    game_thread_running.store(1);
    if (!platform.start_thread(game_thread)) {
        game_thread_running.store(0);
        runtime_error(257);
    }
    if (!platform.start_thread(event_timer_thread)) runtime_error(257);
    frame_thread_started.store(1);
    if (!platform.start_thread(frame_thread)) runtime_error(257);
}
