/*
 * Checks how three shared frame slots pass between a builder and a renderer. A slot goes from free
 * to building when the builder takes it, to ready when finished, to shown when the renderer picks
 * it, and back to free once a newer frame replaces it. A growing sequence number decides which
 * frame is newer. The slots are global, so the tests begin with a reset, and the last test drives
 * both sides from two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "runtime/display/frame_builder.h"

namespace {
class frame_slots_test : public ::testing::Test {
   protected:
    void SetUp() override { frame_slots_reset(); }
    void TearDown() override { frame_slots_reset(); }

    // A frame built and finished by the builder side; returns its slot.
    int build_one() {
        int slot = builder_take_slot();
        EXPECT_GE(slot, 0);
        EXPECT_EQ(slot_state(slot), slot_building);
        builder_finish_slot(slot);
        return slot;
    }
    int count_in(uint32_t state) {
        int n = 0;
        for (int i = 0; i < frame_slot_count; ++i) n += slot_state(i) == state;
        return n;
    }
};

TEST_F(frame_slots_test, start_up_leaves_every_slot_free) {
    for (int i = 0; i < frame_slot_count; ++i) {
        EXPECT_EQ(slot_state(i), slot_free);
        EXPECT_EQ(slot_sequence(i), 0u);
        EXPECT_EQ(frame_slots[i].pixels, nullptr);
    }
    // 99 is neither -1 nor a slot number, so the -1 checked below must have been written by the
    // call even though there was no frame to pick.
    int previous = 99;
    EXPECT_EQ(renderer_pick_frame(&previous), -1);
    EXPECT_EQ(previous, -1);
}

TEST_F(frame_slots_test, builder_takes_the_last_free_slot_and_numbers_it) {
    EXPECT_EQ(builder_take_slot(), 2);
    EXPECT_EQ(slot_sequence(2), 1u);
    builder_finish_slot(2);
    EXPECT_EQ(latest_frame_sequence.load(), 1u);
    EXPECT_EQ(builder_take_slot(), 1);
    EXPECT_EQ(slot_sequence(1), 2u);
    builder_release_slot(1);
    EXPECT_EQ(slot_state(1), slot_free);
    EXPECT_EQ(latest_frame_sequence.load(), 2u);
}

TEST_F(frame_slots_test, frame_ready_between_two_draws_is_freed_unseen) {
    int older = build_one();
    int newer = build_one();
    int previous = 99;
    int shown = renderer_pick_frame(&previous);
    // Slots 2 and 1 hold frames 1 and 2. The pick takes frame 2 and frees slot 2, whose frame was
    // not shown.
    EXPECT_EQ(shown, newer);
    EXPECT_EQ(previous, -1);
    EXPECT_EQ(slot_state(newer), slot_shown);
    EXPECT_EQ(slot_state(older), slot_free);
    // Nothing newer: the same slot stays shown.
    EXPECT_EQ(renderer_pick_frame(&previous), newer);
    EXPECT_EQ(previous, newer);
    // A newer frame replaces it and frees the old shown one.
    int third = build_one();
    EXPECT_EQ(renderer_pick_frame(&previous), third);
    EXPECT_EQ(previous, newer);
    EXPECT_EQ(slot_state(newer), slot_free);
    EXPECT_EQ(count_in(slot_shown), 1);
}

TEST_F(frame_slots_test, builder_recycles_the_oldest_ready_frame_when_none_is_free) {
    build_one();
    renderer_pick_frame(nullptr);  // one shown
    int a = build_one();           // seq 2
    int b = build_one();           // seq 3
    ASSERT_EQ(count_in(slot_free), 0);
    int taken = builder_take_slot();
    EXPECT_EQ(taken, a) << "the oldest ready frame is dropped";
    EXPECT_EQ(slot_sequence(taken), 4u);
    builder_finish_slot(taken);
    // Slot a now carries number 4 and beats b with 3, so b is freed although it was never shown.
    EXPECT_EQ(renderer_pick_frame(nullptr), a);
    EXPECT_EQ(slot_state(b), slot_free);
}

TEST_F(frame_slots_test, nothing_to_take_when_every_slot_is_held) {
    build_one();
    renderer_pick_frame(nullptr);
    builder_take_slot();
    builder_take_slot();
    EXPECT_EQ(builder_take_slot(), -1);
}

// Builder and renderer hand slots over concurrently. The builder writes a slot's pixels
// only while it holds it in state 2 and stamps them with the slot's sequence; the
// renderer checks that the slot it shows carries one consistent stamp and that shown
// sequences only grow. Under ThreadSanitizer any overlap is also reported as a race.
TEST(frame_slots_stress, builder_and_renderer_never_hold_the_same_slot) {
    frame_slots_reset();
    constexpr int pixel_count = 256;
    for (frame_slot& s : frame_slots) {
        s.pixels = static_cast<uint32_t*>(calloc(pixel_count, 4));
        s.capacity = pixel_count * 4;
        s.width = 16;
        s.height = 16;
    }
    constexpr int frames = 100000;
    std::atomic<bool> done{false}, started{false};
    std::atomic<int> failures{0};
    std::thread builder([&] {
        while (!started.load()) std::this_thread::yield();
        for (int i = 0; i < frames; ++i) {
            int slot = builder_take_slot();
            // The renderer holds at most one slot, so the other two are free or ready here and one
            // of them can be taken. A refusal is therefore a failure.
            if (slot < 0) {
                failures.fetch_add(1);
                continue;
            }
            uint32_t stamp = static_cast<uint32_t>(slot_sequence(slot));
            for (int p = 0; p < pixel_count; ++p) frame_slots[slot].pixels[p] = stamp;
            // Every fifth frame is given back unfinished, so its number must not turn up on the
            // renderer's side.
            if (i % 5 == 4)
                builder_release_slot(slot);
            else
                builder_finish_slot(slot);
        }
        done.store(true);
    });
    uint64_t last_shown = 0;
    int draws = 0;
    started.store(true);
    // The check on draws keeps the loop going until one frame was drawn, even if the builder has
    // already ended.
    while (!done.load() || draws == 0) {
        int slot = renderer_pick_frame(nullptr);
        if (slot < 0) continue;
        uint64_t sequence = slot_sequence(slot);
        // An equal number is allowed, since the same frame stays shown when nothing newer is
        // ready.
        if (slot_state(slot) != slot_shown || sequence < last_shown) failures.fetch_add(1);
        last_shown = sequence;
        // The slot stays shown until this thread picks again, so its pixels can be read here
        // without a lock.
        const uint32_t* pixels = frame_slots[slot].pixels;
        for (int p = 0; p < pixel_count; ++p)
            if (pixels[p] != static_cast<uint32_t>(sequence)) {
                failures.fetch_add(1);
                break;
            }
        ++draws;
    }
    builder.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(draws, 0);
    int shown = 0;
    for (int i = 0; i < frame_slot_count; ++i) shown += slot_state(i) == slot_shown;
    EXPECT_EQ(shown, 1);
    frame_slots_reset();
}
}  // namespace
