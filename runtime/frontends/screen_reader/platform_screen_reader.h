// Standard input and output for the screen reader's plain lines: keys from a terminal in
// raw mode (given back on every way out, and while the process is stopped by Ctrl+Z) or
// bytes from a pipe or file; lines written whole. Nothing is ever written but the lines:
// no mode of the terminal's is switched by an escape sequence. Implementations:
// screen_reader_posix.cpp, screen_reader_win32.cpp (no job control there: suspending and
// resuming do nothing, and the input thread wakes the loop in place of a descriptor).
#pragma once

#include <cstddef>
#include <cstdint>

struct platform_wake;

// true when standard input is a terminal (its keys are read in raw mode); false for a
// pipe or a file (each byte a key).
bool platform_reader_input_is_terminal();
// Takes standard input over: raw mode when it is a terminal (every key as it comes, the
// output's line ends kept); from here on the modes are given back on SIGINT, SIGQUIT and
// the crash signals, which then end the process as they would have; SIGTSTP and SIGCONT
// signal `wake`. Writing to a reader that has gone is an error, not SIGPIPE. false
// (nothing changed) when raw mode cannot be had.
bool platform_reader_start(platform_wake* wake);
// The terminal's modes back as they were at start, for good; safe in a signal handler,
// only the first call does anything, and nothing without a terminal.
void platform_reader_restore();
// Ctrl+Z and SIGTSTP: the modes given back, then the process stopped as SIGTSTP would
// stop it; returns once it is continued (at once in an orphaned process group).
void platform_reader_suspend();
// After a stop (ours, or SIGSTOP's): raw mode again; false when there is no terminal or
// it has been given back for good.
bool platform_reader_resume();
// SIGTSTP and SIGCONT seen since the last call, as bits.
enum : int { reader_stop_asked = 1, reader_continued = 2 };
int platform_reader_job_signals();

// What is waiting on standard input without blocking: the byte count, 0 for nothing yet,
// -1 when the input has ended (the end of a pipe or file, a hung-up terminal).
int platform_reader_read(uint8_t* buffer, size_t size);
// The file descriptor to sleep on for input.
int platform_reader_input_fd();
// Writes the bytes whole to standard output; false when its reader has gone.
bool platform_reader_write(const char* bytes, size_t size);
