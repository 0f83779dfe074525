// Moving variables to and from file positions: binary and random access, the raw
// companions, and every error number they raise, on every system. Faults that need
// POSIX to set up (a sealed file, /dev/full, /proc, a file-size limit):
// file_values_posix_test.cpp.
#include "tests/unit/files/files_fixture.h"

namespace {

// Values are moved between small buffers and real files, and the tests then check the error
// raised, the slot's position and the bytes left on disk. The three helpers each make one call and
// return the error it raised, clearing it as well, since a pending error would turn the next
// transfer into a no-op. Modes are passed as numbers: 1 random, 2 binary, 3 input, 4 output;
// access 2 is read only and 3 write only. Files live in the fixture's temporary directory, so
// relative names and path() reach the same file.
unsigned open_as(const std::string& name, int32_t mode, int32_t number, int32_t access = 0,
                 int64_t record_length = 0, bool record_length_given = false) {
    // The descriptor points into the bytes held by n, so n has to outlive the open_file call.
    test_name n(name);
    open_file(n.get(), mode, access, 0, number, record_length, record_length_given);
    return take_error();
}

// The flag, not a zero position, says that no position was given: 0 with the flag set is an error
// (63), while 0 without it continues from the current position.
unsigned get_bytes(int32_t number, int64_t position, void* buffer, uint32_t count, bool given = true) {
    get_value(number, position, value_reference{buffer, count}, given);
    return take_error();
}

unsigned put_bytes(int32_t number, int64_t position, const void* buffer, uint32_t count, bool given = true) {
    // The same reference type serves both directions and holds a non-const pointer. Callers pass
    // string literals, so a put must only read through it.
    put_value(number, position, value_reference{const_cast<void*>(buffer), count}, given);
    return take_error();
}

TEST_F(files_test, binary_positions_count_bytes_from_1) {
    write_bytes(path("b.dat"), "0123456789");
    ASSERT_EQ(open_as("b.dat", 2, 1), 0u);
    char got[3] = {};
    EXPECT_EQ(get_bytes(1, 1, got, 3), 0u);
    EXPECT_EQ(std::string(got, 3), "012");
    // Position 8 is offset 7, so these three bytes end exactly at the file's end. That alone does
    // not set at_eof; a read has to come up short.
    EXPECT_EQ(get_bytes(1, 8, got, 3), 0u);
    EXPECT_EQ(std::string(got, 3), "789");
    EXPECT_EQ(slot_of_number(1)->at_eof, 0);
    // Without a position: continues where the last transfer stopped.
    EXPECT_EQ(get_bytes(1, 3, got, 2), 0u);
    EXPECT_EQ(get_bytes(1, 0, got, 2, false), 0u);
    EXPECT_EQ(std::string(got, 2), "45");
    // The two reads before this took offsets 2-3 and 4-5, so the put lands on 6-7 and leaves the
    // position at 8. Reads and writes share one position.
    EXPECT_EQ(put_bytes(1, 0, "ab", 2, false), 0u);
    EXPECT_EQ(slot_of_number(1)->position, 8);
    close_file(1, true);
    EXPECT_EQ(file_bytes(path("b.dat")), "012345ab89");
}

TEST_F(files_test, binary_read_past_the_end_is_no_error) {
    write_bytes(path("short.dat"), "xyz");
    ASSERT_EQ(open_as("short.dat", 2, 1), 0u);
    unsigned char got[4] = {1, 2, 3, 4};
    // Position 2 leaves only "yz" to read. The other two bytes of the buffer are set to zero
    // instead of keeping their old 3 and 4.
    EXPECT_EQ(get_bytes(1, 2, got, 4), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), std::string("yz\0\0", 4));
    EXPECT_EQ(slot_of_number(1)->at_eof, 1);
    close_file(1, true);
    EXPECT_EQ(file_bytes(path("short.dat")), "xyz");
}

TEST_F(files_test, writing_past_the_end_leaves_zeros_between) {
    write_bytes(path("grow.dat"), "ab");
    ASSERT_EQ(open_as("grow.dat", 2, 1), 0u);
    // Position 6 is offset 5, and the file ends at 2, so offsets 2 to 4 become the zeros.
    EXPECT_EQ(put_bytes(1, 6, "Z", 1), 0u);
    close_file(1, true);
    EXPECT_EQ(file_bytes(path("grow.dat")), std::string("ab\0\0\0Z", 6));
}

TEST_F(files_test, random_access_4_bytes_at_record_2) {
    std::string before(300, '.');
    write_bytes(path("rec.dat"), before);
    ASSERT_EQ(open_as("rec.dat", 1, 1), 0u);
    // The lowest byte, 0x41, comes first in memory on a little-endian machine, which this test
    // relies on.
    uint32_t value = 0x44434241;  // "ABCD" in memory
    EXPECT_EQ(put_bytes(1, 2, &value, 4), 0u);
    // With no length given, records are 128 bytes. Record 2 starts at (2 - 1) * 128 = 128, and the
    // position moves to the record's end at 256, not to 132 where the data stopped.
    EXPECT_EQ(slot_of_number(1)->position, 256);
    // Only bytes 128-131 changed.
    std::string after = before;
    after.replace(128, 4, "ABCD");
    EXPECT_EQ(file_bytes(path("rec.dat")), after);

    // Reading record 2 back, then the next record without a position.
    uint32_t back = 0;
    EXPECT_EQ(get_bytes(1, 2, &back, 4), 0u);
    EXPECT_EQ(back, value);
    EXPECT_EQ(slot_of_number(1)->position, 256);
    char next[2] = {};
    // Record 3 starts at 256 and the file has 300 bytes, so both bytes are there. The position
    // then goes to the record's end although that lies beyond the end of the file.
    EXPECT_EQ(get_bytes(1, 0, next, 2, false), 0u);
    EXPECT_EQ(std::string(next, 2), "..");
    EXPECT_EQ(slot_of_number(1)->position, 384);  // moved to the end of record 3
    close_file(1, true);
    EXPECT_EQ(file_bytes(path("rec.dat")), after);
}

TEST_F(files_test, random_access_on_an_empty_file_writes_only_the_value) {
    ASSERT_EQ(open_as("new.dat", 1, 1, 0, 16, true), 0u);
    // With 16-byte records, record 3 starts at 32 and ends at 48. The later "!" goes to offset 48,
    // which makes the file 49 bytes long, not 64.
    EXPECT_EQ(put_bytes(1, 3, "hey", 3), 0u);
    EXPECT_EQ(slot_of_number(1)->position, 48);
    EXPECT_EQ(put_bytes(1, 0, "!", 1, false), 0u);  // record 4
    EXPECT_EQ(slot_of_number(1)->position, 64);
    close_file(1, true);
    // The skipped rest of each record is never written.
    EXPECT_EQ(file_bytes(path("new.dat")), std::string(32, '\0') + "hey" + std::string(13, '\0') + "!");
}

TEST_F(files_test, random_access_read_past_the_end_stays_where_it_stopped) {
    write_bytes(path("r.dat"), std::string(10, 'r'));
    ASSERT_EQ(open_as("r.dat", 1, 1, 0, 8, true), 0u);
    char got[8];
    // Record 2 starts at offset 8 of a 10-byte file, so two bytes arrive and the rest of the
    // buffer is zeroed. After a short read the position stays at 10 and does not move on to the
    // record's end at 16.
    EXPECT_EQ(get_bytes(1, 2, got, 8), 0u);
    EXPECT_EQ(std::string(got, 8), std::string("rr") + std::string(6, '\0'));
    EXPECT_EQ(slot_of_number(1)->position, 10);
    EXPECT_EQ(slot_of_number(1)->at_eof, 1);
}

TEST_F(files_test, transfer_error_numbers) {
    write_bytes(path("data.dat"), "0123456789");
    write_bytes(path("text.txt"), "text");
    ASSERT_EQ(open_as("data.dat", 2, 1), 0u);             // binary
    ASSERT_EQ(open_as("text.txt", 3, 2), 0u);             // input
    ASSERT_EQ(open_as("out.txt", 4, 3), 0u);              // output
    ASSERT_EQ(open_as("rec.dat", 1, 4, 0, 4, true), 0u);  // random, 4-byte records
    // The same file is opened under three numbers so that a lack of read or write access can be
    // tested apart from the mode.
    ASSERT_EQ(open_as("data.dat", 2, 5, 3), 0u);          // binary, write only
    ASSERT_EQ(open_as("data.dat", 2, 6, 2), 0u);          // binary, read only

    struct value_case {
        const char* label;
        bool put;
        int32_t number;
        int64_t position;
        uint32_t count;
        unsigned expected;
    };
    // Rows about the number, mode or access use a valid position and length, so no other fault can
    // answer for them. For INT64_MAX the offset (INT64_MAX - 1) * 4 does not fit in 64 bits and
    // has to be refused, not wrapped. The last row shows that number 1 still works after the
    // failures.
    const value_case cases[] = {
        {"get on number 0", false, 0, 1, 4, 52},
        {"get on an unopened number", false, 12, 1, 4, 52},
        {"put on a negative number", true, -1, 1, 4, 52},
        {"get on input mode", false, 2, 1, 4, 54},
        {"put on input mode", true, 2, 1, 4, 54},
        {"get on output mode", false, 3, 1, 4, 54},
        {"put on output mode", true, 3, 1, 4, 54},
        {"get without read access", false, 5, 1, 4, 75},
        {"put without write access", true, 6, 1, 4, 75},
        {"get longer than the record", false, 4, 1, 5, 59},
        {"put longer than the record", true, 4, 1, 5, 59},
        {"get at position 0", false, 1, 0, 4, 63},
        {"put at position 0", true, 1, 0, 4, 63},
        {"get at a negative position", false, 1, -3, 4, 63},
        {"get at record 0", false, 4, 0, 4, 63},
        {"get at a record beyond any offset", false, 4, INT64_MAX, 4, 63},
        {"get at position 1", false, 1, 1, 4, 0},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[8] = "ZZZZZZZ";
        unsigned error = c.put ? put_bytes(c.number, c.position, buffer, c.count)
                               : get_bytes(c.number, c.position, buffer, c.count);
        EXPECT_EQ(error, c.expected);
    }
    close_file(0, false);
    EXPECT_EQ(file_bytes(path("data.dat")), "0123456789");
    // The put of 5 bytes into a 4-byte record was refused whole, not cut to fit, so the file is
    // still empty.
    EXPECT_EQ(file_bytes(path("rec.dat")), "");
}

TEST_F(files_test, slot_no_longer_valid_raises_258) {
    ASSERT_EQ(open_as("a.dat", 2, 1), 0u);
    // The number still names a slot whose file has gone (a stale binding).
    int32_t slot = file_table[1];
    native_close(slot);
    // Binds the number to the closed slot again, so the lookup succeeds and the fault only shows
    // at the transfer.
    bind_file_number(1, slot);
    char buffer[4];
    EXPECT_EQ(get_bytes(1, 1, buffer, 4), 258u);
    // Set by hand so that missing write access (75) cannot be reported in place of the closed
    // file.
    file_slots[slot].can_write = 1;
    EXPECT_EQ(put_bytes(1, 1, buffer, 4), 258u);
    // Drops the stale binding before the fixture closes the files that are left.
    unbind_file_number(1);
}

TEST_F(files_test, raw_companions) {
    write_bytes(path("state.bin"), "ABCDEFGH");
    ASSERT_EQ(open_as("state.bin", 2, 1), 0u);
    ASSERT_EQ(open_as("out.txt", 4, 2), 0u);
    ASSERT_EQ(open_as("state.bin", 3, 3), 0u);
    char got[4] = {};
    // Offset 2 is "C", where get_value would need position 3. The read leaves the position at 5,
    // so the next one finds "FGH" and fills the fourth byte with zero.
    read_raw_bytes(1, 2, got, 3);  // 0-based offset
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(std::string(got, 3), "CDE");
    read_raw_bytes(1, -1, got, 4);  // current position, past the end
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(std::string(got, 4), std::string("FGH\0", 4));
    read_raw_bytes(3, 0, got, 2);  // no mode check: input mode reads
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(std::string(got, 2), "AB");
    write_raw_bytes(2, -1, "xyz", 3);
    EXPECT_EQ(take_error(), 0u);

    struct raw_case {
        const char* label;
        bool write;
        int32_t number, position;
        unsigned expected;
    };
    // Since -1 means the current position, -2 is the first value refused, with error 5 and not the
    // 63 of get and put. A file opened for the other direction gives 75, where get and put give 54
    // for its mode.
    const raw_case cases[] = {
        {"read unopened", false, 9, 0, 52},    {"write number 0", true, 0, 0, 52},
        {"read output file", false, 2, 0, 75}, {"write input file", true, 3, 0, 75},
        {"read at -2", false, 1, -2, 5},       {"write at -2", true, 1, -2, 5},
    };
    for (const raw_case& c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[2] = {'q', 'q'};
        if (c.write)
            write_raw_bytes(c.number, c.position, buffer, 2);
        else
            read_raw_bytes(c.number, c.position, buffer, 2);
        EXPECT_EQ(take_error(), c.expected);
    }
    close_file(0, false);
    EXPECT_EQ(file_bytes(path("state.bin")), "ABCDEFGH");
    EXPECT_EQ(file_bytes(path("out.txt")), "xyz");
}

TEST_F(files_test, transfers_do_nothing_while_an_error_is_pending) {
    write_bytes(path("p.dat"), "pppp");
    ASSERT_EQ(open_as("p.dat", 2, 1), 0u);
    pending_error.store(61);
    char got[4] = {'-', '-', '-', '-'};
    // Called directly, because the helpers would clear the pending error after the first transfer
    // and the remaining three would then run.
    get_value(1, 1, value_reference{got, 4}, true);
    put_value(1, 1, value_reference{got, 4}, true);
    read_raw_bytes(1, 0, got, 4);
    write_raw_bytes(1, 0, got, 4);
    // The first error has to survive with its own number; none of the four calls may replace it.
    EXPECT_EQ(take_error(), 61u);
    EXPECT_EQ(std::string(got, 4), "----");
    EXPECT_EQ(slot_of_number(1)->position, 0);
    close_file(1, true);
    EXPECT_EQ(file_bytes(path("p.dat")), "pppp");
}

}  // namespace
