#include "runtime/screen/screen_changes.h"

#include <atomic>

#include "runtime/control/shared_flags.h"

namespace {
std::atomic<uint64_t> change_count{0};
std::atomic<uint64_t> clear_count{0};
// change_count when the game last waited for a key; ~0 before the first wait
std::atomic<uint64_t> settled_at{~uint64_t{0}};
// clock_ms + 1 of the first change not yet taken into a frame; 0 when none
std::atomic<uint64_t> first_unbuilt_plus_one{0};
// change_count when frame_thread last took the page into a frame
std::atomic<uint64_t> taken_at{0};
}  // namespace

void screen_changed() {
    change_count.fetch_add(1);
    uint64_t none = 0;
    if (first_unbuilt_plus_one.compare_exchange_strong(none, clock_ms() + 1)) wake_frame_thread();
}

void screen_settled() {
    settled_at.store(change_count.load());
    if (first_unbuilt_plus_one.load() != 0) wake_frame_thread();
}

uint64_t screen_change_count() {
    return change_count.load();
}

void screen_cleared() {
    clear_count.fetch_add(1);
}

uint64_t screen_clear_count() {
    return clear_count.load();
}

screen_change_view screen_changes_read(uint64_t built_changes, uint64_t now) {
    screen_change_view view{};
    view.changes = change_count.load();
    view.settled = settled_at.load() == view.changes;
    uint64_t first = first_unbuilt_plus_one.load();
    if (view.changes != built_changes && first == 0) {
        // Changed while the last frame was read: count from now.
        uint64_t none = 0;
        first_unbuilt_plus_one.compare_exchange_strong(none, now + 1);
        first = first_unbuilt_plus_one.load();
    }
    view.first_unbuilt = first == 0 ? now : first - 1;
    return view;
}

void screen_changes_taken() {
    taken_at.store(change_count.load());
    first_unbuilt_plus_one.store(0);
}

uint64_t screen_changes_taken_count() {
    return taken_at.load();
}

void screen_changes_reset() {
    change_count.store(0);
    clear_count.store(0);
    settled_at.store(~uint64_t{0});
    first_unbuilt_plus_one.store(0);
    taken_at.store(0);
}
