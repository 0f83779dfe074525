// The win record as the game keeps it: HIWINS.DAT opened as file 1 in binary mode,
// the 4-byte float at position 4 read and written, the file closed. On every system;
// a folder without write access: hiwins_posix_test.cpp; the record held by another
// program: hiwins_win32_test.cpp.
#include "tests/unit/files/files_fixture.h"

namespace {

// Returns the error number the open raised, 0 for none. On success the file stays bound to number
// 1, which the helpers below use, so a test closes it with close_record_file.
unsigned open_record_file() {
    test_name name("HIWINS.DAT");
    open_file(name.get(), 2, 0, 0, 1, 0, false);
    return take_error();
}

// Positions count from 1 here, so position 4 covers bytes 3 to 6 of the file. The value lands in
// the caller's float, and bytes missing from the file arrive as zeros with error 0.
unsigned read_record(float* high_wins) {
    get_value(1, 4, value_reference{high_wins, 4}, true);
    return take_error();
}

unsigned write_record(float* wins) {
    put_value(1, 4, value_reference{wins, 4}, true);
    return take_error();
}

unsigned close_record_file() {
    close_file(1, true);
    return take_error();
}

// The length 7 is needed because the literal starts with zero bytes, where a plain C string would
// end. Three bytes precede the record; 00 00 A0 40 is 0x40A00000 in little-endian order, the float
// 5.0.
const std::string five_record("\x00\x00\x00\x00\x00\xA0\x40", 7);

TEST_F(files_test, missing_record_file_is_created_empty_and_reads_0) {
    ASSERT_FALSE(file_exists(path("HIWINS.DAT")));
    EXPECT_EQ(open_record_file(), 0u);
    float high_wins = 123.0f;
    EXPECT_EQ(read_record(&high_wins), 0u);
    EXPECT_EQ(high_wins, 0.0f);
    // The error stays 0, so this flag is what tells missing bytes from a stored zero.
    EXPECT_EQ(slot_of_number(1)->at_eof, 1);
    EXPECT_EQ(close_record_file(), 0u);
    EXPECT_TRUE(file_exists(path("HIWINS.DAT")));
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), "");
}

TEST_F(files_test, seven_byte_record_holding_5) {
    write_bytes(path("HIWINS.DAT"), five_record);
    EXPECT_EQ(open_record_file(), 0u);
    float high_wins = 0.0f;
    EXPECT_EQ(read_record(&high_wins), 0u);
    EXPECT_EQ(high_wins, 5.0f);
    // Bytes 3 to 6 end exactly at the file's length of 7, so the read is complete and the flag
    // stays clear.
    EXPECT_EQ(slot_of_number(1)->at_eof, 0);
    EXPECT_EQ(close_record_file(), 0u);
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), five_record);
}

TEST_F(files_test, longer_record_file_is_read_the_same_and_kept_whole) {
    // The non-zero leading bytes would reveal a write that starts too early.
    const std::string longer = std::string("\x11\x22\x33\x00\x00\xA0\x40", 7) + "extra bytes kept";
    write_bytes(path("HIWINS.DAT"), longer);
    EXPECT_EQ(open_record_file(), 0u);
    float high_wins = 0.0f;
    EXPECT_EQ(read_record(&high_wins), 0u);
    EXPECT_EQ(high_wins, 5.0f);
    // A new best rewrites exactly bytes 3-6.
    float wins = 7.0f;
    EXPECT_EQ(write_record(&wins), 0u);
    EXPECT_EQ(read_record(&high_wins), 0u);
    EXPECT_EQ(high_wins, 7.0f);
    EXPECT_EQ(close_record_file(), 0u);
    std::string expected = longer;
    expected.replace(3, 4, std::string("\x00\x00\xE0\x40", 4));
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), expected);
}

TEST_F(files_test, writing_3_into_an_empty_record_file) {
    write_bytes(path("HIWINS.DAT"), "");
    EXPECT_EQ(open_record_file(), 0u);
    float high_wins = 9.0f;
    EXPECT_EQ(read_record(&high_wins), 0u);
    EXPECT_EQ(high_wins, 0.0f);
    float wins = 3.0f;
    EXPECT_EQ(write_record(&wins), 0u);
    EXPECT_EQ(read_record(&high_wins), 0u);
    EXPECT_EQ(high_wins, 3.0f);
    EXPECT_EQ(close_record_file(), 0u);
    // Writing at position 4 of an empty file fills bytes 0 to 2 with zeros; 3.0 is 0x40400000,
    // stored as 00 00 40 40.
    EXPECT_EQ(hex_of(file_bytes(path("HIWINS.DAT"))), "00 00 00 00 00 40 40");
}

TEST_F(files_test, short_record_file_reads_zero_for_missing_bytes) {
    write_bytes(path("HIWINS.DAT"), std::string("\x00\x00\x00\x00\x00", 5));
    EXPECT_EQ(open_record_file(), 0u);
    // Two of the float's four bytes exist. The low two bytes of 1.0 are zero as well, so a read
    // that left the other two alone would still give 1.0.
    float high_wins = 1.0f;
    EXPECT_EQ(read_record(&high_wins), 0u);
    EXPECT_EQ(high_wins, 0.0f);
    EXPECT_EQ(close_record_file(), 0u);
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), std::string(5, '\0'));
}

TEST_F(files_test, read_only_record_file_falls_back_and_the_write_fails_with_75) {
    write_bytes(path("HIWINS.DAT"), five_record, 0444);
    player_result r = run_as_player([] {
        std::string text = "open " + std::to_string(open_record_file());
        file_slot* s = slot_of_number(1);
        if (s == nullptr) return text + " unbound";
        text += " access " + std::to_string(s->can_read) + std::to_string(s->can_write);
        float high_wins = 0.0f;
        unsigned got = read_record(&high_wins);
        text += " get " + std::to_string(got) + " " + std::to_string(high_wins);
        float wins = 8.0f;
        text += " put " + std::to_string(write_record(&wins));
        // The refused write must leave the stored 5 readable through the same open file.
        got = read_record(&high_wins);
        text += " again " + std::to_string(got) + " " + std::to_string(high_wins);
        text += " close " + std::to_string(close_record_file());
        return text;
    });
    if (!r.ran) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.output, "open 0 access 10 get 0 5.000000 put 75 again 0 5.000000 close 0");
    EXPECT_EQ(file_bytes(path("HIWINS.DAT")), five_record);
}

}  // namespace
