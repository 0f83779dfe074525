// The in-memory files the browser build keeps the program's files in: the native file
// calls' codes for the same situations as the system's layer, transfers at positions,
// sharing, folders (a replay's private one, the current folder) and the change stamps
// the page's keeping goes by.
#include "runtime/platform/web/memory_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Drives the in-memory file store through its free functions and checks the codes, byte counts and
// contents that come back. Files, folders, open descriptors and the current folder are state
// shared by the whole process, so the fixture resets the store on both sides of a test and seeds
// it with an empty /folder and a five-byte /plain.txt. A test usually opens a path to get a
// descriptor, seeks, reads or writes through it, and closes it, then looks at the result by path.
// Descriptors and error codes share one signed return value: zero or above is a descriptor,
// negative is a code.
class memory_files : public ::testing::Test {
   protected:
    void SetUp() override {
        memory_files_reset();
        ASSERT_TRUE(memory_make_directory("/folder"));
        put("/plain.txt", "plain");
    }
    void TearDown() override { memory_files_reset(); }

    // Stores a file whole, without a descriptor; the parent folder must exist already. The
    // assertion returns only from this helper, so after a failed put the calling test is marked
    // failed but still runs on.
    static void put(const char* path, const std::string& bytes) {
        ASSERT_TRUE(memory_file_put(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    // Gives "(none)" when the file cannot be read, so a missing file is told apart from an empty
    // one, which gives an empty string.
    static std::string whole(const char* path) {
        std::string text;
        return memory_read_whole_file(path, &text) ? text : "(none)";
    }
};

struct open_case {
    const char* label;
    const char* path;
    bool read, write, deny_read, deny_write;
    // 0 opens only what exists, 1 makes a missing file and keeps the bytes of an existing one, 2
    // empties an existing one.
    int32_t creation;
    const char* expected;  // "open" or the code
};

TEST_F(memory_files, each_situation_gives_the_system_layers_code) {
    const open_case cases[] = {
        {"existing file, read", "/plain.txt", true, false, false, false, 0, "open"},
        {"existing file, relative name", "plain.txt", true, true, false, false, 0, "open"},
        {"dot segments", "/folder/../plain.txt", true, false, false, false, 0, "open"},
        {"missing file, must exist", "/missing.txt", true, false, false, false, 0, "-5"},
        {"missing file, created", "/new.txt", true, true, false, false, 1, "open"},
        {"missing folder in the path", "/nofolder/file.txt", false, true, false, false, 1, "-6"},
        {"a file used as a folder", "/plain.txt/file.txt", false, true, false, false, 1, "-6"},
        {"a folder opened as a file", "/folder", true, false, false, false, 0, "-7"},
        {"a folder, create kind", "/folder", true, true, false, false, 2, "-7"},
        {"empty name", "", true, false, false, false, 1, "-5"},
        {"emptying without write access", "/plain.txt", true, false, false, false, 2, "-7"},
    };
    for (const open_case& c : cases) {
        const int32_t fd = memory_file_open(c.path, c.read, c.write, c.deny_read, c.deny_write, c.creation);
        // Which descriptor was given does not matter here, so success folds into one word, while a
        // code keeps its number: -6 becomes "-6".
        const std::string outcome = fd >= 0 ? "open" : std::to_string(fd);
        EXPECT_EQ(outcome, c.expected) << c.label;
        if (fd >= 0) memory_file_close(fd);
    }
    EXPECT_EQ(whole("/plain.txt"), "plain");  // a refused emptying left it whole
    EXPECT_TRUE(memory_file_exists("/new.txt"));
}

// Both opens find the same existing file with the same access; only the creation kind differs, and
// the size goes from 5 to 0 with the second open alone, before any write.
TEST_F(memory_files, emptying_kind_clears_a_file_and_creation_keeps_it) {
    int32_t fd = memory_file_open("/plain.txt", true, true, false, false, 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(memory_file_size(fd), 5);
    memory_file_close(fd);
    fd = memory_file_open("/plain.txt", true, true, false, false, 2);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(memory_file_size(fd), 0);
    memory_file_close(fd);
}

TEST_F(memory_files, transfers_at_positions) {
    const int32_t fd = memory_file_open("/data.bin", true, true, false, false, 1);
    ASSERT_GE(fd, 0);
    // Starts at a count no transfer here gives, so a call that left it unset would be noticed.
    uint64_t moved = 99;
    EXPECT_EQ(memory_file_write(fd, "abcdef", 6, &moved), native_ok);
    EXPECT_EQ(moved, 6u);
    // Past the end: the gap reads as zeros.
    ASSERT_EQ(memory_file_seek(fd, 8), native_ok);
    EXPECT_EQ(memory_file_write(fd, "XY", 2, &moved), native_ok);
    // Two bytes written at position 8 end the file at 10; positions 6 and 7 were never written.
    EXPECT_EQ(memory_file_size(fd), 10);
    ASSERT_EQ(memory_file_seek(fd, 4), native_ok);
    char got[16] = {};
    EXPECT_EQ(memory_file_read(fd, got, 16, &moved), native_ok);  // the end came first: not a failure
    // From position 4 of 10 bytes, six are left, so a request for 16 moves 6 and still succeeds.
    // The count, not the code, tells a caller that the end was reached.
    EXPECT_EQ(moved, 6u);
    // The explicit length is needed because the text holds zero bytes: without it the string would
    // end after "ef".
    EXPECT_EQ(std::string(got, 6), std::string("ef\0\0XY", 6));
    EXPECT_EQ(memory_file_read(fd, got, 4, &moved), native_ok);
    EXPECT_EQ(moved, 0u);
    ASSERT_EQ(memory_file_seek(fd, 100), native_ok);  // reading far past the end gives nothing
    EXPECT_EQ(memory_file_read(fd, got, 4, &moved), native_ok);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(memory_file_seek(fd, -1), native_no_access);
    memory_file_close(fd);
    EXPECT_EQ(whole("/data.bin"), std::string("abcdef\0\0XY", 10));
}

TEST_F(memory_files, directions_descriptors_and_limits) {
    const int32_t reader = memory_file_open("/plain.txt", true, false, false, false, 0);
    // Both can be open together because neither denies the other anything. The writer's handle is
    // later used to attempt a change, the reader's to see that the size stayed at 5.
    const int32_t writer = memory_file_open("/plain.txt", false, true, false, false, 0);
    ASSERT_GE(reader, 3);  // above the standard streams' numbers
    ASSERT_GE(writer, 3);
    EXPECT_NE(reader, writer);
    uint64_t moved = 7;
    char byte = 0;
    // The wrong direction is a fault of the transfer, not of the open, and the count is set to 0
    // rather than left at 7.
    EXPECT_EQ(memory_file_write(reader, "x", 1, &moved), native_io_fault);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(memory_file_read(writer, &byte, 1, &moved), native_io_fault);
    // A write that would make the file larger than the page's memory allows is refused whole.
    ASSERT_EQ(memory_file_seek(writer, int64_t{5} << 30), native_ok);
    // The seek to 5 GiB was accepted, since a position alone takes no memory; the write is where
    // the limit is met. The 64-bit constant matters: 5 shifted by 30 does not fit a 32-bit int.
    EXPECT_EQ(memory_file_write(writer, "x", 1, &moved), native_io_fault);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(memory_file_size(reader), 5);
    memory_file_close(reader);
    memory_file_close(writer);
    // Closed or never opened: every call refuses it.
    for (const int32_t fd : {reader, -1, 0, 2, 1000}) {
        // Transfers answer a bad descriptor with native_io_fault, seek and size with
        // native_no_access; callers see two different codes for the same mistake.
        EXPECT_EQ(memory_file_read(fd, &byte, 1, &moved), native_io_fault) << fd;
        EXPECT_EQ(memory_file_write(fd, "x", 1, &moved), native_io_fault) << fd;
        EXPECT_EQ(memory_file_seek(fd, 0), native_no_access) << fd;
        EXPECT_EQ(memory_file_size(fd), native_no_access) << fd;
        memory_file_close(fd);  // harmless
    }
}

// A page session opens and closes the record many times: a closed descriptor is free for
// the next open, and only 4,096 files open at once are refused.
TEST_F(memory_files, closed_descriptors_are_used_again) {
    int32_t highest = 0;
    // More rounds than the 4,096 files that may be open at once, so a close that failed to free
    // its descriptor would make an open fail before the loop ends.
    for (int i = 0; i < 5000; ++i) {
        const int32_t fd = memory_file_open("/plain.txt", true, true, false, false, 0);
        ASSERT_GE(fd, 3) << "open " << i;
        highest = std::max(highest, fd);
        memory_file_close(fd);
    }
    EXPECT_EQ(highest, 3);  // the one descriptor, each time
    const int32_t fd = memory_file_open("/plain.txt", true, true, false, false, 0);
    ASSERT_GE(fd, 0);
    uint64_t moved = 0;
    char got[8] = {};
    EXPECT_EQ(memory_file_read(fd, got, sizeof got, &moved), native_ok);
    // The read took all five bytes and left the position at 5, so the write that follows appends
    // without a seek. It also shows that a reused descriptor starts at position 0 again.
    EXPECT_EQ(std::string(got, moved), "plain");
    EXPECT_EQ(memory_file_write(fd, "!", 1, &moved), native_ok);
    memory_file_close(fd);
    EXPECT_EQ(whole("/plain.txt"), "plain!");

    std::vector<int32_t> open_now;
    for (int i = 0; i < 4096; ++i) {
        // The limit counts opens, not files: all of these are of the same path. They are left open
        // at the end of the test, and the reset in TearDown clears them.
        open_now.push_back(memory_file_open("/plain.txt", true, false, false, false, 0));
        ASSERT_GE(open_now.back(), 0) << "open " << i;
    }
    EXPECT_EQ(memory_file_open("/plain.txt", true, false, false, false, 0), native_io_fault);
    memory_file_close(open_now[100]);
    // With the table full but for the one just closed, that number is the only one the store can
    // give.
    EXPECT_EQ(memory_file_open("/plain.txt", true, false, false, false, 0), open_now[100]);
}

TEST_F(memory_files, sharing_follows_the_deny_bits_both_ways) {
    struct share_case {
        bool read, write, deny_read, deny_write;  // the first open
        // The second open is made while the first is still held, so both sets of bits are in play.
        bool read2, write2, deny_read2, deny_write2;
        bool second_opens;
    };
    // An open is refused when its access is denied by a holder, or when it denies an access a
    // holder already has. In the third row the first open denies writing and the second wants to
    // write: refused. In the sixth the first is a writer and the second, which only reads, denies
    // writing: refused as well.
    const share_case cases[] = {
        {true, false, false, false, true, false, false, false, true},
        {true, false, false, true, true, false, false, false, true},   // reading is not denied
        {true, false, false, true, false, true, false, false, false},  // writing is
        {true, true, true, true, true, false, false, false, false},    // exclusive
        {true, false, false, false, true, false, false, true, true},   // no writer yet
        {false, true, false, false, true, false, false, true, false},  // denies the writer it meets
        {true, false, false, false, true, false, true, false, false},  // denies the reader it meets
    };
    int index = 0;
    for (const share_case& c : cases) {
        const int32_t first = memory_file_open("/plain.txt", c.read, c.write, c.deny_read, c.deny_write, 0);
        ASSERT_GE(first, 0) << index;
        const int32_t second =
            memory_file_open("/plain.txt", c.read2, c.write2, c.deny_read2, c.deny_write2, 0);
        EXPECT_EQ(second >= 0, c.second_opens) << index;
        if (second < 0) {
            EXPECT_EQ(second, native_denied) << index;
        }
        // May be a negative code when the second open was refused; closing that does nothing. Both
        // must be closed here, or the holders of this row would decide the outcome of the next.
        memory_file_close(second);
        memory_file_close(first);
        ++index;
    }
    // The same rules do not reach another file.
    const int32_t first = memory_file_open("/plain.txt", true, true, true, true, 0);
    const int32_t other = memory_file_open("/other.txt", true, true, true, true, 1);
    EXPECT_GE(other, 0);
    memory_file_close(other);
    memory_file_close(first);
}

TEST_F(memory_files, deleting) {
    EXPECT_EQ(memory_file_delete("/missing.txt"), native_not_found);
    // A folder is reported as not found, not as denied: this call deletes files only.
    EXPECT_EQ(memory_file_delete("/folder"), native_not_found);
    const int32_t fd = memory_file_open("/plain.txt", true, false, false, false, 0);
    // Even a plain reader that denies nothing blocks the delete; it goes through once the
    // descriptor is closed.
    EXPECT_EQ(memory_file_delete("/plain.txt"), native_denied);  // open here
    memory_file_close(fd);
    EXPECT_EQ(memory_file_delete("plain.txt"), native_ok);
    EXPECT_FALSE(memory_file_exists("/plain.txt"));
    EXPECT_EQ(memory_file_open("/plain.txt", true, false, false, false, 0), native_not_found);
}

TEST_F(memory_files, listing_a_folder) {
    put("/folder/b.txt", "b");
    put("/folder/a.txt", "a");
    ASSERT_TRUE(memory_make_directory("/folder/inner"));
    put("/folder/inner/deep.txt", "deep");  // not a direct entry
    std::vector<platform_dir_entry> entries;
    ASSERT_EQ(memory_list_directory("/folder", &entries), native_ok);
    std::string listed;
    for (const platform_dir_entry& e : entries) listed += e.name + (e.is_directory ? "/ " : " ");
    // The two dot entries come first and the rest are in name order, although b.txt was put before
    // a.txt.
    EXPECT_EQ(listed, "./ ../ a.txt b.txt inner/ ");
    ASSERT_TRUE(memory_change_directory("/folder"));
    ASSERT_EQ(memory_list_directory("", &entries), native_ok);  // the current folder
    // Five again, not ten: the listing replaces what the vector held. An empty name means the
    // current folder here, while opening an empty name as a file gives a code.
    EXPECT_EQ(entries.size(), 5u);
    EXPECT_EQ(memory_list_directory("/missing", &entries), native_path_not_found);
    EXPECT_EQ(memory_list_directory("/plain.txt", &entries), native_path_not_found);
}

TEST_F(memory_files, current_folder_and_folders_made) {
    char here[64];
    ASSERT_TRUE(memory_current_directory(here, sizeof here));
    EXPECT_STREQ(here, "/");
    // "/" needs two bytes with its terminating zero.
    EXPECT_FALSE(memory_current_directory(here, 1));  // does not fit
    EXPECT_FALSE(memory_change_directory("/missing"));
    EXPECT_FALSE(memory_change_directory("/plain.txt"));
    ASSERT_TRUE(memory_change_directory("folder"));
    ASSERT_TRUE(memory_current_directory(here, sizeof here));
    EXPECT_STREQ(here, "/folder");
    put("HIWINS.DAT", "x");  // relative to the current folder
    EXPECT_EQ(whole("/folder/HIWINS.DAT"), "x");
    EXPECT_FALSE(memory_make_directory("/a/b"));  // its parent is missing
    // Makes each missing folder on the way, unlike memory_make_directory above, which needs the
    // parent to exist; folders that are already there count as success.
    EXPECT_TRUE(memory_make_folders("/a/b/c"));
    EXPECT_TRUE(memory_make_folders("/a/b/c"));  // already there
    // A file in the middle of the path stops it, and the checks below see that nothing was made
    // under the file's name.
    EXPECT_FALSE(memory_make_folders("/plain.txt/inner"));
    EXPECT_FALSE(memory_file_exists("/plain.txt/inner"));
    std::vector<platform_dir_entry> entries;
    EXPECT_EQ(memory_list_directory("/plain.txt/inner", &entries), native_path_not_found);
    EXPECT_FALSE(memory_file_exists("/a/b"));  // a folder is not a file
}

TEST_F(memory_files, private_folders_are_new_and_removed_with_their_files) {
    char first[64];
    char second[64];
    ASSERT_TRUE(memory_make_private_directory(first, sizeof first));
    ASSERT_TRUE(memory_make_private_directory(second, sizeof second));
    EXPECT_STRNE(first, second);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(std::string(first).rfind("/tmp/", 0), 0u);
    char tiny[8];
    // Eight bytes cannot hold "/tmp/", the folder's own name and the terminating zero, so the call
    // fails instead of giving a cut path.
    EXPECT_FALSE(memory_make_private_directory(tiny, sizeof tiny));
    const std::string file = std::string(first) + "/HIWINS.DAT";
    const std::string inner = std::string(first) + "/inner";
    put(file.c_str(), "wins");
    ASSERT_TRUE(memory_make_directory(inner.c_str()));
    // Takes the file and the inner folder along; neither has to be removed first.
    memory_remove_private_directory(first);
    EXPECT_FALSE(memory_file_exists(file.c_str()));
    EXPECT_TRUE(memory_make_directory(first));  // gone, so it can be made again
    memory_remove_private_directory(second);
    EXPECT_TRUE(memory_make_directory(second));
}

TEST_F(memory_files, an_open_file_deleted_with_its_folder_stays_readable) {
    char folder[64];
    ASSERT_TRUE(memory_make_private_directory(folder, sizeof folder));
    const std::string file = std::string(folder) + "/screen.txt";
    put(file.c_str(), "abc");
    const int32_t fd = memory_file_open(file.c_str(), true, false, false, false, 0);
    ASSERT_GE(fd, 0);
    // Removing the folder does not stop at an open file, where memory_file_delete would answer
    // native_denied. The name goes at once, but the bytes must last as long as the descriptor
    // does.
    memory_remove_private_directory(folder);
    EXPECT_FALSE(memory_file_exists(file.c_str()));
    char got[3] = {};
    uint64_t moved = 0;
    EXPECT_EQ(memory_file_read(fd, got, 3, &moved), native_ok);
    EXPECT_EQ(std::string(got, moved), "abc");
    memory_file_close(fd);
}

TEST_F(memory_files, put_replaces_a_file_or_an_empty_folder) {
    put("/plain.txt", "new");
    // The old five bytes are gone as a whole: a put does not write over the start and leave a
    // tail.
    EXPECT_EQ(whole("/plain.txt"), "new");
    put("/folder", "was a folder");
    EXPECT_EQ(whole("/folder"), "was a folder");
    ASSERT_TRUE(memory_make_directory("/full"));
    put("/full/x", "x");
    // A folder with an entry in it is not replaced, and a put does not make a missing parent. A
    // null pointer goes with a length of 0 here.
    EXPECT_FALSE(memory_file_put("/full", nullptr, 0));
    EXPECT_FALSE(memory_file_put("/missing/x", nullptr, 0));
    EXPECT_EQ(whole("/missing"), "(none)");
}

TEST_F(memory_files, stamps_follow_every_change_to_a_file) {
    // One stamp covers the whole store and one each file; both only grow with changes, so
    // comparing with a remembered value shows whether there is something new to keep. 0 stands for
    // no such file, and a folder has none either.
    const uint64_t start = memory_files_stamp();
    const uint64_t plain = memory_file_stamp("/plain.txt");
    EXPECT_NE(plain, 0u);
    EXPECT_EQ(memory_file_stamp("/missing.txt"), 0u);
    EXPECT_EQ(memory_file_stamp("/folder"), 0u);

    // Opening, reading and seeking change nothing.
    int32_t fd = memory_file_open("/plain.txt", true, true, false, false, 0);
    char byte = 0;
    uint64_t moved = 0;
    memory_file_read(fd, &byte, 1, &moved);
    memory_file_seek(fd, 0);
    memory_file_close(fd);
    // The file was opened with write access, but it is the write that counts, not the right to
    // write.
    EXPECT_EQ(memory_files_stamp(), start);
    EXPECT_EQ(memory_file_stamp("/plain.txt"), plain);

    fd = memory_file_open("/plain.txt", false, true, false, false, 0);
    memory_file_write(fd, "P", 1, &moved);
    memory_file_close(fd);
    const uint64_t written = memory_file_stamp("/plain.txt");
    EXPECT_GT(written, plain);
    // The store's stamp is that of its latest change, here the write to this file.
    EXPECT_EQ(memory_files_stamp(), written);

    fd = memory_file_open("/plain.txt", false, true, false, false, 2);  // emptied
    memory_file_close(fd);
    // Opening with the emptying kind is a change in itself, with no write through the descriptor.
    EXPECT_GT(memory_file_stamp("/plain.txt"), written);
    const uint64_t before_made = memory_files_stamp();
    fd = memory_file_open("/made.txt", true, true, false, false, 1);
    memory_file_close(fd);
    EXPECT_GT(memory_file_stamp("/made.txt"), before_made);
    const uint64_t before_delete = memory_files_stamp();
    ASSERT_EQ(memory_file_delete("/made.txt"), native_ok);
    // A deleted file has no stamp left to compare, so only the store's own stamp shows that it
    // went.
    EXPECT_GT(memory_files_stamp(), before_delete);
    EXPECT_EQ(memory_file_bytes("/made.txt"), nullptr);
    ASSERT_NE(memory_file_bytes("/plain.txt"), nullptr);
    // An emptied file still has a byte vector, with nothing in it; null is kept for a file that is
    // not there.
    EXPECT_TRUE(memory_file_bytes("/plain.txt")->empty());
}

}  // namespace
