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
// park_game_thread (bit 1), event_timer_thread (bit 2) -> frame_thread
extern std::atomic<int> threads_parked;
// program_end -> frame_thread; initially 1
extern std::atomic<int> autodisplay;
// main -> screen changes (display-change handshake)
extern std::atomic<int> frame_thread_started;
// main, set before the game thread is started -> runtime_exit (stop it before closing files)
extern std::atomic<int> game_thread_running;

// Clock values set once by main before the threads start.
extern uint32_t start_clock;
extern int32_t start_ms_of_day;

// milliseconds since the process started (through the replaceable platform clock)
uint64_t clock_ms();
