// The one interface between the runtime and the operating system.
// Everything the runtime needs from the system goes through here: threads, sleeping,
// the clocks, the lock, the program's path, lock/modifier key states, the modal
// dialog and the process exit. The clocks, the dialog and the exit sit behind the
// `platform` table of function pointers so that tests can replace them (an injected
// clock, a scripted dialog, an exit that is recorded instead of taken).
// Implementations: one folder per system, posix/, win32/ and web/ (threads, clocks,
// wake-ups, paths, files, dialogs, pictures). What a window front end adds (the lock and
// modifier states, its event reports) comes through platform_window.h. Only those folders
// and the front ends' include system headers.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- replaceable services -------------------------------------------------------
using platform_thread_entry = void (*)();
struct platform_table {
    // milliseconds of elapsed real time since the process started
    uint64_t (*clock_ms)();
    // milliseconds since local midnight now, or -1 when the local time is unavailable
    int64_t (*ms_of_day)();
    // modal message box; style as the runtime's: 0 = OK, 0x1000 = OK system-modal,
    // 0x1004 = Yes/No system-modal. Returns 1 (OK), 6 (Yes), 7 (No) or 0 (not shown).
    int (*message_box)(const char* text, const char* caption, unsigned style);
    // end the process with `code`; never returns. Safe from any thread.
    void (*process_exit)(int code);
    // starts a detached thread running `entry`; false when it cannot be started
    bool (*start_thread)(platform_thread_entry entry);
    // zeroed and grown memory for the runtime's tables (std::calloc, std::realloc); tests
    // make them fail to reach the out-of-memory paths
    void* (*allocate_zeroed)(size_t count, size_t size);
    void* (*reallocate)(void* block, size_t size);
};
extern platform_table platform;

enum : int { mb_ok_result = 1, mb_yes_result = 6, mb_no_result = 7 };
enum : unsigned { mb_style_ok = 0, mb_style_system_modal = 0x1000, mb_style_yes_no = 0x1004 };

// ---- default implementations (used by `platform` unless replaced) ----------------
uint64_t platform_default_clock_ms();
int64_t platform_default_ms_of_day();
int platform_default_message_box(const char* text, const char* caption, unsigned style);
[[noreturn]] void platform_default_process_exit(int code);
bool platform_default_start_thread(platform_thread_entry entry);

// ---- process ----------------------------------------------------------------------
// Start-up of the process's own state: SIGCHLD back to its default disposition (an
// ignored SIGCHLD, inherited through exec, would make every dialog child unwaitable),
// and open dialogs ended at exit() from anywhere, libraries included; a relative TMPDIR
// made absolute while the start folder is still the current one.
void platform_process_startup();
// The command line as UTF-8: on Windows `main` gets the ANSI code page's arguments, which
// turn most names into '?', so they are taken again from the wide command line there
// (kept for the process's life); elsewhere they are left as they are.
void platform_utf8_arguments(int* argc, char*** argv);
// Waits and sleeps to the millisecond where the system's default steps are coarser
// (Windows: 15.6 ms until timeBeginPeriod; POSIX and the browser already are). The
// library behind it costs start-up time, so it is asked for once the first picture is up
// (the window front end) or at the start of a run without a display; the game's first
// wait for a key comes before anything depends on it. Any thread; calls after the first do
// nothing.
void platform_fine_waits();
// The X display the program uses (the window's -display argument; null: $DISPLAY).
// Set once at start-up, before any thread but the first exists; the dialogs and the
// lock-key connection use it.
void platform_set_display_name(const char* name);
const char* platform_display_name();

// ---- threads and time ----------------------------------------------------------
void platform_sleep_ms(uint32_t ms);  // 0 yields the rest of the time slice
void platform_yield();

// ---- wake-ups between threads -----------------------------------------------------
// A thread with nothing to do sleeps on its wake-up until another thread signals it
// (an eventfd). A signal given before the sleep is kept, and several signals wake once,
// so a signal is never lost between a thread's last look at its work and its sleep.
struct platform_wake;
// Start-up, before the threads start; null when none can be made (waits then fall back
// to short sleeps, so nothing hangs).
platform_wake* platform_wake_create();
void platform_wake_signal(platform_wake* wake);  // any thread; no-op on null
// Sleeps until `wake` is signalled, `fd` (when >= 0) has input, or `timeout_ms` passes
// (-1: no limit), then clears the signal. Called by the one thread that owns `wake`.
void platform_wake_wait(platform_wake* wake, int fd, int timeout_ms);
// When no thread uses it any more (the runtime's own live as long as it does).
void platform_wake_destroy(platform_wake* wake);

// ---- gates: one thread sleeps until others change what it waits for --------------------
// For a thread that waits for nothing else (no descriptor, no window messages): the game
// thread's wait for a key or a pause's end, the timer thread's wait for the stop. Each
// system's cheapest condition: libstdc++'s on POSIX, an SRW lock and condition variable on
// Windows (under wine a futex, where an event is a round trip through the wine server).
struct platform_gate;
// Any time; null when none can be made (a wait then polls with short sleeps).
platform_gate* gate_create();
// Any thread, after changing what the waiter's `ready` looks at; no-op on null.
void gate_open(platform_gate* gate);
// Sleeps until `ready()` (called with the gate's lock held, so a change made before the
// matching gate_open is never missed) or until `timeout_ms` passes (-1: no limit).
// Returns ready().
bool gate_wait(platform_gate* gate, bool (*ready)(), int64_t timeout_ms);
// When no thread waits on it any more (the runtime's own gates live as long as it does).
void gate_destroy(platform_gate* gate);

// ---- stop signals ----------------------------------------------------------------
// SIGTERM and SIGHUP (a desktop logout, a closed SSH session) end the program through its
// orderly stop, as the window's close box does: from here on their handler only notes the
// signal and signals `wake`, and the thread that sleeps on it asks for the stop. Repeated,
// they are noted again (a hang-up often brings two). `interrupts`: SIGINT and SIGQUIT
// (Ctrl+C, Ctrl+\ in the shell that started a run without a display) too; on Windows,
// the console's Ctrl+C and Ctrl+Break. Without it, Windows' window program drops those of
// the console it was started from (they are another command's), and the screen reader
// leaves them to the system (win32_console.h).
void platform_watch_stop_signals(platform_wake* wake, bool interrupts);
// true when a stop signal came since the last call
bool platform_stop_signal_taken();

// True when nobody reads the start-up lines written to standard error: on Windows, the
// window program started from Explorer or a shortcut (no console of its parent, standard
// error neither a file, a pipe nor a device). The start-up faults are then shown in a box too.
bool platform_start_up_lines_unseen();

// ---- the runtime's lock ---------------------------------------------------------
struct platform_mutex;
platform_mutex* mutex_create();
void mutex_lock(platform_mutex* m);    // no-op on null
void mutex_unlock(platform_mutex* m);  // no-op on null

// ---- paths ----------------------------------------------------------------------
// full path of the running program file, or "" when unknown
bool platform_program_path(char* buffer, size_t size);
bool platform_current_directory(char* buffer, size_t size);
bool platform_change_directory(const char* path);

// ---- keyboard state -------------------------------------------------------
// Lock and modifier states as the runtime expects them from the system.
enum platform_key_state_id {
    pk_scroll_lock,
    pk_caps_lock,
    pk_num_lock,
    pk_left_shift,
    pk_right_shift,
    pk_left_ctrl,
    pk_right_ctrl,
    pk_left_alt,
    pk_right_alt,
    pk_count
};
// For lock keys: 1 when toggled on. For modifiers: 1 when held. 0 without a window front
// end (platform_window.h) that answers. May be called from any one thread at a time (an
// X11 front end keeps its own connection per thread).
int platform_key_state(platform_key_state_id id);
// When set, platform_key_state answers from this function instead (tests, and the
// terminal, where lock keys read as off). Not in the `platform` table: the default is the
// window front end's, installed above the library that holds the table.
extern int (*platform_key_state_override)(platform_key_state_id id);
// The file descriptor on which lock-state changes for the calling thread's key-state
// connection arrive, for frame_thread to sleep on; -1 without one (no window front end
// that has one, or the override is set).
int platform_key_state_fd();

// ---- dialogs and the window ---------------------------------------------------
// the program window's id for dialogs to attach to (0 before the window exists)
void platform_set_owner_window(unsigned long window_id);
// Ends every open dialog (its child process is killed and reaped); the boxes return 0.
// With `for_good`, no dialog is shown any more: the process is ending.
void platform_end_dialogs(bool for_good);
// Boxes the program draws itself (the terminal's) are ended by the same calls, for good:
// set once at start-up, called first by platform_end_dialogs.
extern void (*platform_end_own_dialogs)();
