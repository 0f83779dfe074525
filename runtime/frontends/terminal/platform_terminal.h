// The text terminal on standard input and output, for playing without a window:
// terminfo, raw mode, the alternate screen, resize and input wake-ups, suspend and resume,
// and giving the terminal back as it was on every way out. Implementation: terminal_terminfo.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

struct platform_wake;

// true when standard input and standard output are both terminals
bool platform_terminal_present();
// Reads the terminfo entry of $TERM; false when there is none usable. Needed before the
// capability queries below and before platform_terminal_start.
bool platform_terminal_load();
// Takes the terminal over: raw mode, the alternate screen, the keypad's transmit mode,
// the cursor hidden, standard input non-blocking. From here on the terminal is given
// back (platform_terminal_restore) on SIGINT, SIGQUIT and the crash signals, which then
// end the process as they would have; a resize, SIGTSTP and SIGCONT signal `wake`
// (SIGTERM and SIGHUP: platform_watch_stop_signals).
// false (nothing changed) when the terminal cannot be switched to raw mode.
bool platform_terminal_start(platform_wake* wake);
// Modes, colours, cursor and screen back as they were at start, for good; safe in a
// signal handler, and only the first call does anything. It waits for a burst being
// written to end, and nothing is written after it.
void platform_terminal_restore();
// Ctrl+Z and SIGTSTP, on the loop's thread: the terminal given back as by the restore,
// then the process stopped as SIGTSTP would stop it; returns once it is continued (at
// once in an orphaned process group, which the system does not stop).
void platform_terminal_suspend();
// After a stop (ours, or one we could not see): raw mode and the screen's modes again.
// true when the terminal is ours (the caller then draws the whole screen); false once it
// has been given back for good.
bool platform_terminal_resume();
// SIGTSTP and SIGCONT seen since the last call, as bits.
enum : int { terminal_stop_asked = 1, terminal_continued = 2 };
int platform_terminal_job_signals();

// terminfo capabilities of $TERM: a string (null when absent), a number (-1), a flag
bool platform_terminal_size(int* width, int* height);
const char* platform_terminal_string(const char* name);
int platform_terminal_number(const char* name);
bool platform_terminal_flag(const char* name);

// true once for each resize since the last call
bool platform_terminal_resized();
// Writes a burst whole (retrying short writes), never across a restore; false when the
// terminal is gone or no longer ours.
bool platform_terminal_write(const char* bytes, size_t size);
// What is waiting on standard input without blocking: the byte count, 0 for nothing,
// -1 when the terminal has gone (a read error such as EIO after a hang-up).
int platform_terminal_read(uint8_t* buffer, size_t size);
// The file descriptor to sleep on for input (standard input).
int platform_terminal_input_fd();
