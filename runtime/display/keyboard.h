// Keyboard: key events from the window, the held-keys list, the BIOS-style queue in
// low memory, keyboard flag bytes, and reading keys / waiting for a key.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/values/rt_string.h"

// window_thread callbacks
void on_key_down(unsigned char key, int x, int y);
void on_key_up(unsigned char key, int x, int y);
void on_special_down(int key, int x, int y);
void on_special_up(int key, int x, int y);

void key_press(int32_t key_code);
void key_release(int32_t key_code);
int key_is_down(int32_t key_code);
void update_keyboard_flags();

// Start-up: read the lock and modifier states, update the flags, empty the queue
void keyboard_startup();
// frame_thread, on passes with phase bit 0: compare the lock toggles with the bookkeeping
void check_lock_keys();
// window_thread, when the window gains (1) or loses (0) the keyboard focus: on losing it
// every held key is released (its release goes to another window); on gaining it the
// held Shift, Ctrl and Alt keys are read from the window system.
void keyboard_focus_changed(int focused);

rt_string* read_key();
void wait_key(int32_t seconds, int32_t seconds_given);

// ---- shared with the window layer and the tests ---------------------------------

// Set by every key press (and by timed events); cleared and polled by wait_key.
extern std::atomic<int> key_wake;

// How wait_key waits between polls: up to `ms` milliseconds, ending early on a key
// press. Replaceable so tests can count the waits and move an injected clock. Not in the
// `platform` table: it is the keyboard's own wait, not a system service.
extern void (*key_wait_sleep)(uint32_t ms);
void key_wait_default_sleep(uint32_t ms);
// wait_key's wait with no duration: until a key, a pause or a stop.
constexpr uint32_t key_wait_forever = ~uint32_t{0};

// Playing a replay: called on the game thread each time the game waits for a key with
// what it printed settled (the replay's screens are taken there). Null: nothing taken.
extern void (*replay_screen_point)();
// Called on the game thread each time the game waits for a key with what it printed
// settled: read_key finding the queue empty (`any_key` false: only a queued key ends the
// wait), wait_key without a duration (`any_key` true: any press ends it), and a replay's
// recorded waits likewise. For a front end that follows the game's waits (the screen
// reader writes the new lines there); null: nothing is called.
extern void (*key_wait_hook)(bool any_key);

// keyboard_flags bytes 1 and 2 (low memory 0x417 and 0x418)
uint8_t keyboard_flags_byte(int which);
