// The program's own options. The X11 window's options (-display NAME, -geometry WxH+X+Y,
// -direct, -indirect, -iconic, -gldebug, -sync) pass through to it: one that
// needs a value and has none is a wrong option, and of several -display only the last
// is passed on.
#pragma once

#include <string>

#include "runtime/control/replay.h"

enum command_line_action { run_program, show_help, show_version, bad_option };

struct command_line_options {
    command_line_action action;
    bool terminal;        // --terminal
    int scale;            // --scale N: 1..4; 0 when not given
    const char* wrong;    // the argument at fault when action is bad_option
    const char* record;   // --record FILE: the game's inputs written to FILE; null when not given
    const char* replay;   // --replay FILE: a recorded game played back; null when not given
    int replay_speed;     // --replay-speed N: N times as fast (0: as fast as can be shown); -1 when not given
    const char* screens;  // --screens DIR (with --replay): every shown screen as PNG and text
    bool headless;        // --headless (with --replay): no display, no terminal
    bool misplaced;  // bad_option: `wrong` is a replay option given without --replay (or --record with it)
    bool screen_reader;  // --screen-reader: each new screen as plain lines
};

// Reads the options and takes the program's own out of argv (argc updated), so the
// runtime and the window see the rest in their order.
command_line_options parse_command_line(int* argc, char** argv);

// What is wrong with a bad_option command line, as one line (without the program's name).
std::string command_line_fault(const command_line_options& options);

// Process exit codes.
enum : int {
    exit_success = 0,
    exit_cannot_start = 1,
    exit_usage = 2,
    exit_recording_incomplete = replay_incomplete_exit_code,  // --record: a write failed
};

// The usage text --help prints.
extern const char usage_text[];
extern const char version_text[];
