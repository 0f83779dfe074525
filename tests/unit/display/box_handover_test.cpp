// The error box handed between the thread that asks it and a front end's loop.
#include "runtime/display/box_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {
std::string opened_text;

void note_opened(const handed_box& box) {
    opened_text = box.text;
}

// Waits (as the loop would) until a box with `text` waits for its answer.
void wait_for_box(box_handover* handover, const char* text) {
    for (;;) {
        {
            // The lock ends with the inner block, before the yield, so that the asking thread can
            // take the mutex and put its box in place.
            std::lock_guard<std::mutex> lock(handover->mutex);
            if (box_handover_waits(*handover) && std::string(handover->box.text) == text) return;
        }
        std::this_thread::yield();
    }
}

void answer(box_handover* handover, int value) {
    {
        // The answer is written under the mutex the asker checks it with. The notification follows
        // after the unlock, so the woken thread can take the mutex at once.
        std::lock_guard<std::mutex> lock(handover->mutex);
        handover->box.answer = value;
    }
    handover->changed.notify_all();
}

TEST(box_handover, the_loops_answer_comes_back_to_the_asker_and_closes_the_box) {
    box_handover handover;
    opened_text.clear();
    // -1 is not a result the test expects, so a missing assignment cannot be mistaken for the 0
    // that means no answer.
    int got = -1;
    std::thread asker([&] { got = box_handover_ask(&handover, "Save?", "Game", true, note_opened); });
    wait_for_box(&handover, "Save?");
    {
        std::lock_guard<std::mutex> lock(handover.mutex);
        EXPECT_STREQ(handover.box.caption, "Game");
        EXPECT_TRUE(handover.box.yes_no);
    }
    EXPECT_EQ(opened_text, "Save?");
    answer(&handover, 7);
    asker.join();
    EXPECT_EQ(got, 7);
    std::lock_guard<std::mutex> lock(handover.mutex);
    EXPECT_FALSE(handover.box.open);
    EXPECT_FALSE(box_handover_waits(handover));
}

TEST(box_handover, a_second_box_waits_until_the_first_is_answered) {
    box_handover handover;
    int first = -1, second = -1;
    std::thread one([&] { first = box_handover_ask(&handover, "one", "A", false, nullptr); });
    wait_for_box(&handover, "one");
    std::atomic<bool> two_started{false};
    std::thread two([&] {
        // Set just before the call that blocks. The main thread waits for it and then sleeps 20
        // ms, so the second asker has most likely reached the handover when the box is checked to
        // be still "one".
        two_started.store(true);
        second = box_handover_ask(&handover, "two", "B", true, nullptr);
    });
    while (!two_started.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> lock(handover.mutex);
        EXPECT_STREQ(handover.box.text, "one");
    }
    answer(&handover, 1);
    // Waiting for the text "two" makes sure the first box is gone; answering earlier could give
    // the 6 to the wrong asker.
    wait_for_box(&handover, "two");
    answer(&handover, 6);
    one.join();
    two.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 6);
}

TEST(box_handover, ending_boxes_brings_the_waiting_asker_back_with_no_answer_and_shows_no_later_one) {
    box_handover handover;
    int got = -1;
    std::thread asker([&] { got = box_handover_ask(&handover, "Quit?", "Game", true, nullptr); });
    wait_for_box(&handover, "Quit?");
    box_handover_end(&handover);
    asker.join();
    EXPECT_EQ(got, 0);
    opened_text.clear();
    // Asked on the test's own thread with nobody left to answer, so this call has to return 0 by
    // itself. The empty opened_text then shows that the opening callback was not run.
    EXPECT_EQ(box_handover_ask(&handover, "later", "Game", false, note_opened), 0);
    EXPECT_EQ(opened_text, "");
    std::lock_guard<std::mutex> lock(handover.mutex);
    EXPECT_FALSE(handover.box.open);
}

TEST(box_handover, the_loop_thread_gets_no_answer_and_opens_no_box) {
    box_handover handover;
    int got = -1;
    std::thread loop([&] {
        // The loop is what answers boxes, so a box asked on its own thread would wait for itself.
        // Once the thread has declared itself the loop, asking must return 0 at once.
        box_handover_on_loop_thread();
        got = box_handover_ask(&handover, "own", "Loop", false, nullptr);
    });
    loop.join();
    EXPECT_EQ(got, 0);
    std::lock_guard<std::mutex> lock(handover.mutex);
    EXPECT_FALSE(handover.box.open);
}
}  // namespace
