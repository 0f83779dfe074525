// File numbers, the slot records and the free-slot stack.
#include "tests/unit/files/files_fixture.h"

namespace {

// These tests drive the two structures behind file numbers: file_table, which maps a number to a
// slot index or -1, and file_slots, the records that are taken and released. A number is bound to
// a slot, looked up through the table, and freed again when the slot is released. Both structures
// are global and may have been grown by earlier tests, so expectations are built from the current
// sizes instead of fixed ones.
TEST_F(files_test, number_state_below_one_is_invalid) {
    for (int32_t n : {0, -1, -1000, INT32_MIN}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(file_number_state(n), -2);
    }
}

TEST_F(files_test, number_state_grows_the_table_to_the_number) {
    // The number asked for lies 1000 past the current size, so growth is certain whatever ran
    // before. Numbers start at 1 and the size is itself a valid index, hence the inclusive loop.
    int32_t old_size = file_table_size;
    int32_t n = old_size + 1000;
    EXPECT_EQ(file_number_state(n), 0);
    EXPECT_EQ(file_table_size, n);
    for (int32_t i = old_size + 1; i <= n; ++i) ASSERT_EQ(file_table[i], -1) << i;
    // A number inside the table does not grow it.
    EXPECT_EQ(file_number_state(n - 10), 0);
    EXPECT_EQ(file_table_size, n);
    // file_number_bound never grows it.
    EXPECT_EQ(file_number_bound(n + 50), 0);
    EXPECT_EQ(file_table_size, n);
}

TEST_F(files_test, free_number_is_the_lowest_unbound) {
    EXPECT_EQ(free_file_number(), 1);
    test_name a("a.dat"), c("c.dat");
    open_file(a.get(), 2, 0, 0, 1, 0, false);
    open_file(c.get(), 2, 0, 0, 3, 0, false);
    ASSERT_EQ(take_error(), 0u);
    // Numbers 1 and 3 are bound, so the gap at 2 is found before 4.
    EXPECT_EQ(free_file_number(), 2);
    EXPECT_EQ(file_number_state(1), 1);
    EXPECT_EQ(file_number_state(2), 0);
    EXPECT_EQ(file_number_state(3), 1);
    test_name b("b.dat");
    open_file(b.get(), 2, 0, 0, 2, 0, false);
    ASSERT_EQ(take_error(), 0u);
    // Table full: the next number past it.
    int32_t expected = 4;
    while (expected <= file_table_size && file_table[expected] != -1) ++expected;
    EXPECT_EQ(free_file_number(), expected);
}

TEST_F(files_test, bind_ties_both_ways_and_unbind_frees_the_number) {
    int32_t slot = take_file_slot();
    ASSERT_GE(slot, 0);
    // Taking a slot does not mark it in use, and release refuses an unmarked one, so the test sets
    // the flag that opening a file would otherwise account for.
    file_slots[slot].in_use = 1;
    bind_file_number(7, slot);
    EXPECT_EQ(file_table[7], slot);
    EXPECT_EQ(file_slots[slot].file_number, 7);
    EXPECT_EQ(slot_of_number(7), &file_slots[slot]);
    EXPECT_EQ(release_file_slot(slot), 0);
    EXPECT_EQ(file_table[7], -1);
    EXPECT_EQ(slot_of_number(7), nullptr);
    EXPECT_EQ(file_slots[slot].in_use, 0);
}

TEST_F(files_test, slots_are_reused_last_released_first_with_new_serials) {
    int32_t first = take_file_slot();
    int32_t second = take_file_slot();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    uint64_t first_serial = file_slots[first].slot_serial;
    EXPECT_EQ(file_slots[second].slot_serial, first_serial + 1);
    file_slots[first].in_use = 1;
    file_slots[second].in_use = 1;
    // A leftover value that must be gone once the slot is taken again.
    file_slots[first].position = 99;
    EXPECT_EQ(release_file_slot(first), 0);
    EXPECT_EQ(release_file_slot(second), 0);
    int32_t count = file_slot_count;
    // The free slots form a stack: first was released before second, so second comes back first.
    // The unchanged count shows that records were reused and none added.
    int32_t again = take_file_slot();
    EXPECT_EQ(again, second);
    int32_t and_again = take_file_slot();
    EXPECT_EQ(and_again, first);
    EXPECT_EQ(file_slot_count, count);
    // Cleared, with a fresh serial each.
    EXPECT_EQ(file_slots[first].position, 0);
    EXPECT_EQ(file_slots[first].in_use, 0);
    EXPECT_EQ(file_handles[first], -1);
    // second was retaken before first, so the order of the serials is now reversed. Both exceed
    // the two old ones, which lets a reused slot be told from its earlier life.
    EXPECT_GT(file_slots[first].slot_serial, file_slots[second].slot_serial);
    EXPECT_GT(file_slots[second].slot_serial, first_serial + 1);
    // Give both back.
    file_slots[first].in_use = 1;
    file_slots[second].in_use = 1;
    release_file_slot(first);
    release_file_slot(second);
}

TEST_F(files_test, release_of_a_bad_slot_gives_minus_2) {
    int32_t slot = take_file_slot();
    ASSERT_GE(slot, 0);
    // Neither in use nor a screen device.
    EXPECT_EQ(release_file_slot(slot), native_bad_slot);
    EXPECT_EQ(release_file_slot(-1), native_bad_slot);
    // The count is one past the last valid index, the smallest index that is too large.
    EXPECT_EQ(release_file_slot(file_slot_count), native_bad_slot);
    file_slots[slot].in_use = 1;
    EXPECT_EQ(release_file_slot(slot), 0);
    // The first release cleared in_use, so a repeated one is refused and cannot put the slot on
    // the free stack twice.
    EXPECT_EQ(release_file_slot(slot), native_bad_slot);
}

}  // namespace
