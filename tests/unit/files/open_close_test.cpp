// Opening in the five modes, the open errors, closing and deleting by pattern, on every
// system. Cases whose set-up only POSIX has (a socket, a folder's mode bits):
// open_close_posix_test.cpp; another program holding a file: open_close_win32_test.cpp.
#include <algorithm>
#include <iostream>

#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "tests/unit/files/files_fixture.h"

namespace {

// Opens and reports the error number raised (0 = none).
unsigned open_error(const std::string& name, int32_t mode, int32_t number, int32_t access = 0,
                    int32_t lock = 0, int64_t record_length = 0, bool record_length_given = false) {
    test_name n(name);
    // open_file takes the number after access and lock, while this helper takes it right after
    // mode, so the arguments change places here.
    open_file(n.get(), mode, access, lock, number, record_length, record_length_given);
    // take_error hands back the pending number and clears it. Without that, the next open or close
    // would do nothing, because both stop while an error is pending.
    return take_error();
}

// One failing open and the number it must raise. The fields from name to record_length_given are
// the arguments of open_error, with number directly after mode.
struct open_error_case {
    const char* label;
    const char* name;
    int32_t mode, number, access, lock;
    int64_t record_length;
    // Tells a length of 0 that was passed from one left out: passed, it raises 5; left out, random
    // access falls back to 128.
    bool record_length_given;
    // Set for the cases that depend on the file's read-only mode bits. A POSIX superuser passes
    // over those bits, so such a case has to run under an ordinary account.
    bool unprivileged;
    unsigned expected;
};

class open_errors : public files_test {
   protected:
    // The override replaces the fixture's own set-up, so that has to be called by hand before any
    // file is written.
    void SetUp() override {
        files_test::SetUp();
        write_bytes(path("plain.dat"), "plain");
        // Mode 0444 gives nobody write permission. The contents are compared after all the cases,
        // to show that no refused open emptied or changed the file.
        write_bytes(path("readonly.dat"), "keep me", 0444);
        std::filesystem::create_directory(path("folder"));
    }
};

TEST_F(open_errors, each_failure_raises_its_number_and_leaves_the_number_free) {
    // Modes as used here: 1 random, 2 binary, 3 input, 4 output, 5 append. A missing file is an
    // error (53) only for input, since binary and output create theirs; with the directory missing
    // as well, those two raise 76.
    const open_error_case cases[] = {
        {"record length 0", "plain.dat", 1, 2, 0, 0, 0, true, false, 5},
        {"negative record length", "plain.dat", 1, 2, 0, 0, -5, true, false, 5},
        {"file number 0", "plain.dat", 2, 0, 0, 0, 0, false, false, 52},
        {"negative file number", "plain.dat", 2, -3, 0, 0, 0, false, false, 52},
        {"input of a missing file", "missing.dat", 3, 2, 0, 0, 0, false, false, 53},
        {"missing directory", "nodir/HIWINS.DAT", 2, 2, 0, 0, 0, false, false, 76},
        {"missing directory, output", "nodir/out.txt", 4, 2, 0, 0, 0, false, false, 76},
        {"directory, input", "folder", 3, 2, 0, 0, 0, false, false, 70},
        {"directory, binary", "folder", 2, 2, 0, 0, 0, false, false, 70},
        {"read-only file, output", "readonly.dat", 4, 2, 0, 0, 0, false, true, 70},
        {"read-only file, append", "readonly.dat", 5, 2, 0, 0, 0, false, true, 70},
        {"read-only file, binary read and write", "readonly.dat", 2, 2, 1, 0, 0, false, true, 70},
        {"malformed port name", "COM2X", 2, 2, 0, 0, 0, false, false, 64},
        {"mode out of range", "plain.dat", 6, 2, 0, 0, 0, false, false, 5},
        {"access out of range", "plain.dat", 2, 2, 4, 0, 0, false, false, 5},
        {"lock out of range", "plain.dat", 2, 2, 0, 5, 0, false, false, 5},
    };
    for (const open_error_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives its result as text because a case run through run_as_player comes back as the
        // string r.output. Both ways of running can then be compared with the same expected
        // string, such as "53 bound 0".
        auto attempt = [&] {
            unsigned error = open_error(c.name, c.mode, c.number, c.access, c.lock, c.record_length,
                                        c.record_length_given);
            // The binding is looked up after the failed open: a number left bound would make a
            // later open with it raise 55 instead of its own error.
            return std::to_string(error) + " bound " + std::to_string(file_number_bound(c.number));
        };
        std::string expected = std::to_string(c.expected) + " bound 0";
        if (c.unprivileged) {
            player_result r = run_as_player(attempt);
            // A case that could not run has no output to compare. On Windows it is only reported,
            // elsewhere it counts as a failure, and in both the loop goes on to the next case.
            if (!r.ran) {
#ifdef _WIN32
                // The system itself cannot show it here (wine run as root).
                std::cout << "case left out here: " << c.label << " (" << r.skip_reason << ")\n";
#else
                ADD_FAILURE() << "cannot run unprivileged: " << r.skip_reason;
#endif
                continue;
            }
            EXPECT_EQ(r.output, expected);
        } else {
            EXPECT_EQ(attempt(), expected);
        }
    }
    // The output cases would have emptied this file had the refusal come after the truncation.
    EXPECT_EQ(file_bytes(path("readonly.dat")), "keep me");
    EXPECT_EQ(file_bytes(path("plain.dat")), "plain");
    // Raising 76 must not leave a newly made folder behind.
    EXPECT_FALSE(file_exists(path("nodir")));
}

TEST_F(files_test, a_number_already_open_raises_55_and_keeps_the_first_file) {
    write_bytes(path("first.dat"), "first");
    write_bytes(path("second.dat"), "second");
    ASSERT_EQ(open_error("first.dat", 2, 1), 0u);
    file_slot* first = slot_of_number(1);
    ASSERT_NE(first, nullptr);
    // The same slot record could be released and taken again by the second open, leaving the
    // pointer equal. The serial is therefore saved and compared as well.
    uint64_t serial = first->slot_serial;
    EXPECT_EQ(open_error("second.dat", 2, 1), 55u);
    ASSERT_EQ(slot_of_number(1), first);
    EXPECT_EQ(first->slot_serial, serial);
    // Still the first file, still usable.
    char got[5];
    get_value(1, 1, value_reference{got, 5}, true);
    EXPECT_EQ(take_error(), 0u);
    // The buffer holds exactly the five bytes and no terminator, so the length must be given.
    EXPECT_EQ(std::string(got, 5), "first");
    close_file(1, true);
    EXPECT_EQ(file_bytes(path("first.dat")), "first");
    EXPECT_EQ(file_bytes(path("second.dat")), "second");
}

TEST_F(files_test, modes_set_access_and_creation) {
    write_bytes(path("in.txt"), "input");
    write_bytes(path("out.txt"), "old output");
    write_bytes(path("log.txt"), "line1\n");
    // Neither bin.dat nor rnd.dat was written above, so modes 2 and 0 have to create them. The
    // other three files exist with known contents.
    ASSERT_EQ(open_error("bin.dat", 2, 1), 0u);
    ASSERT_EQ(open_error("in.txt", 3, 2), 0u);
    ASSERT_EQ(open_error("out.txt", 4, 3), 0u);
    ASSERT_EQ(open_error("log.txt", 5, 4), 0u);
    ASSERT_EQ(open_error("rnd.dat", 0, 5), 0u);

    struct expectation {
        int32_t number;
        uint8_t mode, can_read, can_write;
        // For append this is the length of the old contents: "line1\n" is five letters and a
        // newline, so 6.
        int64_t position;
    };
    const expectation expected[] = {
        {1, file_mode_binary, 1, 1, 0}, {2, file_mode_input, 1, 0, 0}, {3, file_mode_output, 0, 1, 0},
        {4, file_mode_output, 0, 1, 6},  // append: stored as output, at the end
        {5, file_mode_random, 1, 1, 0},  // mode 0 is random access
    };
    for (const expectation& e : expected) {
        SCOPED_TRACE(e.number);
        file_slot* s = slot_of_number(e.number);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->mode, e.mode);
        EXPECT_EQ(s->can_read, e.can_read);
        EXPECT_EQ(s->can_write, e.can_write);
        EXPECT_EQ(s->position, e.position);
        // The column starts at 1 even for the append file, whose position is already 6.
        EXPECT_EQ(s->output_column, 1);
        EXPECT_EQ(s->deny_read | s->deny_write, 0);
    }
    EXPECT_TRUE(file_exists(path("bin.dat")));
    EXPECT_EQ(file_bytes(path("out.txt")), "");  // output empties
    // Appending writes after the old contents.
    write_raw_bytes(4, -1, "line2\n", 6);
    EXPECT_EQ(take_error(), 0u);
    // With false as second argument the number is ignored and all five files are closed, before
    // the contents are compared.
    close_file(0, false);
    EXPECT_EQ(file_bytes(path("log.txt")), "line1\nline2\n");
    EXPECT_EQ(file_bytes(path("in.txt")), "input");
}

TEST_F(files_test, access_and_lock_arguments) {
    // Access 1 is read and write, 2 read only, 3 write only, and 0 leaves it to the mode, which
    // for binary gives both. Locks 0 and 1 deny nothing, 2 denies both, 3 reading and 4 writing.
    struct arg_case {
        int32_t access, lock;
        uint8_t can_read, can_write, deny_read, deny_write;
    };
    const arg_case cases[] = {
        {1, 0, 1, 1, 0, 0}, {2, 0, 1, 0, 0, 0}, {3, 0, 0, 1, 0, 0}, {0, 1, 1, 1, 0, 0},
        {0, 2, 1, 1, 1, 1}, {0, 3, 1, 1, 1, 0}, {0, 4, 1, 1, 0, 1},
    };
    for (const arg_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "access " << c.access << " lock " << c.lock);
        // The first case creates args.dat, so the read-only case after it finds a file to open.
        ASSERT_EQ(open_error("args.dat", 2, 9, c.access, c.lock), 0u);
        file_slot* s = slot_of_number(9);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->can_read, c.can_read);
        EXPECT_EQ(s->can_write, c.can_write);
        EXPECT_EQ(s->deny_read, c.deny_read);
        EXPECT_EQ(s->deny_write, c.deny_write);
        // Needed in each round: number 9 would otherwise still be taken and the next open would
        // raise 55.
        close_file(9, true);
    }
}

TEST_F(files_test, explicit_access_has_no_fallback) {
    write_bytes(path("ro.dat"), "ro", 0444);
    player_result r = run_as_player([] {
        // binary mode asking for read and write explicitly: refused, no narrower retry
        unsigned explicit_access = open_error("ro.dat", 2, 1, 1);
        // The refused open left number 1 free, so it can be used again. Access 0 lets binary mode
        // settle for reading alone when writing is refused.
        unsigned fallback = open_error("ro.dat", 2, 1, 0);
        file_slot* s = slot_of_number(1);
        return std::to_string(explicit_access) + " " + std::to_string(fallback) + " " +
               (s ? std::to_string(s->can_read) + std::to_string(s->can_write) : std::string("unbound"));
    });
    if (!r.ran) GTEST_SKIP() << r.skip_reason;
    // In order: 70 for the explicit request, 0 for the fallback, then can_read 1 and can_write 0.
    EXPECT_EQ(r.output, "70 0 10");
}

TEST_F(files_test, input_mode_checks_the_first_byte_for_26) {
    // The explicit length covers five bytes: byte 26 (hex 1a) and the four letters after it.
    write_bytes(path("eof.txt"), std::string("\x1a"
                                             "rest",
                                             5));
    write_bytes(path("text.txt"), "text");
    write_bytes(path("empty.txt"), "");
    ASSERT_EQ(open_error("eof.txt", 3, 1), 0u);
    ASSERT_EQ(open_error("text.txt", 3, 2), 0u);
    ASSERT_EQ(open_error("empty.txt", 3, 3), 0u);
    // Opening looks at the first byte without consuming it, so the end flag is set while the
    // position stays 0.
    EXPECT_EQ(slot_of_number(1)->at_eof, 1);
    EXPECT_EQ(slot_of_number(1)->position, 0);
    EXPECT_EQ(slot_of_number(2)->at_eof, 0);
    EXPECT_EQ(slot_of_number(2)->position, 0);
    // An empty file has no first byte to compare. The flag set at opening stands for a byte 26
    // found, not for having nothing to read.
    EXPECT_EQ(slot_of_number(3)->at_eof, 0);
    // Back at position 0 in the system too: a raw read starts at the first byte.
    char c = 0;
    read_raw_bytes(1, -1, &c, 1);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(c, '\x1a');
}

TEST_F(files_test, random_access_record_buffer) {
    struct record_case {
        int64_t length;
        bool given;
        int64_t expected;
    };
    // A given length of -1 counts as left out and yields 128, unlike -5 or a given 0, which raise
    // 5.
    const record_case cases[] = {{0, false, 128}, {-1, true, 128}, {64, true, 64}, {1, true, 1}};
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_EQ(open_error("rec.dat", 1, 4, 0, 0, c.length, c.given), 0u);
        file_slot* s = slot_of_number(4);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->record_length, c.expected);
        ASSERT_NE(s->record_buffer, nullptr);
        // The count of zero bytes equals the length only if the whole buffer is zeroed; for length
        // 64 all 64 bytes must be 0.
        EXPECT_EQ(std::count(s->record_buffer, s->record_buffer + c.expected, 0), c.expected);
        close_file(4, true);
    }
    // Opening and closing for random access writes no record, whatever the buffer's length.
    EXPECT_EQ(file_bytes(path("rec.dat")), "");
}

TEST_F(files_test, closing_one_all_and_unopened_numbers) {
    ASSERT_EQ(open_error("a.dat", 2, 1), 0u);
    ASSERT_EQ(open_error("b.dat", 2, 2), 0u);
    // Numbers 3 and 4 stay unused, so closing all has to get past a gap to reach 5.
    ASSERT_EQ(open_error("c.dat", 2, 5), 0u);
    close_file(9, true);   // never opened
    close_file(-4, true);  // below 1
    close_file(100000, true);
    EXPECT_EQ(take_error(), 0u);
    close_file(2, true);
    EXPECT_EQ(file_number_bound(2), 0);
    close_file(2, true);  // twice: nothing
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(file_number_bound(1), 1);
    close_file(7, false);  // all, whatever the number
    EXPECT_EQ(file_number_bound(1), 0);
    EXPECT_EQ(file_number_bound(5), 0);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(files_test, pending_error_stops_open_and_close_but_not_the_exit_hook) {
    ASSERT_EQ(open_error("a.dat", 2, 1), 0u);
    // Leaves error 61 pending. It is not taken until the last line, so the calls in between run
    // with it set.
    runtime_error(err_disk_full);
    test_name b("b.dat");
    open_file(b.get(), 2, 0, 0, 2, 0, false);
    EXPECT_EQ(file_number_bound(2), 0);
    // The open stops before it reaches the file system, so the file is not even created.
    EXPECT_FALSE(file_exists(path("b.dat")));
    close_file(1, true);
    EXPECT_EQ(file_number_bound(1), 1);
    close_file(0, false);
    EXPECT_EQ(file_number_bound(1), 1);
    // Read directly rather than through take_error, which would clear it and spoil the check of
    // the hook below.
    EXPECT_EQ(pending_error.load(), 61u);
    // The stop sequence and the exits close through the hook regardless.
    files_startup();
    ASSERT_NE(close_all_files_hook, nullptr);
    close_all_files_hook();
    EXPECT_EQ(file_number_bound(1), 0);
    // The hook closed the files without clearing or replacing the error.
    EXPECT_EQ(take_error(), 61u);
}

// Works on strings alone and needs no files, hence no fixture.
TEST(file_patterns, match_like_the_directory_search) {
    struct pattern_case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A final ".*" also accepts a name without a dot, so "name.*" takes "name" but not "names".
    // Case counts, and "*a*b*" wants an a somewhere before a b: "xxbxxaxx" fails because its only
    // b comes first.
    const pattern_case cases[] = {
        {"*", "anything.txt", true},
        {"*.*", "noext", true},
        {"*.*", "a.b", true},
        {"*.tmp", "a.tmp", true},
        {"*.tmp", "a.tmp.bak", false},
        {"*.tmp", "tmp", false},
        {"?.dat", "a.dat", true},
        {"?.dat", "ab.dat", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"HIWINS.DAT", "HIWINS.DAT", true},
        {"HIWINS.DAT", "hiwins.dat", false},
        {"name.*", "name", true},
        {"name.*", "name.x", true},
        {"name.*", "names", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
        {"", "a", false},
        {"**", "", true},
        {"a*", "a", true},
    };
    for (const pattern_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " vs " << c.name);
        EXPECT_EQ(file_pattern_matches(c.pattern, c.name), c.matches);
    }
}

TEST_F(files_test, delete_files_removes_matching_files_only) {
    write_bytes(path("a.tmp"), "a");
    write_bytes(path("b.tmp"), "b");
    write_bytes(path("keep.dat"), "keep");
    // The folder's name fits the pattern too, but only files may be deleted.
    std::filesystem::create_directory(path("dir.tmp"));
    test_name pattern("*.tmp");
    delete_files(pattern.get());
    EXPECT_EQ(take_error(), 0u);
    EXPECT_FALSE(file_exists(path("a.tmp")));
    EXPECT_FALSE(file_exists(path("b.tmp")));
    EXPECT_TRUE(std::filesystem::is_directory(path("dir.tmp")));
    EXPECT_EQ(file_bytes(path("keep.dat")), "keep");
}

TEST_F(files_test, delete_files_in_a_folder_with_either_separator) {
    std::filesystem::create_directory(path("sub"));
    write_bytes(path("sub/x.sav"), "x");
    write_bytes(path("sub/y.sav"), "y");
    // Would be deleted by the first pattern if its folder part were dropped.
    write_bytes(path("x.sav"), "outside");
    // Matches x.sav but not y.sav, which is left for the second pattern; with nothing left to
    // match, that one would raise 53.
    test_name backslash("sub\\x.*");
    delete_files(backslash.get());
    EXPECT_EQ(take_error(), 0u);
    test_name slash(path("sub/*.sav"));
    delete_files(slash.get());
    EXPECT_EQ(take_error(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(path("sub")));
    EXPECT_EQ(file_bytes(path("x.sav")), "outside");
}

TEST_F(files_test, delete_files_errors) {
    std::filesystem::create_directory(path("only_dirs.d"));
    write_bytes(path("keep.dat"), "keep");
    struct delete_case {
        const char* label;
        const char* pattern;
        unsigned expected;
    };
    // A folder that matches does not count as a match, so "*.d" raises 53 just like a pattern that
    // fits nothing.
    const delete_case cases[] = {
        {"no match", "*.none", 53},
        {"only directories match", "*.d", 53},
        {"missing folder", "nofolder/*.dat", 53},
        {"nothing after the separator", "only_dirs.d/", 53},
    };
    for (const delete_case& c : cases) {
        SCOPED_TRACE(c.label);
        test_name pattern(c.pattern);
        delete_files(pattern.get());
        EXPECT_EQ(take_error(), c.expected);
    }
    EXPECT_EQ(file_bytes(path("keep.dat")), "keep");
    EXPECT_TRUE(std::filesystem::is_directory(path("only_dirs.d")));
}

TEST_F(files_test, delete_files_refuses_a_file_open_here_and_keeps_earlier_deletions) {
    // The three names matter: the checks below hold only if the files are visited in name order,
    // with the open one in the middle.
    write_bytes(path("a.tmp"), "a");
    write_bytes(path("b.tmp"), "b");
    write_bytes(path("c.tmp"), "c");
    ASSERT_EQ(open_error("b.tmp", 2, 1), 0u);
    test_name pattern("*.tmp");
    delete_files(pattern.get());
    EXPECT_EQ(take_error(), 55u);
    EXPECT_FALSE(file_exists(path("a.tmp")));  // before the refusal: gone
    EXPECT_EQ(file_bytes(path("b.tmp")), "b");
    EXPECT_EQ(file_bytes(path("c.tmp")), "c");  // after it: untouched
}

TEST_F(files_test, delete_files_does_nothing_while_an_error_is_pending) {
    write_bytes(path("a.tmp"), "a");
    runtime_error(err_disk_full);
    test_name pattern("*.tmp");
    delete_files(pattern.get());
    // Still the 61 raised above, so the call added no error of its own.
    EXPECT_EQ(take_error(), 61u);
    EXPECT_TRUE(file_exists(path("a.tmp")));
}

}  // namespace
