// Process start-up (everything before the window), the runtime threads and the stop
// sequence.
#include "runtime/startup/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/control/error_numbers.h"
#include "runtime/control/low_memory.h"
#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/event_hooks.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/keyboard_queue.h"
#include "runtime/display/replay_screens.h"
#include "runtime/files/file_open.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_files.h"
#include "runtime/platform/platform_window.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/screen_changes.h"
#include "runtime/startup/record_folder.h"
#include "runtime/values/rt_string.h"

char* command_line_text = nullptr;
// The folder the program was started in and the one it changed to. Recorded as the
// runtime always does; no statement this program uses reads them (they would answer the
// directory queries, and keep the start folder for a program that goes back to it).
char* start_directory = nullptr;
char* program_directory = nullptr;

namespace {
game_routine_entry routine_to_run = nullptr;

char* copy_text(const char* text) {
    size_t n = strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    if (copy == nullptr) runtime_error(err_out_of_memory);
    memcpy(copy, text, n + 1);
    return copy;
}

void change_to_program_folder() {
    static char path[65536];
    static char folder[65536];
    char current[4096];
    platform_current_directory(current, sizeof current);
    // A start-up after another (the tests' runs in one process) replaces the folders.
    free(start_directory);
    free(program_directory);
    start_directory = copy_text(current);
    if (platform_program_path(path, sizeof path)) {
        program_folder_of(path, folder, sizeof folder);
        // An installed program keeps its files in the player's data folder.
        static char records[65536];
        const char* chosen = choose_record_folder(folder, records, sizeof records) ? records : folder;
        platform_change_directory(chosen);  // a failure is ignored: files stay relative to the start folder
    }
    platform_current_directory(current, sizeof current);
    program_directory = copy_text(current);
}

// ---- replays ------------------------------------------------------------------------
// A replay plays in a folder of its own that holds the record of wins the recorded game
// read, so the player's own HIWINS.DAT is never read or written by it.
char replay_folder[4096] = "";

void replay_exit_work(int) {
    replay_screens_finish();
    if (replay_folder[0] == 0) return;
    platform_change_directory(start_directory != nullptr ? start_directory : "/");
    platform_remove_private_directory(replay_folder);
    replay_folder[0] = 0;
}

[[noreturn]] void replay_cannot_start(const char* why) {
    start_up_fault((std::string("replay: ") + why).c_str());
    runtime_exit(1);
}

void enter_replay_folder() {
    if (!platform_make_private_directory(replay_folder, sizeof replay_folder))
        replay_cannot_start("no folder of its own can be made under $TMPDIR");
    replay_exit_hook = replay_exit_work;
    const replay_script& script = replay_played_script();
    if (!platform_change_directory(replay_folder)) replay_cannot_start("its own folder cannot be entered");
    if (script.wins == replay_wins_denied) {
        // A folder in the file's place: opening it is refused, as the recorded game's was.
        if (!platform_make_directory("HIWINS.DAT")) replay_cannot_start("its record of wins cannot be made");
    } else if (script.wins == replay_wins_bytes) {
        const int32_t fd = platform_file_open("HIWINS.DAT", false, true, false, false, 2);
        uint64_t written = 0;
        const bool ok = fd >= 0 && platform_file_write(fd, script.wins_bytes.data(), script.wins_bytes.size(),
                                                       &written) == native_ok;
        if (fd >= 0) platform_file_close(fd);
        if (!ok) replay_cannot_start("its record of wins cannot be written");
    }
}

// The record of wins as the game will read it at its start.
void record_wins_read() {
    uint8_t bytes[replay_largest_wins];
    uint64_t got = 0;
    replay_wins_kind kind = replay_wins_absent;
    const int32_t fd = platform_file_open("HIWINS.DAT", true, false, false, false, 0);
    if (fd >= 0) {
        kind = platform_file_read(fd, bytes, sizeof bytes, &got) == native_ok ? replay_wins_bytes
                                                                              : replay_wins_denied;
        platform_file_close(fd);
    } else if (fd != native_not_found) {
        kind = replay_wins_denied;
    }
    replay_record_header(start_ms_of_day, kind, bytes, static_cast<size_t>(got));
}

void build_command_line(int argc, char** argv) {
    size_t total = 1;
    for (int i = 1; i < argc; ++i) total += strlen(argv[i]) + 1;
    free(command_line_text);  // a start-up after another, as for the folders
    command_line_text = static_cast<char*>(malloc(total));
    if (command_line_text == nullptr) runtime_error(err_out_of_memory);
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
    request_program_stop();
    park_game_thread();
}

void event_timer_thread() {
    timer_thread_wait_for_stop();
    threads_parked.fetch_or(parked_timer_thread);
}

// The pace frames follow. A frame pass of the classic pace is two 16 ms ticks; the
// blink counter counts those passes and a blink phase lasts 8 of them.
constexpr uint64_t frame_pass_ms = 32;
constexpr uint64_t blink_phase_ms = 8 * frame_pass_ms;
// The longest a change waits for the game to settle while it keeps printing.
constexpr uint64_t settle_limit_ms = 8;

// What frame_thread does on one pass, decided from the state it read.
struct frame_pass {
    bool build;
    int sleep_ms;  // until the next pass; -1: until woken
};

frame_pass plan_frame_pass(uint64_t now, bool changed, bool settled, uint64_t first_unbuilt, bool shows_phase,
                           uint32_t built_phase_counter) {
    frame_pass pass{false, -1};
    const uint32_t counter = static_cast<uint32_t>(now / frame_pass_ms);
    if (changed) {
        const uint64_t waited = now >= first_unbuilt ? now - first_unbuilt : 0;
        if (settled || waited >= settle_limit_ms) {
            pass.build = true;
        } else {
            pass.sleep_ms = static_cast<int>(settle_limit_ms - waited);
        }
    }
    if (shows_phase) {
        if (((counter >> 3) & 1) != ((built_phase_counter >> 3) & 1)) pass.build = true;
        const int to_flip = static_cast<int>(blink_phase_ms - now % blink_phase_ms);
        if (!pass.build && (pass.sleep_ms < 0 || to_flip < pass.sleep_ms)) pass.sleep_ms = to_flip;
    }
    if (pass.build) pass.sleep_ms = 0;
    return pass;
}

[[noreturn]] void stop_sequence() {
    request_stop();
    while (threads_parked.load() != parked_all) platform_sleep_ms(16);
    runtime_exit(replay_final_code);  // closes all files first (0 but for a replay that says otherwise)
}

// Passes on demand: a screen change, the game waiting for a key, a blink phase flip, a
// lock-key change, a display change, a close request or a stop wakes it; otherwise it
// sleeps. The tick count and the blink counter follow the clock, not the passes.
void frame_thread() {
    uint64_t built_changes = screen_change_count();
    uint32_t built_counter = 0;
    // The first frame shows the page as it is at start, under the same settle rule as
    // any change (the game may be printing its first screen).
    bool first = true;
    const uint64_t started_at = clock_ms();
    for (;;) {
        if (close_requests.load() != 0 && program_handles_close.load() == 0) break;
        if (program_stopping.load()) break;
        update_bios_tick_count();
        check_lock_keys();
        const uint64_t now = clock_ms();
        blink_counter.store(static_cast<uint32_t>(now / frame_pass_ms));
        screen_change_view view = screen_changes_read(built_changes, now);
        if (view.changes == built_changes) {
            // A first-change mark left from the last frame's reading: clear it, and look
            // again if a change slipped in meanwhile.
            screen_changes_taken();
            if (screen_change_count() != built_changes) continue;
        }
        const bool requested = display_change_state.load() == 1;
        const uint64_t first_unbuilt =
            first && view.changes == built_changes ? started_at : view.first_unbuilt;
        frame_pass pass = plan_frame_pass(now, view.changes != built_changes || first || requested,
                                          view.settled || requested, first_unbuilt,
                                          frame_changes_with_phase(), built_counter);
        if (pass.build && autodisplay.load()) {
            screen_changes_taken();
            const uint64_t changes = screen_change_count();
            build_frame();
            built_changes = changes;
            built_counter = blink_counter.load();
            first = false;
            continue;  // look again before sleeping: more may have come in meanwhile
        }
        frame_thread_sleep(platform_key_state_fd(), pass.build ? -1 : pass.sleep_ms);
    }
    stop_sequence();
}
}  // namespace

void start_up_fault(const char* text) {
    fprintf(stderr, "spellbattle: %s\n", text);
    fflush(stderr);
    // Started from Explorer or a shortcut, the window program has nobody to read that line.
    if (platform_start_up_lines_unseen()) show_message_box(text, "spellbattle", mb_style_ok);
}

void runtime_startup(int argc, char** argv) {
    platform_process_startup();
    // Dialogs and the lock-key connection go to the display the window will use.
    platform_set_display_name(display_name_argument(argc, argv));
    // Frame slots, renderer bookkeeping, handle lists, wake-ups.
    frame_slots_reset();
    renderer_reset();
    handle_lists_create();
    wake_ups_startup();
    if (window_wake == nullptr) window_wake = platform_wake_create();
    screen_changes_reset();
    // The window layer's reports: keys and close requests, focus changes.
    platform_window_event_hook = window_event_report;
    platform_window_focus_hook = keyboard_focus_changed;
    // Low memory and the work area start zeroed.
    if (!low_memory_as_loaded) {
        clear_block(low_memory, sizeof low_memory);
        clear_block(work_area, sizeof work_area);
    }
    low_memory_as_loaded = false;
    // The permanent empty and one-space strings.
    strings_startup();
    // Program folder, command line, clock.
    change_to_program_folder();
    build_command_line(argc, argv);
    align_clock();
    if (replay_mode == replay_recording) record_wins_read();
    if (replay_mode == replay_playing) {
        // The clock's base is the recorded game's.
        start_ms_of_day = replay_played_script().start_ms_of_day;
        enter_replay_folder();
    }
    // Palettes, fonts, the 80x25 text page, the two 32-bit images.
    screen_startup();
    files_startup();
}

void runtime_start_threads(game_routine_entry routine) {
    // Lock and modifier states, keyboard flags, empty queue: read here, once the window
    // or the terminal is chosen, so that the terminal (whose keys read as off) opens no
    // X connection for them and starts with no key held.
    keyboard_startup();
    routine_to_run = routine;
    // Marked before it exists: an exit from here on stops it before closing files.
    game_thread_running.store(1);
    if (!platform.start_thread(game_thread)) {
        game_thread_running.store(0);
        runtime_error(err_out_of_memory);
    }
    if (!platform.start_thread(event_timer_thread)) runtime_error(err_out_of_memory);
    frame_thread_started.store(1);
    if (!platform.start_thread(frame_thread)) runtime_error(err_out_of_memory);
}
