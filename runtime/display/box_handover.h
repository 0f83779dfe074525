// An error box handed from the thread that asks it (the game thread, or frame_thread for
// an alert) to the loop of a front end that draws its boxes itself and answers them from
// its keys (the terminal, the plain lines). One box is open at a time, as the window's
// modal boxes come one after another, and every way out of the program ends the open one
// without an answer, so that a stop is not held up by an answer that may never come.
#pragma once

#include <condition_variable>
#include <mutex>

struct handed_box {
    const char* text;  // the caller's, while it waits in the box
    const char* caption;
    bool yes_no;
    int selected;  // the button the loop's selection stands on (0 first), for loops that keep one
    int answer;    // 0 while open
    bool open;
};

// What the asking thread and the loop share: `box` and `ended` are read and changed under
// `mutex`, and `changed` is notified when an answer is given, a box closes or boxes end.
struct box_handover {
    std::mutex mutex;
    std::condition_variable changed;
    handed_box box = {};
    // Set for good by every way out: the open box ends without an answer, later ones are
    // not shown (as the program's end ends a dialog child).
    bool ended = false;
    // The loop is woken once more when a box closes, to draw what it covered again.
    bool wake_on_close = false;
};

// Marks this thread as the front end's loop, which cannot wait for its own answer: a box
// asked on it answers 0 at once.
void box_handover_on_loop_thread();

// The asking side of platform.message_box: waits for the box before it to close, opens
// this one, calls `opened` (when not null, with `mutex` held), wakes the loop
// (window_wake) and waits for the answer. 0 when boxes ended before or while it waited
// (the caller then sees the program stopping), or on the loop's own thread.
int box_handover_ask(box_handover* handover, const char* text, const char* caption, bool yes_no,
                     void (*opened)(const handed_box& box));

// Whether the open box still waits for its answer and boxes have not ended; `mutex` held.
bool box_handover_waits(const box_handover& handover);

// Ends the open box and every later one, for good: the thread waiting in it comes back.
void box_handover_end(box_handover* handover);
