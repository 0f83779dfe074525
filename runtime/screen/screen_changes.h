// What tells frame_thread that the screen has something new to show, and when it is
// whole. Console statements count their changes; the game thread says when it waits
// for a key (what it printed is then complete); frame_thread builds a frame when the
// screen has settled, or at the latest a few milliseconds after the first change it has
// not built, so a screen printed in one go is never shown half done.
#pragma once

#include <cstdint>

// ---- game thread ---------------------------------------------------------------------
// The display page, its cursor, palette or layout changed. The first change after a
// frame wakes frame_thread; later ones only count.
void screen_changed();
// The game thread waits for a key: wakes frame_thread when a change is waiting.
void screen_settled();
// Changes so far (read_key compares it between two empty polls).
uint64_t screen_change_count();
// The display page was cleared whole (under the page lock); what is printed next is a
// screen drawn anew, even where it repeats the last one.
void screen_cleared();
// Whole clears so far.
uint64_t screen_clear_count();

// ---- frame_thread ---------------------------------------------------------------------
struct screen_change_view {
    uint64_t changes;        // screen_change_count at the reading
    bool settled;            // the game has waited for a key since the last change
    uint64_t first_unbuilt;  // clock_ms of the first change after the last build
};
// Reads the state; `now` stands for the first change when a change came in while the
// last frame was taken.
screen_change_view screen_changes_read(uint64_t built_changes, uint64_t now);
// Called just before a frame reads the page: changes from here on count for the next.
void screen_changes_taken();
// Any thread: screen_change_count when frame_thread last took the page into a frame.
uint64_t screen_changes_taken_count();
// Start-up.
void screen_changes_reset();
