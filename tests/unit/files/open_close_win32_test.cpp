// Opens and deletions while another program holds the file with a share mode of its
// own: the system's sharing, not only this runtime's records, decides.
#include <windows.h>

#include <filesystem>

#include "tests/unit/files/files_fixture.h"

namespace {

// Another program's open: reading, with `share` the only sharing it allows.
HANDLE hold_file(const std::string& path, DWORD share) {
    return CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

unsigned open_error(const std::string& name, int32_t mode, int32_t number) {
    test_name n(name);
    open_file(n.get(), mode, 0, 0, number, 0, false);
    return take_error();
}

TEST_F(files_test, output_and_append_of_a_file_another_program_reads_raise_70) {
    write_bytes(path("log.txt"), "kept\n");
    HANDLE holder = hold_file(path("log.txt"), FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_error("log.txt", 4, 1), 70u);  // output: nothing emptied
    EXPECT_EQ(open_error("log.txt", 5, 1), 70u);  // append
    EXPECT_EQ(file_number_bound(1), 0);
    EXPECT_EQ(open_error("log.txt", 3, 1), 0u);  // reading is shared
    close_file(1, true);
    CloseHandle(holder);
    EXPECT_EQ(file_bytes(path("log.txt")), "kept\n");
}

TEST_F(files_test, delete_files_refuses_a_file_another_program_holds_with_55) {
    write_bytes(path("held.tmp"), "held");
    // Sharing reads and writes but not deletion, as most programs open their files.
    HANDLE holder = hold_file(path("held.tmp"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    test_name pattern("*.tmp");
    delete_files(pattern.get());
    EXPECT_EQ(take_error(), 55u);
    EXPECT_EQ(file_bytes(path("held.tmp")), "held");
    CloseHandle(holder);
    delete_files(pattern.get());
    EXPECT_EQ(take_error(), 0u);
    EXPECT_FALSE(file_exists(path("held.tmp")));
}

}  // namespace
