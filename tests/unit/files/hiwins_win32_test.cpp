// The win record while another program holds HIWINS.DAT open with a share mode of its
// own: the system's sharing refuses or narrows the game's open, as a read-only file
// does (that case needs a player's rights, which wine run as root does not give).
#include <windows.h>

#include <filesystem>

#include "tests/unit/files/files_fixture.h"

namespace {

unsigned open_record_file() {
    test_name name("HIWINS.DAT");
    open_file(name.get(), 2, 0, 0, 1, 0, false);
    return take_error();
}

// Another program's open: reading, with `share` the only sharing it allows.
HANDLE hold_file(const std::string& path, DWORD share) {
    return CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

const std::string five_record("\x00\x00\x00\x00\x00\xA0\x40", 7);

TEST_F(files_test, record_file_held_without_sharing_refuses_the_open_with_70) {
    write_bytes(path("HIWINS.DAT"), five_record);
    HANDLE holder = hold_file(path("HIWINS.DAT"), 0);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_record_file(), 70u);
    EXPECT_EQ(file_number_bound(1), 0);
    CloseHandle(holder);
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), five_record);
    // Once the other program lets go, the record opens again.
    EXPECT_EQ(open_record_file(), 0u);
    close_file(1, true);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(files_test, record_file_held_for_reading_only_is_read_and_the_write_fails_with_75) {
    write_bytes(path("HIWINS.DAT"), five_record);
    HANDLE holder = hold_file(path("HIWINS.DAT"), FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_record_file(), 0u);
    file_slot* s = slot_of_number(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->can_read, 1);
    EXPECT_EQ(s->can_write, 0);
    float high_wins = 0.0f;
    get_value(1, 4, value_reference{&high_wins, 4}, true);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(high_wins, 5.0f);
    float wins = 8.0f;
    put_value(1, 4, value_reference{&wins, 4}, true);
    EXPECT_EQ(take_error(), 75u);
    close_file(1, true);
    EXPECT_EQ(take_error(), 0u);
    CloseHandle(holder);
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), five_record);
}

}  // namespace
