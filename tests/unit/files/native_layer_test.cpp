// The native file layer's behaviour, one table of cases for every system it runs on
// (POSIX and Win32): open modes and their codes, emptying, read-only files, slots, reads
// at and past the end, transfers by direction, seeks, positions beyond 4 GiB, closing.
// Cases whose set-up only one system has live beside it (native_layer_posix_test.cpp).
#include "tests/unit/files/files_fixture.h"

namespace {

// Returns a slot number of 0 or more that the caller must close, or a negative code. As the cases
// below show, creation 0 needs an existing file, 1 creates a missing one, 2 also empties an
// existing one, and 3 creates but settles for narrower access when reading and writing together is
// refused.
int32_t open_name(const std::string& name, int32_t access, int32_t deny, int32_t creation) {
    test_name n(name);
    return native_open(n.get(), access, deny, creation);
}

// "open" for a slot (closed again at once), else the code.
std::string open_outcome(const std::string& name, int32_t access, int32_t deny, int32_t creation) {
    int32_t slot = open_name(name, access, deny, creation);
    if (slot < 0) return std::to_string(slot);
    native_close(slot);
    return "open";
}

struct open_case {
    const char* label;
    const char* name;
    int32_t access;
    int32_t deny;
    int32_t creation;
    bool unprivileged;  // needs a player's rights, not an administrator's
    const char* expected;
};

class native_open_codes : public files_test {
   protected:
    // GoogleTest runs just the most derived SetUp, so the base one has to be called here, before
    // the files are placed in its folder.
    void SetUp() override {
        files_test::SetUp();
        write_bytes(path("plain.txt"), "plain");
        write_bytes(path("readonly.dat"), "keep me", 0444);
        std::filesystem::create_directory(path("folder"));
    }
};

TEST_F(native_open_codes, each_situation_gives_its_code) {
    // A name starting with COM and a digit is taken as a port in either letter case: well formed
    // it gives -8 here, malformed -11. COMMAND.TXT has no digit after COM and is an ordinary file.
    // The read-only rows use creation 0, 1 or 2, so the narrowing of creation 3 does not come into
    // play.
    const open_case cases[] = {
        {"existing file, read, must exist", "plain.txt", access_read, 0, 0, false, "open"},
        {"missing file, must exist", "missing.dat", access_read, 0, 0, false, "-5"},
        {"missing directory, must exist", "nodir/x.dat", access_read, 0, 0, false, "-6"},
        {"missing directory, create", "nodir/x.dat", access_read | access_write, 0, 1, false, "-6"},
        {"missing directory, fallback kind", "nodir/x.dat", access_read | access_write, 0, 3, false, "-6"},
        {"file used as a directory", "plain.txt/x.dat", access_read, 0, 0, false, "-6"},
        {"directory, read", "folder", access_read, 0, 0, false, "-7"},
        {"directory, write, create", "folder", access_write, 0, 1, false, "-7"},
        {"directory, read and write, fallback", "folder", access_read | access_write, 0, 3, false, "-7"},
        {"directory, write, emptying", "folder", access_write, 0, 2, false, "-7"},
        {"read-only file, write", "readonly.dat", access_write, 0, 1, true, "-7"},
        {"read-only file, read and write", "readonly.dat", access_read | access_write, 0, 1, true, "-7"},
        {"read-only file, emptying", "readonly.dat", access_write, 0, 2, true, "-7"},
        {"read-only file, read", "readonly.dat", access_read, 0, 0, true, "open"},
        {"serial port name", "COM1:", access_read | access_write, 0, 3, false, "-8"},
        {"port name without colon", "COM1X", access_read, 0, 1, false, "-11"},
        {"port zero", "com0:", access_read, 0, 1, false, "-11"},
        {"port name with extension", "COM3.TXT", access_read, 0, 1, false, "-11"},
        {"COM without digits is a file name", "COMMAND.TXT", access_read | access_write, 0, 1, false, "open"},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.unprivileged) {
            player_result r =
                run_as_player([&] { return open_outcome(c.name, c.access, c.deny, c.creation); });
            // On Windows a row that cannot run is printed and passed over; elsewhere it counts as
            // a failure, so a row is not lost unnoticed.
            if (!r.ran) {
#ifdef _WIN32
                // The system itself cannot show it here (wine run as root).
                std::cout << "case left out here: " << c.label << " (" << r.skip_reason << ")\n";
                continue;
#else
                ADD_FAILURE() << "cannot run as a player: " << r.skip_reason;
                continue;
#endif
            }
            EXPECT_EQ(r.output, c.expected);
        } else {
            EXPECT_EQ(open_outcome(c.name, c.access, c.deny, c.creation), c.expected);
        }
    }
    // Nothing was changed on the way.
    EXPECT_EQ(file_bytes(path("readonly.dat")), "keep me");
    EXPECT_EQ(file_bytes(path("plain.txt")), "plain");
    // Creation 1 would have made this file, so its absence shows the port name was turned down
    // before a file was created.
    EXPECT_FALSE(file_exists(path("COM1X")));
    EXPECT_TRUE(file_exists(path("COMMAND.TXT")));
}

TEST_F(files_test, failed_open_gives_the_slot_back) {
    EXPECT_EQ(open_name("missing.dat", access_read, 0, 0), native_not_found);
    ASSERT_GT(free_slot_count, 0);
    // The failed open pushed its slot on the stack, so the top entry is the one the next open
    // takes.
    int32_t given_back = free_slot_stack[free_slot_count - 1];
    // Taken after the failure because the failed open may itself have grown the array.
    int32_t count_after_failure = file_slot_count;
    EXPECT_EQ(file_slots[given_back].in_use, 0);
    // The next open reuses that slot instead of growing the array.
    int32_t slot = open_name("new.dat", access_read | access_write, 0, 1);
    EXPECT_EQ(slot, given_back);
    EXPECT_EQ(file_slot_count, count_after_failure);
    EXPECT_EQ(native_close(slot), 0);
}

TEST_F(files_test, screen_device_opens_nothing_in_any_letter_case) {
    for (const char* name : {"SCRN:", "scrn:", "ScRn:", "sCRN:extra"}) {
        SCOPED_TRACE(name);
        // Creation 2 with write access would create a file for an ordinary name; the empty folder
        // checked at the end shows none was made. In sCRN:extra the text after the colon changes
        // nothing.
        int32_t slot = open_name(name, access_write, 0, 2);
        ASSERT_GE(slot, 0);
        // A screen slot is taken without a system handle: in_use stays 0 and the handle -1, so
        // screen_device is what tells it from a released slot.
        EXPECT_EQ(file_slots[slot].screen_device, 1);
        EXPECT_EQ(file_slots[slot].in_use, 0);
        EXPECT_EQ(file_handles[slot], -1);
        EXPECT_EQ(native_size(slot), native_bad_argument);
        EXPECT_EQ(native_close(slot), 0);
        EXPECT_EQ(free_slot_stack[free_slot_count - 1], slot);
        // A released screen slot cannot be released a second time.
        EXPECT_EQ(native_close(slot), native_bad_slot);
        // Accepting a second release would put the same slot on the stack twice and let two later
        // opens share it.
        EXPECT_EQ(release_file_slot(slot), native_bad_slot);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(files_test, backslash_and_slash_name_the_same_file) {
    std::filesystem::create_directory(path("sub"));
    int32_t writer = open_name("sub\\f.dat", access_read | access_write, 0, 1);
    ASSERT_GE(writer, 0);
    // Position -1 means the current position, which is 0 in a file just created.
    ASSERT_EQ(native_write(writer, -1, "abc", 3), 0);
    int32_t reader = open_name("sub/f.dat", access_read, 0, 0);
    ASSERT_GE(reader, 0);
    char got[3] = {};
    EXPECT_EQ(native_read(reader, 0, got, 3), 0);
    EXPECT_EQ(std::string(got, 3), "abc");
    native_close(reader);
    native_close(writer);
    EXPECT_EQ(file_bytes(path("sub/f.dat")), "abc");
}

TEST_F(files_test, emptying_kind_clears_only_a_non_empty_file) {
    write_bytes(path("full.dat"), "old contents");
    int32_t slot = open_name("full.dat", access_write, 0, 2);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(native_size(slot), 0);
    native_close(slot);
    EXPECT_EQ(file_bytes(path("full.dat")), "");

    slot = open_name("fresh.dat", access_write, 0, 2);
    ASSERT_GE(slot, 0);
    native_close(slot);
    EXPECT_TRUE(file_exists(path("fresh.dat")));
    EXPECT_EQ(file_bytes(path("fresh.dat")), "");

    // Emptying asked without write access: refused, the contents stay.
    write_bytes(path("guarded.dat"), "guarded");
    EXPECT_EQ(open_name("guarded.dat", access_read, 0, 2), native_denied);
    EXPECT_EQ(file_bytes(path("guarded.dat")), "guarded");
}

TEST_F(files_test, fallback_kind_opens_a_read_only_file_for_reading_only) {
    write_bytes(path("ro.dat"), "0123456789", 0444);
    player_result r = run_as_player([] {
        int32_t slot = open_name("ro.dat", access_read | access_write, 0, 3);
        if (slot < 0) return "open " + std::to_string(slot);
        std::string text = "read " + std::to_string(file_slots[slot].can_read) + " write " +
                           std::to_string(file_slots[slot].can_write);
        // The slot's own access refuses this with -3, and the later read still works: four bytes
        // from position 2 of 0123456789 are 2345.
        text += " put " + std::to_string(native_write(slot, 0, "xx", 2));
        char got[4] = {};
        int32_t got_code = native_read(slot, 2, got, 4);
        text += " get " + std::to_string(got_code) + " " + std::string(got, 4);
        return text;
    });
    if (!r.ran) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.output, "read 1 write 0 put -3 get 0 2345");
    EXPECT_EQ(file_bytes(path("ro.dat")), "0123456789");
}

class native_transfer : public files_test {
   protected:
    int32_t slot = -1;
    void SetUp() override {
        files_test::SetUp();
        write_bytes(path("data.dat"), "ABCDEFGH");
        slot = open_name("data.dat", access_read | access_write, 0, 0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
        // valid slot.
        ASSERT_GE(slot, 0);
    }
};

TEST_F(native_transfer, read_result_codes) {
    int32_t write_only = open_name("data.dat", access_write, 0, 0);
    ASSERT_GE(write_only, 0);
    // Opened while write_only is held so that it gets a slot of its own. Once closed, its number
    // is still in range but unused; another open before the cases run would take it again and
    // spoil the released-slot case.
    int32_t released = open_name("data.dat", access_read, 0, 0);
    ASSERT_GE(released, 0);
    native_close(released);

    struct read_case {
        const char* label;
        int32_t slot;
        int64_t position;
        int64_t count;
        int32_t expected;
    };
    // The last row asks for bytes 6 to 9 of an eight-byte file: two exist, so the code is
    // native_end_of_file rather than native_ok.
    const read_case cases[] = {
        {"whole read", slot, 0, 8, native_ok},
        {"slot out of range", file_slot_count + 3, 0, 1, native_bad_slot},
        {"negative slot", -1, 0, 1, native_bad_slot},
        {"released slot", released, 0, 1, native_bad_slot},
        {"write-only slot", write_only, 0, 1, native_no_access},
        {"negative count", slot, 0, -1, native_bad_argument},
        {"negative position", slot, -2, 1, native_bad_argument},
        {"past the end", slot, 6, 4, native_end_of_file},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[16];
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(native_read(c.slot, c.position, buffer, c.count), c.expected);
    }
    native_close(write_only);
    EXPECT_EQ(file_bytes(path("data.dat")), "ABCDEFGH");
}

TEST_F(native_transfer, short_read_fills_zeros_and_sets_the_flag) {
    char buffer[6];
    std::memset(buffer, 0x55, sizeof buffer);
    // G and H are the last two bytes; the other four of the six are filled with zeros, replacing
    // the 0x55 pattern. The position moves by the two bytes read, to 8, not by the six requested.
    EXPECT_EQ(native_read(slot, 6, buffer, 6), native_end_of_file);
    EXPECT_EQ(std::string(buffer, 6), std::string("GH\0\0\0\0", 6));
    EXPECT_EQ(last_read_count(), 2);
    EXPECT_EQ(native_eof_flag(slot), 1);
    EXPECT_EQ(native_position(slot), 8);
    EXPECT_EQ(native_at_end(slot), 1);
    // A complete read clears the flag again.
    EXPECT_EQ(native_read(slot, 0, buffer, 2), native_ok);
    EXPECT_EQ(native_eof_flag(slot), 0);
    EXPECT_EQ(last_read_count(), 2);
    EXPECT_EQ(native_position(slot), 2);
    EXPECT_EQ(native_at_end(slot), 0);
}

TEST_F(files_test, four_bytes_at_position_3_of_an_empty_file) {
    int32_t slot = open_name("empty.dat", access_read | access_write, 0, 3);
    ASSERT_GE(slot, 0);
    uint8_t buffer[4] = {9, 9, 9, 9};
    // Positions count from 0 here. No byte exists at 3, so the buffer is zeroed and the position
    // stays at 3, neither pulled back to the end at 0 nor moved on to 7.
    EXPECT_EQ(native_read(slot, 3, buffer, 4), native_end_of_file);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
    EXPECT_EQ(native_eof_flag(slot), 1);
    EXPECT_EQ(native_position(slot), 3);
    native_close(slot);
    EXPECT_EQ(file_bytes(path("empty.dat")), "");
}

TEST_F(native_transfer, write_result_codes) {
    int32_t read_only = open_name("data.dat", access_read, 0, 0);
    ASSERT_GE(read_only, 0);
    struct write_case {
        const char* label;
        int32_t slot;
        int64_t position;
        int64_t count;
        int32_t expected;
    };
    // The last row replaces C and D with xy. In the refused rows the text must not reach the file:
    // written at position 0, the x would replace the A that the final check expects.
    const write_case cases[] = {
        {"slot out of range", file_slot_count + 3, 0, 1, native_bad_slot},
        {"read-only slot", read_only, 0, 1, native_no_access},
        {"negative count", slot, 0, -5, native_bad_argument},
        {"negative position", slot, -7, 1, native_bad_argument},
        {"in place", slot, 2, 2, native_ok},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(native_write(c.slot, c.position, "xy", c.count), c.expected);
    }
    native_close(read_only);
    // Only the one successful write changed the file.
    EXPECT_EQ(file_bytes(path("data.dat")), "ABxyEFGH");
}

TEST_F(native_transfer, seek_size_and_position) {
    EXPECT_EQ(native_seek(slot, 5), native_ok);
    EXPECT_EQ(native_position(slot), 5);
    char c = 0;
    // Position -1 reads from where the seek left off; byte 5 of ABCDEFGH is F.
    EXPECT_EQ(native_read(slot, -1, &c, 1), native_ok);  // the system position moved too
    EXPECT_EQ(c, 'F');
    // For a seek, -1 does not mean the current position as it does for reads and writes.
    EXPECT_EQ(native_seek(slot, -1), native_bad_argument);
    EXPECT_EQ(native_seek(file_slot_count + 1, 0), native_bad_slot);
    EXPECT_EQ(native_position(file_slot_count + 1), native_bad_slot);
    EXPECT_EQ(native_size(file_slot_count + 1), native_bad_slot);
    EXPECT_EQ(native_at_end(file_slot_count + 1), native_bad_slot);
    EXPECT_EQ(native_eof_flag(file_slot_count + 1), native_bad_slot);
    EXPECT_EQ(native_size(slot), 8);
    // Seeking past the end is allowed and writes nothing.
    EXPECT_EQ(native_seek(slot, 100), native_ok);
    // At the end means at or past it: position 100 against a size of 8.
    EXPECT_EQ(native_at_end(slot), 1);
    EXPECT_EQ(native_size(slot), 8);
}

TEST_F(files_test, positions_beyond_4_gib) {
    int32_t slot = open_name("sparse.dat", access_read | access_write, 0, 1);
    ASSERT_GE(slot, 0);
    // Above 2 to the power 32, which is 4,294,967,296. Cut to 32 bits it would become 705,032,704,
    // and the position and size checks would fail.
    const int64_t far = 5'000'000'000;
    EXPECT_EQ(native_write(slot, far, "hi", 2), native_ok);
    EXPECT_EQ(native_position(slot), far + 2);
    EXPECT_EQ(native_size(slot), far + 2);
    char back[2] = {};
    EXPECT_EQ(native_read(slot, far, back, 2), native_ok);
    EXPECT_EQ(std::string(back, 2), "hi");
    native_close(slot);
}

TEST_F(files_test, close_codes) {
    int32_t slot = open_name("c.dat", access_write, 0, 1);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(native_close(slot), native_ok);
    // The handle entry is reset to -1, and the second close is refused instead of releasing the
    // slot twice.
    EXPECT_EQ(file_handles[slot], -1);
    EXPECT_EQ(native_close(slot), native_bad_slot);
    EXPECT_EQ(native_close(-3), native_bad_slot);
    // Valid slots run from 0 to file_slot_count - 1, so the count itself is the first number out
    // of range.
    EXPECT_EQ(native_close(file_slot_count), native_bad_slot);
}

}  // namespace
