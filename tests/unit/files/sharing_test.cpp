// Access and sharing between opens of one file in this process, on every system (between
// processes: sharing_processes_test.cpp).
#include "tests/unit/files/files_fixture.h"
#include "tests/unit/files/sharing_cases.h"

namespace {

int32_t open_name(const std::string& name, int32_t access, int32_t deny, int32_t creation = 1) {
    test_name n(name);
    return native_open(n.get(), access, deny, creation);
}

TEST_F(files_test, deny_bits_between_opens_in_this_process) {
    write_bytes(path("shared.dat"), "shared contents");
    for (const sharing_case& c : sharing_cases) {
        SCOPED_TRACE(case_label(c));
        int32_t first = open_name("shared.dat", c.first_access, c.first_deny);
        ASSERT_GE(first, 0);
        int32_t second = open_name("shared.dat", c.second_access, c.second_deny);
        if (c.second_opens) {
            EXPECT_GE(second, 0);
        } else {
            EXPECT_EQ(second, native_denied);
        }
        if (second >= 0) native_close(second);
        native_close(first);
        // Once the first is closed the second always opens.
        int32_t again = open_name("shared.dat", c.second_access, c.second_deny);
        EXPECT_GE(again, 0);
        if (again >= 0) native_close(again);
    }
    EXPECT_EQ(file_bytes(path("shared.dat")), "shared contents");
}

TEST_F(files_test, open_file_with_conflicting_locks_raises_70) {
    write_bytes(path("HIWINS.DAT"), "1234567");
    test_name name("HIWINS.DAT");
    open_file(name.get(), 2, 0, 2, 1, 0, false);  // others may neither read nor write
    ASSERT_EQ(take_error(), 0u);
    open_file(name.get(), 2, 0, 0, 2, 0, false);
    EXPECT_EQ(take_error(), 70u);
    EXPECT_EQ(file_number_bound(2), 0);
    open_file(name.get(), 3, 0, 0, 2, 0, false);
    EXPECT_EQ(take_error(), 70u);
    // Output mode would empty the file: refused before anything is emptied.
    open_file(name.get(), 4, 0, 0, 2, 0, false);
    EXPECT_EQ(take_error(), 70u);
    close_file(1, true);
    // Looked at once the first open is closed: on Windows its deny bits keep out this reader too.
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), "1234567");
    open_file(name.get(), 3, 0, 0, 2, 0, false);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(files_test, binary_mode_falls_back_to_reading_when_writes_are_denied) {
    write_bytes(path("data.dat"), "data");
    int32_t holder = open_name("data.dat", r, dw);
    ASSERT_GE(holder, 0);
    test_name name("data.dat");
    open_file(name.get(), 2, 0, 0, 1, 0, false);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_EQ(slot_of_number(1)->can_read, 1);
    EXPECT_EQ(slot_of_number(1)->can_write, 0);
    char c = 'X';
    put_value(1, 1, value_reference{&c, 1}, true);
    EXPECT_EQ(take_error(), 75u);
    close_file(1, true);
    native_close(holder);
    EXPECT_EQ(file_bytes(path("data.dat")), "data");
}

}  // namespace
