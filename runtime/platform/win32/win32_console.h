// The console a window program may share with the commands typed after it (win32_platform.cpp):
// which of its control events end the program, stop it in order, or are dropped; and whether
// there is anything to read its start-up lines at all.
#pragma once

// What the console's Ctrl+C and Ctrl+Break mean to this program.
enum win32_console_interrupts {
    // Dropped: they belong to the other commands of the console the window program was
    // started from. The program's use from start-up on.
    console_interrupts_dropped,
    // The orderly stop, as a close (a headless replay, which has no keys of its own).
    console_interrupts_stop,
    // The system's handling, which ends the process (the screen reader, which plays in
    // the console and reads Ctrl+C there as a key).
    console_interrupts_end_process,
};

enum win32_console_action { console_event_passed_on, console_event_stops, console_event_dropped };

// What a console control event (CTRL_C_EVENT .. CTRL_SHUTDOWN_EVENT) does under `interrupts`.
win32_console_action win32_console_event_action(unsigned long event, win32_console_interrupts interrupts);

// True when the start-up lines reach nobody: no console was attached and standard error is
// of `error_type` (GetFileType's answer; FILE_TYPE_UNKNOWN for no handle), not a file, a
// pipe or a device the starter chose.
bool win32_start_up_lines_unseen(bool console_attached, unsigned long error_type);

// Sets what Ctrl+C and Ctrl+Break mean from now on; platform_watch_stop_signals with
// `interrupts` asks for console_interrupts_stop.
void platform_win32_console_interrupts(win32_console_interrupts interrupts);
