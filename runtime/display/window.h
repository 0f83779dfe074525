// The program's one window, answered by each window front end (x11_window/,
// win32_window/; sb_window): set-up on window_thread and its loop. The window state the
// renderer shares is in display_state.h.
#pragma once

// Ends the process with code 1 when no X display with GLX can be opened (the one named
// by -display, else $DISPLAY). Called before the runtime threads start.
void require_usable_display(int argc, char** argv);
// glutInit, the window, GLEW, the callbacks and the main loop; ends the process with
// code 1 when the display mode is not available. Never returns.
[[noreturn]] void window_setup(int argc, char** argv);
