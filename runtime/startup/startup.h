// Process start-up, the thread entries and the stop sequence.
#pragma once

#include <cstddef>

using game_routine_entry = void (*)();

// Start-up before the threads: tables, low memory, strings, program folder, command
// line, clock, fonts, palettes and the text screen. Single-threaded.
void runtime_startup(int argc, char** argv);
// Takes the key states (from X, or from platform_key_state_override when set), then
// starts game_thread (running `routine`), event_timer_thread and frame_thread.
void runtime_start_threads(game_routine_entry routine);
// The whole program: startup, threads, then the window and its main loop (never returns).
[[noreturn]] void runtime_main(int argc, char** argv, game_routine_entry routine);

// A fault that ends the start-up: the line "spellbattle: TEXT" on standard error, and the
// text in a message box too when nobody reads that line (platform_start_up_lines_unseen).
void start_up_fault(const char* text);

// The command-line text: the arguments after the program name joined by single spaces.
extern char* command_line_text;

// Folder part of a program path: cut at the last '\\' or '/', or just after the last
// ':' (a bare drive); unchanged when there is none. Writes into `out` (size >= strlen+1).
void program_folder_of(const char* path, char* out, size_t out_size);
