// A replay's own folder and whole-file reads, the same on every system: the folder is new
// and private, files written in it read back whole, and its removal leaves nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/platform/platform_files.h"
#include "runtime/platform/platform_user_files.h"

namespace {
std::string write_file(const std::string& path, const std::string& bytes) {
    const int32_t fd = platform_file_open(path.c_str(), false, true, false, false, 2);
    if (fd < 0) return "open failed";
    uint64_t written = 0;
    const int32_t result = platform_file_write(fd, bytes.data(), bytes.size(), &written);
    platform_file_close(fd);
    return result == 0 && written == bytes.size() ? "" : "write failed";
}
}  // namespace

TEST(private_folder, two_folders_are_distinct_and_removed_with_their_files) {
    char first[4096];
    char second[4096];
    ASSERT_TRUE(platform_make_private_directory(first, sizeof first));
    ASSERT_TRUE(platform_make_private_directory(second, sizeof second));
    EXPECT_STRNE(first, second);

    const std::string file = std::string(first) + "/screen.txt";
    const std::string inner = std::string(first) + "/inner";
    ASSERT_EQ(write_file(file, "abc"), "");
    ASSERT_TRUE(platform_make_directory(inner.c_str()));
    EXPECT_FALSE(platform_make_directory(inner.c_str()));  // it exists already
    EXPECT_TRUE(platform_file_exists(file.c_str()));
    EXPECT_FALSE(platform_file_exists(inner.c_str()));  // a folder is not a file

    platform_remove_private_directory(first);
    platform_remove_private_directory(second);
    EXPECT_FALSE(platform_file_exists(file.c_str()));
    // Gone: a folder of that name can be made again.
    EXPECT_TRUE(platform_make_directory(first));
    platform_remove_private_directory(first);
}

TEST(private_folder, a_whole_file_reads_back_byte_for_byte) {
    char folder[4096];
    ASSERT_TRUE(platform_make_private_directory(folder, sizeof folder));
    // Larger than one read, with every byte value (a CR LF stays as it is).
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>((i * 7) & 0xFF));
    bytes += "\r\n";
    const std::string file = std::string(folder) + "/whole.bin";
    ASSERT_EQ(write_file(file, bytes), "");
    std::string text = "left over";
    ASSERT_TRUE(platform_read_whole_file(file.c_str(), &text));
    EXPECT_EQ(text, bytes);

    ASSERT_EQ(write_file(file, ""), "");
    ASSERT_TRUE(platform_read_whole_file(file.c_str(), &text));
    EXPECT_EQ(text, "");

    EXPECT_FALSE(platform_read_whole_file((std::string(folder) + "/missing").c_str(), &text));
    EXPECT_FALSE(platform_read_whole_file(folder, &text));  // a folder is not read as a file
    platform_remove_private_directory(folder);
}
