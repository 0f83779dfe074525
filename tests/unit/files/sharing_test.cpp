// Access and sharing between opens of one file: in this process, and between a
// parent and a child process (each with its own open).
#include "tests/unit/files/files_fixture.h"

namespace {

int32_t open_name(const std::string& name, int32_t access, int32_t deny, int32_t creation = 1) {
    test_name n(name);
    return native_open(n.get(), access, deny, creation);
}

const int32_t r = access_read, w = access_write, rw = access_read | access_write;
const int32_t none = 0, dr = deny_read_bit, dw = deny_write_bit, drw = deny_read_bit | deny_write_bit;

struct sharing_case {
    int32_t first_access, first_deny;
    int32_t second_access, second_deny;
    bool second_opens;
};

// clang-format off
const sharing_case sharing_cases[] = {
    // nobody denies anything
    {rw, none,  rw, none,  true},
    {r,  none,  w,  none,  true},
    // the first denies what the second wants
    {r,  dr,    r,  none,  false},
    {r,  dw,    w,  none,  false},
    {r,  dw,    rw, none,  false},
    {rw, drw,   r,  none,  false},
    {rw, drw,   w,  none,  false},
    {r,  dr,    w,  none,  true},   // denies reading only: writing is fine
    {w,  dw,    r,  none,  true},   // denies writing only: reading is fine
    // the second denies what the first holds
    {r,  none,  r,  dr,    false},
    {w,  none,  r,  dw,    false},
    {rw, none,  r,  dw,    false},
    {r,  none,  r,  dw,    true},   // nobody writes: denying writes is fine
    {w,  none,  w,  dr,    true},   // nobody reads: denying reads is fine
    // both deny
    {r,  dw,    r,  dw,    true},
    {r,  drw,   r,  drw,   false},
};
// clang-format on

std::string case_label(const sharing_case& c) {
    return "first " + std::to_string(c.first_access) + "/" + std::to_string(c.first_deny) + " second " +
           std::to_string(c.second_access) + "/" + std::to_string(c.second_deny);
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

TEST_F(files_test, deny_bits_between_processes) {
    write_bytes(path("shared.dat"), "shared contents");
    for (const sharing_case& c : sharing_cases) {
        SCOPED_TRACE(case_label(c));
        int32_t first = open_name("shared.dat", c.first_access, c.first_deny);
        ASSERT_GE(first, 0);
        // The child forgets this process's records: only the locks tell it.
        std::string out = run_in_child([&] {
            // Drop the inherited descriptor of the first open from the child's view
            // without releasing the parent's locks (closing a copy keeps them: the
            // open description stays alive in the parent).
            native_close(first);
            int32_t second = open_name("shared.dat", c.second_access, c.second_deny);
            return std::string(second >= 0 ? "open" : std::to_string(second));
        });
        EXPECT_EQ(out, c.second_opens ? "open" : "-7");
        native_close(first);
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
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), "1234567");
    close_file(1, true);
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

TEST_F(files_test, delete_refused_while_another_process_holds_the_file) {
    write_bytes(path("held.tmp"), "held");
    int32_t holder = open_name("held.tmp", r, none);
    ASSERT_GE(holder, 0);
    std::string out = run_in_child([&] {
        native_close(holder);  // the parent's open description keeps its locks
        test_name pattern("*.tmp");
        delete_files(pattern.get());
        return std::to_string(take_error());
    });
    EXPECT_EQ(out, "55");
    EXPECT_EQ(file_bytes(path("held.tmp")), "held");
    native_close(holder);
    test_name pattern("*.tmp");
    delete_files(pattern.get());
    EXPECT_EQ(take_error(), 0u);
    EXPECT_FALSE(file_exists(path("held.tmp")));
}

}  // namespace
