// The game thread's side of the keyboard: read_key takes one entry without waiting for
// a key; wait_key waits for a new press or a duration.
#include <atomic>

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

void key_wait_default_sleep(uint32_t ms) {
    // A press ends the wait, and so does a pause or a stop (the caller's statement hook
    // deals with those).
    game_thread_wait([] { return key_wake.load() != 0 || event_pending.load() != 0; },
                     ms == key_wait_forever ? -1 : static_cast<int64_t>(ms));
}

rt_string* read_key() {
    if (pending_error.load() != 0) return string_new(0, true);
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
        r->length = 0;
        return r;
    }
    empty_polls = 0;
    r->data[0] = entry.first;
    r->data[1] = entry.second;
    // An extended key keeps both bytes; a character (or a queued 0, 0) gives one.
    if (entry.first != 0 || entry.second == 0) r->length = 1;
    return r;
}

void wait_key(int32_t seconds, int32_t seconds_given) {
    if (pending_error.load() != 0) return;
    key_wake.store(0);
    double start = 0;
    // Without a duration there is no start time to measure from: wait for a key.
    double duration = seconds_given ? seconds * 1000.0 : 0.0;
    if (seconds_given) start = static_cast<double>(clock_ms());
    for (;;) {
        statement_hook(0, 0, nullptr);
        if (key_wake.load() != 0) return;
        if (stop_requested.load() != 0) return;
        if (!(duration > 0)) {
            screen_settled();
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
