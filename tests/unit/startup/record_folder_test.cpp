// Where the program's files go: its own folder when writable, else the player's data folder.
#include "runtime/startup/record_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(record_folder, choice_table) {
    struct row {
        bool writable;
        const char* xdg;
        const char* home;
        bool found;
        const char* folder;
    };
    const row rows[] = {
        {true, "/x/data", "/home/p", true, "/opt/sb/bin"},           // writable program folder wins
        {false, "/x/data", "/home/p", true, "/x/data/spellbattle"},  // XDG_DATA_HOME first
        {false, nullptr, "/home/p", true, "/home/p/.local/share/spellbattle"},
        {false, "", "/home/p", true, "/home/p/.local/share/spellbattle"},          // empty: unset
        {false, "rel/data", "/home/p", true, "/home/p/.local/share/spellbattle"},  // relative: ignored
        {false, nullptr, nullptr, false, ""},
        {false, nullptr, "relative", false, ""},
    };
    for (const row& r : rows) {
        char out[256] = "junk";
        EXPECT_EQ(record_folder_choice("/opt/sb/bin", r.writable, r.xdg, r.home, out, sizeof out), r.found)
            << r.folder;
        EXPECT_EQ(std::string(out), r.folder);
    }
}

TEST(record_folder, too_long_is_no_choice) {
    char out[16];
    EXPECT_FALSE(record_folder_choice("/opt", false, "/a/long/data/home", nullptr, out, sizeof out));
    EXPECT_STREQ(out, "");
}

// A program folder that cannot be written (here: one that does not exist, which also
// holds for root) sends the files to $XDG_DATA_HOME/spellbattle, made on demand.
TEST(record_folder, data_folder_made_when_program_folder_unusable) {
    namespace fs = std::filesystem;
    char temp[] = "/tmp/sb_record_XXXXXX";
    ASSERT_NE(mkdtemp(temp), nullptr);
    const std::string data = std::string(temp) + "/deep/data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    char out[512];
    ASSERT_TRUE(choose_record_folder((std::string(temp) + "/missing").c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), data + "/spellbattle");
    EXPECT_TRUE(fs::is_directory(out));
    // Made for the player alone.
    struct stat info {};
    ASSERT_EQ(stat(out, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A writable program folder is kept, and nothing is made in the data folder.
    fs::remove_all(data);
    ASSERT_TRUE(choose_record_folder(temp, out, sizeof out));
    EXPECT_EQ(std::string(out), temp);
    EXPECT_FALSE(fs::exists(data));
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(temp);
}
