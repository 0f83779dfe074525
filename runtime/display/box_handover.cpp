// The error box handed between its caller and a front end's loop (box_handover.h).
#include "runtime/display/box_handover.h"

#include "runtime/display/display_state.h"
#include "runtime/platform/platform.h"

namespace {
thread_local bool loop_thread = false;
}  // namespace

void box_handover_on_loop_thread() {
    loop_thread = true;
}

int box_handover_ask(box_handover* handover, const char* text, const char* caption, bool yes_no,
                     void (*opened)(const handed_box& box)) {
    if (loop_thread) return 0;
    std::unique_lock<std::mutex> lock(handover->mutex);
    // A second asker queues here until the box before it has closed, or gives up once boxes have
    // ended.
    handover->changed.wait(lock, [handover] { return !handover->box.open || handover->ended; });
    if (handover->ended) return 0;
    // Only the pointers are kept, which works because the caller stays blocked below until the box
    // is cleared. Answer 0 marks it as unanswered, so the loop must answer with something else.
    handover->box = {text, caption, yes_no, 0, 0, true};
    if (opened != nullptr) opened(handover->box);
    platform_wake_signal(window_wake);
    handover->changed.wait(lock, [handover] { return handover->box.answer != 0 || handover->ended; });
    const int answer = handover->box.answer;
    handover->box = {};
    lock.unlock();
    // Queued askers and a waiting caller share this condition with different predicates, so waking
    // just one could pick a thread that cannot go on.
    handover->changed.notify_all();
    if (handover->wake_on_close) platform_wake_signal(window_wake);
    return answer;
}

bool box_handover_waits(const box_handover& handover) {
    return handover.box.open && handover.box.answer == 0 && !handover.ended;
}

void box_handover_end(box_handover* handover) {
    {
        std::lock_guard<std::mutex> lock(handover->mutex);
        handover->ended = true;
    }
    handover->changed.notify_all();
}
