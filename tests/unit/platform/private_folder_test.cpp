// A replay's own folder and whole-file reads, the same on every system: the folder is new
// and private, files written in it read back whole, and its removal leaves nothing. The
// files a replay writes are made new, never through what is at their name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/platform/platform_files.h"
#include "runtime/platform/platform_user_files.h"

#ifndef _WIN32
#include <unistd.h>
#endif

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

// A whole-file read stops where the caller says, with what it read so far.
TEST(private_folder, a_whole_file_read_stops_when_told) {
    char folder[4096];
    ASSERT_TRUE(platform_make_private_directory(folder, sizeof folder));
    const std::string file = std::string(folder) + "/long.txt";
    ASSERT_EQ(write_file(file, std::string(1000000, 'x')), "");
    std::string text;
    ASSERT_TRUE(platform_read_whole_file(file.c_str(), &text, [](const std::string&) { return false; }));
    EXPECT_GT(text.size(), 0u);
    EXPECT_LT(text.size(), 1000000u);
    ASSERT_TRUE(platform_read_whole_file(file.c_str(), &text, [](const std::string&) { return true; }));
    EXPECT_EQ(text.size(), 1000000u);
    platform_remove_private_directory(folder);
}

namespace {
std::string read_back(const std::string& path) {
    std::string text;
    return platform_read_whole_file(path.c_str(), &text) ? text : "(unreadable)";
}
}  // namespace

// Made new or not at all: refused where anything is (a file; a link, even one that points
// nowhere), so a link planted at the name never takes the write elsewhere. Renamed into
// the place of another file.
TEST(private_folder, a_file_is_made_new_or_not_at_all) {
    char folder[4096];
    ASSERT_TRUE(platform_make_private_directory(folder, sizeof folder));
    const std::string made = std::string(folder) + "/made.txt";
    const std::string kept = std::string(folder) + "/kept.txt";
    ASSERT_EQ(write_file(kept, "kept"), "");
    FILE* file = platform_create_file(made.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_GE(fputs("made", file), 0);
    EXPECT_EQ(fclose(file), 0);
    EXPECT_EQ(platform_create_file(made.c_str()), nullptr);
    EXPECT_EQ(platform_create_file(kept.c_str()), nullptr);
    EXPECT_EQ(platform_create_file(folder), nullptr);
    EXPECT_EQ(read_back(made), "made");
    EXPECT_EQ(read_back(kept), "kept");
    EXPECT_FALSE(platform_is_special_file(made.c_str()));
    EXPECT_FALSE(platform_is_special_file((std::string(folder) + "/missing").c_str()));
    EXPECT_TRUE(platform_is_special_file(folder));
#ifndef _WIN32
    const std::string link = std::string(folder) + "/0003.png";
    const std::string dangling = std::string(folder) + "/0004.png";
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((std::string(folder) + "/nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(platform_create_file(link.c_str()), nullptr);
    EXPECT_EQ(platform_create_file(dangling.c_str()), nullptr);
    EXPECT_EQ(read_back(kept), "kept");
    EXPECT_FALSE(platform_file_exists((std::string(folder) + "/nowhere").c_str()));
    EXPECT_TRUE(platform_is_special_file("/dev/full"));
#endif
    ASSERT_TRUE(platform_replace_file(made.c_str(), kept.c_str()));
    EXPECT_EQ(read_back(kept), "made");
    EXPECT_FALSE(platform_file_exists(made.c_str()));
    EXPECT_FALSE(platform_replace_file(made.c_str(), kept.c_str()));
    platform_remove_private_directory(folder);
}
