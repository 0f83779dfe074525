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

// Closes every open file, flushes and ends the process with `code`. Used by every
// exit that is not on the window thread (the stop sequence, critical errors).
[[noreturn]] void runtime_exit(int code);

// Seam for the file layer: the stop sequence and runtime_exit call this to close all
// files. Set by the file layer at start-up; null means nothing to close.
extern void (*close_all_files_hook)();
