// Flags shared between the four threads (window, game, frame, timer).
// Each is a std::atomic so that one thread's single store is seen by the polling
// readers; "writer -> readers" is noted beside each.
#pragma once

#include <atomic>
#include <cstdint>

// runtime_error, frame_thread (stop), key events (pause) -> game thread after each statement
extern std::atomic<int> event_pending;
// runtime_error; cleared by error_handler -> runtime operations, statement_hook
extern std::atomic<unsigned> pending_error;
// frame_thread -> statement_hook, wait_key, program_end, event_timer_thread
extern std::atomic<uint8_t> stop_requested;
// program_end, error dialog's No, Alt+F4 / Ctrl+Break -> frame_thread
extern std::atomic<uint8_t> program_stopping;
// window close hook (bit 0) -> frame_thread
extern std::atomic<int> close_requests;
// cleared by program_end -> frame_thread
extern std::atomic<int> program_handles_close;
// key events (Pause) -> statement_hook, wait_key
extern std::atomic<uint8_t> pause_active;
// park_game_thread, event_timer_thread -> frame_thread, runtime_exit; these bits
extern std::atomic<int> threads_parked;
enum : int {
    parked_game_thread = 1,
    parked_timer_thread = 2,
    parked_all = parked_game_thread | parked_timer_thread
};
// program_end -> frame_thread; initially 1
extern std::atomic<int> autodisplay;
// main -> screen changes (display-change handshake)
extern std::atomic<int> frame_thread_started;
// main, set before the game thread is started -> runtime_exit (stop it before closing files)
extern std::atomic<int> game_thread_running;

// ---- wake-ups ------------------------------------------------------------------------
// Nothing polls: a thread with nothing to do sleeps until another thread has work for it.

// frame_thread's wake-up: a screen change, the game waiting for a key, a close request, a
// stop, a display change. Any thread; cheap enough to call per change.
void wake_frame_thread();
// program_stopping set, then frame_thread woken to end the program (program end, the
// error dialog's No, Alt+F4, Ctrl+Break).
void request_program_stop();
// The game thread's wake-up: a key, Pause or its end, a stop. Any thread.
void wake_game_thread();
// Game thread: sleeps until `ready()` is true or `timeout_ms` passes (-1: no limit).
// `ready` is checked under the wake-up's lock, so a wake between the check and the
// sleep is not missed. Returns ready().
bool game_thread_wait(bool (*ready)(), int64_t timeout_ms);
// When set, game_thread_wait waits through it instead (the browser's one thread, which
// gives control back to the page while it waits).
extern bool (*game_thread_wait_hook)(bool (*ready)(), int64_t timeout_ms);
// First step of the stop sequence: stop_requested and event_pending, and the waiting game and
// timer threads woken, so the game thread parks at its next statement boundary.
void request_stop();
// The timer thread: sleeps until a stop is asked for (nothing is armed in this program).
void timer_thread_wait_for_stop();
// Start-up: makes frame_thread's wake-up (before the threads start).
void wake_ups_startup();
// frame_thread: sleeps until woken, `fd` (>= 0) has input, or `timeout_ms` (-1: none).
void frame_thread_sleep(int fd, int timeout_ms);

// Clock values set once by main before the threads start.
extern uint32_t start_clock;
extern int32_t start_ms_of_day;

// milliseconds since the process started (through the replaceable platform clock)
uint64_t clock_ms();
