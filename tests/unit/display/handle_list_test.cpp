/*
 * Checks a list that gives out integer handles and keeps one fixed-size record for each. Adding
 * returns a handle, looking it up gives the record's address, and the record leads back to its
 * handle through a word kept apart from the user data. Removing makes the handle invalid and puts
 * it on a stack of free handles for later adds. The tests hold on to record addresses while the
 * list grows, because a lookup beside a running add relies on records staying where they are.
 */
#include "runtime/display/handle_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {
// Lists live as long as the process in the runtime; the tests keep theirs reachable too.
// (A plain array: it must still hold them when the leak check runs after destructors.)
handle_list* kept_lists[256];
int kept_count = 0;
handle_list* keep(handle_list* list) {
    // Past 256 lists the pointer is returned but no longer recorded, so the array is not overrun.
    if (kept_count < 256) kept_lists[kept_count++] = list;
    return list;
}
}  // namespace

namespace {
struct sample_record {
    int32_t value;
    double weight;
    void* pointer;
};

TEST(handle_list, first_handles_count_up_from_one_and_bounds_give_none) {
    handle_list* list = keep(list_new(sizeof(sample_record)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list_add(list), 1);
    EXPECT_EQ(list_add(list), 2);
    EXPECT_EQ(list_add(list), 3);
    EXPECT_EQ(list_highest(list), 3);
    EXPECT_EQ(list_get(list, 0), nullptr);
    EXPECT_EQ(list_get(list, 4), nullptr);
    EXPECT_EQ(list_get(list, -1), nullptr);
    for (int h = 1; h <= 3; ++h) {
        void* record = list_get(list, h);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(list_handle_of(list, record), h);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(sample_record), 0u) << "handle " << h;
    }
}

TEST(handle_list, freed_handles_come_back_newest_first_with_zeroed_data) {
    handle_list* list = keep(list_new(sizeof(sample_record)));
    for (int i = 0; i < 3; ++i) list_add(list);
    for (int h = 1; h <= 3; ++h) static_cast<sample_record*>(list_get(list, h))->value = 100 + h;
    void* record2 = list_get(list, 2);
    void* record3 = list_get(list, 3);
    EXPECT_EQ(list_remove(list, 2), -1);
    EXPECT_EQ(list_remove(list, 3), -1);
    EXPECT_EQ(list_get(list, 2), nullptr);
    // The storage outlives the removal, so the old address can still be asked. It now answers 0,
    // which is not a handle.
    EXPECT_EQ(list_handle_of(list, record2), 0);
    // Handles 2 and 3 were freed in that order, so the stack gives 3, then 2, and the new handle 4
    // follows once it is empty.
    EXPECT_EQ(list_add(list), 3);
    EXPECT_EQ(list_add(list), 2);
    // The same storage is reused, its user data zeroed.
    EXPECT_EQ(list_get(list, 3), record3);
    EXPECT_EQ(list_get(list, 2), record2);
    EXPECT_EQ(static_cast<sample_record*>(record2)->value, 0);
    EXPECT_EQ(static_cast<sample_record*>(record3)->value, 0);
    EXPECT_EQ(static_cast<sample_record*>(list_get(list, 1))->value, 101);
    EXPECT_EQ(list_add(list), 4);
}

TEST(handle_list, removing_twice_frees_the_handle_once) {
    handle_list* list = keep(list_new(sizeof(sample_record)));
    list_add(list);
    list_add(list);
    EXPECT_EQ(list_remove(list, 1), -1);
    // -1 means the handle was removed, 0 that nothing was live under it.
    EXPECT_EQ(list_remove(list, 1), 0);
    EXPECT_EQ(list_add(list), 1);
    EXPECT_EQ(list_add(list), 3) << "handle 1 must have been on the free stack only once";
}

TEST(handle_list, removing_handles_that_are_not_live_changes_nothing) {
    handle_list* list = keep(list_new(sizeof(sample_record)));
    list_add(list);
    for (int32_t h : {0, -1, -100, 2, 1000}) EXPECT_EQ(list_remove(list, h), 0) << "handle " << h;
    EXPECT_NE(list_get(list, 1), nullptr);
    EXPECT_EQ(list_add(list), 2);
}

TEST(handle_list, records_never_move_while_the_list_grows) {
    handle_list* list = keep(list_new(sizeof(sample_record)));
    list_add(list);
    auto* first = static_cast<sample_record*>(list_get(list, 1));
    first->value = 4242;
    std::vector<void*> seen{nullptr, first};
    for (int i = 2; i <= 5000; ++i) {
        ASSERT_EQ(list_add(list), i);
        seen.push_back(list_get(list, i));
        static_cast<sample_record*>(seen.back())->value = i;
    }
    for (int i = 1; i <= 5000; ++i) {
        ASSERT_EQ(list_get(list, i), seen[static_cast<size_t>(i)]) << "handle " << i;
        ASSERT_EQ(static_cast<sample_record*>(seen[static_cast<size_t>(i)])->value, i == 1 ? 4242 : i);
    }
}

TEST(handle_list, odd_record_sizes_keep_user_data_and_handle_word_apart) {
    handle_list* list = keep(list_new(5));
    for (int i = 0; i < 20; ++i) list_add(list);
    // All 20 records are filled before a handle is read back, so a write that spills into a
    // neighbour's handle word shows up as well as one into the record's own.
    for (int h = 1; h <= 20; ++h) memset(list_get(list, h), 0xFF, 5);
    for (int h = 1; h <= 20; ++h) EXPECT_EQ(list_handle_of(list, list_get(list, h)), h);
}

// list_get needs no lock while another thread adds: every published handle resolves to
// a record that carries that handle.
TEST(handle_list, lookups_run_beside_adds_without_a_lock) {
    handle_list* list = keep(list_new_locked(sizeof(sample_record)));
    constexpr int count = 20000;
    std::atomic<bool> done{false};
    std::thread adder([&] {
        for (int i = 0; i < count; ++i) list_add(list);
        done.store(true);
    });
    int checks = 0;
    while (!done.load() || checks == 0) {
        int32_t highest = list_highest(list);
        // The newest eight handles are the likeliest to be read just as they are published: with a
        // highest of 100 these are 100 down to 93.
        for (int32_t h = highest; h > 0 && h > highest - 8; --h) {
            void* record = list_get(list, h);
            ASSERT_NE(record, nullptr) << "handle " << h;
            ASSERT_EQ(list_handle_of(list, record), h);
            ++checks;
        }
    }
    adder.join();
    EXPECT_EQ(list_highest(list), count);
}

// Two threads adding and removing on a locked list never hold the same handle.
TEST(handle_list, locked_list_never_hands_one_handle_to_two_threads) {
    handle_list* list = keep(list_new_locked(sizeof(sample_record)));
    constexpr int rounds = 20000;
    // Two threads with 20000 adds each can reach handle 40000 at most, so 40002 entries leave room
    // for it and for the unused index 0.
    std::vector<std::atomic<int>> owners(2 * rounds + 2);
    std::atomic<int> clashes{0};
    auto worker = [&](int id) {
        std::vector<int32_t> mine;
        for (int i = 0; i < rounds; ++i) {
            int32_t h = list_add(list);
            // The exchange stores this thread's id and returns the former owner, which must be 0.
            // The test for h <= 0 comes first so that a failed add does not index the vector.
            if (h <= 0 || owners[static_cast<size_t>(h)].exchange(id) != 0) clashes.fetch_add(1);
            mine.push_back(h);
            if (i % 3 != 0) {
                int32_t back = mine.back();
                mine.pop_back();
                // The owner is cleared before the removal. Once removed, the handle may go to the
                // other thread at once, and a later clear would wipe out that thread's mark.
                owners[static_cast<size_t>(back)].store(0);
                if (list_remove(list, back) != -1) clashes.fetch_add(1);
            }
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(clashes.load(), 0);
}
}  // namespace
