// Runtime errors, the statement hook and parking the game thread.
#pragma once

#include <cstdint>

// Records the first pending error (immediate errors end the program at once).
// Returns the number now pending. Callable from any thread.
unsigned runtime_error(int error_number);

// Called by the game routine after a statement while event_pending is set, and by
// wait_key on each poll with (0, 0, nullptr).
void statement_hook(unsigned line, unsigned sub_line, const char* sub_name);
void error_handler();
[[noreturn]] void park_game_thread();

// Message text for an error number ("Unprintable error" when there is none).
const char* error_message(unsigned error_number);

// The modal box, owned by the program window once it exists.
int show_message_box(const char* text, const char* caption, unsigned style);

// While set, statement_hook returns at once (unused by this program).
extern int hook_disabled;

// Location recorded when the hook found an error pending.
extern unsigned error_line, error_sub_line;
extern const char* error_sub_name;

// Ends the process with `code`: every way out goes through here (the stop sequence,
// critical and immediate errors, the window's exits). One thread ends the process;
// a game thread that is still running is first stopped at a statement boundary (an
// open dialog of its own is ended for that), then all files are closed and every
// open dialog is ended. Any other thread that tries to end the process meanwhile
// steps aside (the game thread parks).
[[noreturn]] void runtime_exit(int code);
// True on the thread that is ending the process (inside runtime_exit, or an immediate
// error's ending).
bool runtime_exit_on_this_thread();

// First call on the game thread: lets runtime_exit tell it from the other threads.
void enter_game_thread();

// Seam for the file layer: the stop sequence and runtime_exit call this to close all
// files. Set by the file layer at start-up; null means nothing to close. Not in the
// `platform` table: the file layer above sets it, so the base needs no upward include.
extern void (*close_all_files_hook)();
