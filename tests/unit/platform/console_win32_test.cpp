// The console's control events on Windows: the window program drops the Ctrl+C and
// Ctrl+Break of the console it was started from, a headless replay stops in order on them,
// the screen reader leaves them to the system; a close, log-off or shut-down always stops
// the game in order.
#include <gtest/gtest.h>
#include <windows.h>

#include "runtime/platform/win32/win32_console.h"

namespace {
struct console_case {
    DWORD event;
    win32_console_interrupts interrupts;
    win32_console_action expected;
};

const console_case cases[] = {
    {CTRL_C_EVENT, console_interrupts_dropped, console_event_dropped},
    {CTRL_BREAK_EVENT, console_interrupts_dropped, console_event_dropped},
    {CTRL_C_EVENT, console_interrupts_stop, console_event_stops},
    {CTRL_BREAK_EVENT, console_interrupts_stop, console_event_stops},
    {CTRL_C_EVENT, console_interrupts_end_process, console_event_passed_on},
    {CTRL_BREAK_EVENT, console_interrupts_end_process, console_event_passed_on},
    {CTRL_CLOSE_EVENT, console_interrupts_dropped, console_event_stops},
    {CTRL_LOGOFF_EVENT, console_interrupts_dropped, console_event_stops},
    {CTRL_SHUTDOWN_EVENT, console_interrupts_dropped, console_event_stops},
    {CTRL_CLOSE_EVENT, console_interrupts_end_process, console_event_stops},
    {CTRL_SHUTDOWN_EVENT, console_interrupts_stop, console_event_stops},
    // An event of a later system is not ours to take.
    {7, console_interrupts_dropped, console_event_passed_on},
    {3, console_interrupts_stop, console_event_passed_on},
};

TEST(console_win32, each_event_does_what_the_front_end_asks) {
    for (const console_case& c : cases)
        EXPECT_EQ(win32_console_event_action(c.event, c.interrupts), c.expected)
            << "event " << c.event << " use " << c.interrupts;
}
// The start-up lines go to standard error; a box shows them too only where nobody could
// read them: no console of the parent's attached and no file, pipe or device to write to.
TEST(console_win32, a_box_only_when_the_start_up_lines_reach_nobody) {
    struct row {
        bool console_attached;
        DWORD error_type;
        bool unseen;
    };
    const row rows[] = {
        {false, FILE_TYPE_UNKNOWN, true},  // Explorer, a shortcut: no handle
        {false, FILE_TYPE_REMOTE, true},   // nothing a program reads
        {false, FILE_TYPE_DISK, false},    // 2> a file
        {false, FILE_TYPE_PIPE, false},    // 2| another program
        {false, FILE_TYPE_CHAR, false},    // 2>NUL, or a console handle handed down
        {true, FILE_TYPE_UNKNOWN, false},  // cmd.exe's console, attached
        {true, FILE_TYPE_CHAR, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(win32_start_up_lines_unseen(r.console_attached, r.error_type), r.unseen)
            << r.console_attached << " " << r.error_type;
}
}  // namespace
