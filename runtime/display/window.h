// The program's one window: set-up on window_thread, the freeglut callbacks and the
// window state the renderer shares. The state lives in display_state.cpp (core library,
// usable without a window); window_setup and the callbacks in window.cpp (sb_window).
#pragma once

#include <cstdint>

// ---- window state (window_thread only) -------------------------------------------
extern int32_t window_width, window_height;                    // client size from on_reshape
extern int32_t previous_window_width, previous_window_height;  // size before the last reshape
extern int32_t reshape_pending;                                // the renderer asked freeglut for a new size
extern int32_t window_reshaped;                                // on_reshape ran; the next display must redraw
extern double frame_rate;                                      // redisplays per second
extern int32_t window_created;
extern int32_t framebuffer_support;  // GL_EXT_framebuffer_object is available
extern const char* window_title;     // null: "Untitled"
// Set by the redisplay timer when it posts a redisplay; a display callback that finds it
// clear was asked for by the window system (an uncovered window) and must redraw.
extern int32_t redisplay_from_timer;

constexpr int32_t initial_window_width = 640;
constexpr int32_t initial_window_height = 400;

// Milliseconds the redisplay timer re-arms with: 1000 / rate truncated, minus the
// 4 ms the timer callback sleeps; never below 1.
int32_t redisplay_timer_delay(double rate);
// The title freeglut gets: window_title, or "Untitled".
const char* window_title_text();
// Whether the user may resize the window; this program answers 0.
int window_resizable_query();

// Display-name argument ("-display NAME") freeglut will use, or null for $DISPLAY.
const char* display_name_argument(int argc, char** argv);

// ---- the window itself (sb_window) -------------------------------------------------
// Ends the process with code 1 when no X display with GLX can be opened (the one named
// by -display, else $DISPLAY). Called before the runtime threads start.
void require_usable_display(int argc, char** argv);
// glutInit, the window, GLEW, the callbacks and the main loop; ends the process with
// code 1 when the display mode is not available. Never returns.
[[noreturn]] void window_setup(int argc, char** argv);
