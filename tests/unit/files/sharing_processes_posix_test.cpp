// Access and sharing between a parent and a forked child, each with its own open: the
// child starts with this process's records and descriptors, and only the locks (open-file-
// description locks) may keep it out. Between this program and a started copy of it, on
// every system: sharing_processes_test.cpp.
#include "tests/unit/files/files_fixture.h"
#include "tests/unit/files/sharing_cases.h"

namespace {

int32_t open_name(const std::string& name, int32_t access, int32_t deny, int32_t creation = 1) {
    test_name n(name);
    return native_open(n.get(), access, deny, creation);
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
