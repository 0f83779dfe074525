// Where the program's files go: the player's data folder when it runs installed (the
// install's marker file beside it), else its own folder, writable or not.
#include "runtime/startup/record_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/platform/platform_user_files.h"

TEST(record_folder, choice_table) {
    struct row {
        bool installed;
        const char* xdg;
        const char* home;
        bool found;
        const char* folder;
    };
    const row rows[] = {
        {false, "/x/data", "/home/p", true, "/opt/sb/bin"},  // not installed: next to the program
        {false, nullptr, nullptr, true, "/opt/sb/bin"},
        {true, "/x/data", "/home/p", true, "/x/data/spellbattle"},  // XDG_DATA_HOME first
        {true, nullptr, "/home/p", true, "/home/p/.local/share/spellbattle"},
        {true, "", "/home/p", true, "/home/p/.local/share/spellbattle"},          // empty: unset
        {true, "rel/data", "/home/p", true, "/home/p/.local/share/spellbattle"},  // relative: ignored
        {true, nullptr, nullptr, false, ""},
        {true, nullptr, "relative", false, ""},
    };
    for (const row& r : rows) {
        char out[256] = "junk";
        EXPECT_EQ(record_folder_choice("/opt/sb/bin", r.installed, r.xdg, r.home, out, sizeof out), r.found)
            << r.folder;
        EXPECT_EQ(std::string(out), r.folder);
    }
}

TEST(record_folder, too_long_is_no_choice) {
    char out[16];
    EXPECT_FALSE(record_folder_choice("/opt", true, "/a/long/data/home", nullptr, out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(record_folder_choice("/a/long/program/folder", false, nullptr, nullptr, out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(install_marker_path("/opt/sb/bin", out, sizeof out));
    EXPECT_STREQ(out, "");
}

// A path needs its length and one more byte: one that fills the buffer exactly would
// lose its last character, so it is refused, never cut.
TEST(record_folder, a_path_filling_the_buffer_exactly_is_refused) {
    const std::string folder = "/opt/sb/bin";
    const std::string marker = folder + "/" + install_marker_from_program;
    const std::string xdg = "/x/data";
    const std::string from_xdg = xdg + "/spellbattle";
    const std::string from_home = "/home/p/.local/share/spellbattle";
    char out[256];
    for (const size_t extra : {0, 1}) {
        SCOPED_TRACE(extra == 0 ? "exactly the path's length" : "one byte more");
        const bool fits = extra == 1;
        EXPECT_EQ(install_marker_path(folder.c_str(), out, marker.size() + extra), fits);
        EXPECT_EQ(std::string(out), fits ? marker : "");
        EXPECT_EQ(record_folder_choice(folder.c_str(), false, nullptr, nullptr, out, folder.size() + extra),
                  fits);
        EXPECT_EQ(std::string(out), fits ? folder : "");
        EXPECT_EQ(
            record_folder_choice(folder.c_str(), true, xdg.c_str(), nullptr, out, from_xdg.size() + extra),
            fits);
        EXPECT_EQ(std::string(out), fits ? from_xdg : "");
        EXPECT_EQ(
            record_folder_choice(folder.c_str(), true, nullptr, "/home/p", out, from_home.size() + extra),
            fits);
        EXPECT_EQ(std::string(out), fits ? from_home : "");
    }
}

// The marker is where the install rules put it: in the data folder of the prefix the
// program's bin/ belongs to, whatever the prefix.
TEST(record_folder, marker_beside_the_bin_folder) {
    namespace fs = std::filesystem;
    for (const char* prefix : {"/usr", "/home/p/.local", "/tmp/x y"}) {
        char out[512];
        ASSERT_TRUE(install_marker_path((std::string(prefix) + "/bin").c_str(), out, sizeof out));
        EXPECT_EQ(fs::path(out).lexically_normal().string(),
                  std::string(prefix) + "/share/spellbattle/installed");
    }
}

namespace {
struct temp_tree {
    std::string root;
    temp_tree() {
        char name[] = "/tmp/sb_record_XXXXXX";
        if (mkdtemp(name) != nullptr) root = name;
    }
    ~temp_tree() {
        if (!root.empty()) std::filesystem::remove_all(root);
    }
};

// Sets or unsets an environment variable for one scope.
struct scoped_environment {
    std::string name;
    std::string old;
    bool had;
    scoped_environment(const char* variable, const char* value) : name(variable) {
        const char* before = getenv(variable);
        had = before != nullptr;
        if (had) old = before;
        if (value != nullptr)
            setenv(variable, value, 1);
        else
            unsetenv(variable);
    }
    ~scoped_environment() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};
}  // namespace

// Installed (the marker beside it): $XDG_DATA_HOME/spellbattle, made for the player
// alone, even though the program's folder is writable (as ~/.local/bin is). Not
// installed: the program's folder, and nothing is made in the data folder.
TEST(record_folder, installed_decides_not_writable) {
    namespace fs = std::filesystem;
    temp_tree t;
    ASSERT_FALSE(t.root.empty());
    const std::string bin = t.root + "/prefix/bin";
    fs::create_directories(bin);
    const std::string data = t.root + "/deep/data";
    scoped_environment xdg("XDG_DATA_HOME", data.c_str());
    char out[512];

    ASSERT_TRUE(choose_record_folder(bin.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), bin);
    EXPECT_FALSE(fs::exists(data));

    char marker[512];
    ASSERT_TRUE(install_marker_path(bin.c_str(), marker, sizeof marker));
    fs::create_directories(fs::path(marker).parent_path());
    std::ofstream(marker) << "installed\n";
    ASSERT_TRUE(choose_record_folder(bin.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), data + "/spellbattle");
    EXPECT_TRUE(fs::is_directory(out));
    struct stat info {};
    ASSERT_EQ(stat(out, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder of that name is not the marker.
    fs::remove(marker);
    fs::create_directory(marker);
    ASSERT_TRUE(choose_record_folder(bin.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), bin);
}

// Without an absolute HOME the home folder is the password database's; with one, HOME.
TEST(record_folder, home_folder_from_the_password_database) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const std::string database_home = entry->pw_dir;
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        scoped_environment h("HOME", home);
        char out[4096] = "junk";
        ASSERT_TRUE(platform_home_folder(out, sizeof out)) << (home ? home : "(unset)");
        EXPECT_EQ(std::string(out), database_home) << (home ? home : "(unset)");
    }
    scoped_environment h("HOME", "/home/someone else");
    char out[4096];
    ASSERT_TRUE(platform_home_folder(out, sizeof out));
    EXPECT_STREQ(out, "/home/someone else");
    char small[4];
    EXPECT_FALSE(platform_home_folder(small, sizeof small));
}
