// The game thread's side of the keyboard: read_key takes one entry without waiting for
// a key; wait_key waits for a new press or a duration.
#include <atomic>

#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/keyboard_queue.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen_changes.h"

void (*key_wait_sleep)(uint32_t ms) = key_wait_default_sleep;

namespace {
// A menu polls read_key in a loop. Empty polls return at once at first (a loop that
// empties the queue, or reads a few keys more than were typed, ends as before); after
// this many in a row with nothing printed in between, the loop is waiting for a key,
// and each further poll sleeps until a key, Pause, a stop or anything else that wants
// the game at a statement boundary. Game thread only.
constexpr uint32_t empty_polls_before_sleep = 16;
uint32_t empty_polls = 0;
uint64_t changes_at_empty_poll = 0;

uint8_t flags_at_sleep[2] = {};

// Until a key is queued, the game is wanted at a statement boundary, or the keyboard
// flag bytes change (a loop may watch them as well).
void sleep_until_key() {
    flags_at_sleep[0] = keyboard_flags_byte(1);
    flags_at_sleep[1] = keyboard_flags_byte(2);
    game_thread_wait(
        [] {
            return !key_buffer_empty() || event_pending.load() != 0 ||
                   keyboard_flags_byte(1) != flags_at_sleep[0] || keyboard_flags_byte(2) != flags_at_sleep[1];
        },
        -1);
}
}  // namespace

void (*replay_screen_point)() = nullptr;
void (*key_wait_hook)(bool any_key) = nullptr;

namespace {
uint32_t time_since_start() {
    return static_cast<uint32_t>(clock_ms()) - start_clock;
}

rt_string* no_key() {
    return string_new(0, true);
}

// A replay at speed 0 with a display: a step is not given before frame_thread has taken
// what the game printed into a frame, so every screen is shown (briefly).
void wait_for_screen_shown() {
    if (replay_speed() != 0 || !replay_shows_screens) return;
    for (int waited = 0; waited < 250 && screen_changes_taken_count() < screen_change_count(); ++waited) {
        if (stop_requested.load() != 0) return;
        game_thread_wait([] { return stop_requested.load() != 0; }, 1);
    }
}

// A replay's read_key: the empty looks at the queue as recorded, then the recorded key
// at its time. The keyboard's queue is not looked at.
rt_string* replayed_key() {
    replay_event step{};
    const replay_next_result result = replay_next(replay_key, &step);
    if (result != replay_step_taken) {
        screen_settled();
        if (replay_screen_point) replay_screen_point();
        if (key_wait_hook) key_wait_hook(false);
        if (result != replay_step_not_yet) {
            replay_end_of_input(result, "looked for a key");
            park_game_thread();
        }
        replay_empty_poll();
        // A recorded run of empty looks may be very long: others get the processor meanwhile
        // (on the page, the browser: it draws, and takes Esc).
        platform_yield();
        return no_key();
    }
    wait_for_screen_shown();
    // A stop during the wait: the game parks at its next statement.
    if (!replay_pace(step.time)) return no_key();
    rt_string* r = string_new(2, true);
    r->data[0] = step.first;
    r->data[1] = step.second;
    if (step.first != 0 || step.second == 0) r->length = 1;
    return r;
}

// A replay's wait for a key: ended by the recorded key at its time.
void replayed_wait() {
    statement_hook(0, 0, nullptr);
    if (stop_requested.load() != 0) return;
    screen_settled();
    if (replay_screen_point) replay_screen_point();
    if (key_wait_hook) key_wait_hook(true);
    replay_event step{};
    const replay_next_result result = replay_next(replay_wait, &step);
    if (result != replay_step_taken) {
        replay_end_of_input(result, "waited for a key");
        park_game_thread();
    }
    wait_for_screen_shown();
    replay_pace(step.time);
}
}  // namespace

void key_wait_default_sleep(uint32_t ms) {
    // A press ends the wait, and so does a pause or a stop (the caller's statement hook
    // deals with those).
    game_thread_wait([] { return key_wake.load() != 0 || event_pending.load() != 0; },
                     ms == key_wait_forever ? -1 : static_cast<int64_t>(ms));
}

rt_string* read_key() {
    if (pending_error.load() != 0) {
        replay_empty_poll();
        return no_key();
    }
    if (replay_mode == replay_playing) return replayed_key();
    if (key_buffer_empty()) {
        // What the game printed is whole now: show it.
        screen_settled();
        const uint64_t changes = screen_change_count();
        if (empty_polls == 0 || changes != changes_at_empty_poll) {
            empty_polls = 0;
            changes_at_empty_poll = changes;
        }
        if (empty_polls < empty_polls_before_sleep)
            ++empty_polls;
        else
            sleep_until_key();
    }
    rt_string* r = string_new(2, true);
    key_entry entry{};
    if (!key_buffer_take(&entry)) {
        replay_empty_poll();
        // After the empty look is noted: a key given from here on is taken by a later
        // look, so a recording holds a wait at every point this hook saw one.
        if (key_wait_hook) key_wait_hook(false);
        r->length = 0;
        return r;
    }
    empty_polls = 0;
    if (replay_mode == replay_recording) replay_note_key(time_since_start(), entry.first, entry.second);
    r->data[0] = entry.first;
    r->data[1] = entry.second;
    // An extended key keeps both bytes; a character (or a queued 0, 0) gives one.
    if (entry.first != 0 || entry.second == 0) r->length = 1;
    return r;
}

void wait_key(int32_t seconds, int32_t seconds_given) {
    if (pending_error.load() != 0) return;
    if (replay_mode == replay_playing) {
        replayed_wait();
        return;
    }
    key_wake.store(0);
    double start = 0;
    // Without a duration there is no start time to measure from: wait for a key.
    double duration = seconds_given ? seconds * 1000.0 : 0.0;
    if (seconds_given) start = static_cast<double>(clock_ms());
    for (;;) {
        statement_hook(0, 0, nullptr);
        if (key_wake.load() != 0) {
            // Ctrl+Break and Alt+F4 wake the wait as any key does; the game ends there,
            // so a replay ends there too rather than going on past the wait.
            if (replay_mode == replay_recording && program_stopping.load() == 0)
                replay_note_wait(time_since_start());
            return;
        }
        if (stop_requested.load() != 0) return;
        if (!(duration > 0)) {
            screen_settled();
            if (key_wait_hook) key_wait_hook(true);
            key_wait_sleep(key_wait_forever);
            continue;
        }
        double now = static_cast<double>(clock_ms());
        if (start > now) return;
        double elapsed = now - start;
        if (elapsed >= duration) return;
        int64_t remaining = static_cast<int64_t>(duration - elapsed);
        if (remaining == 0) remaining = 1;
        if (remaining <= 9) {
            key_wait_sleep(static_cast<uint32_t>(remaining));
            return;
        }
        key_wait_sleep(9);
    }
}
