// Where the record goes on Windows: beside the program unless the installer's marker is
// there, then in LOCALAPPDATA\spellbattle (made on demand).
#include "runtime/startup/record_folder_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/startup/record_folder.h"

TEST(record_folder_windows, choice_table) {
    struct row {
        bool installed;
        const char* local_app_data;
        bool found;
        const char* folder;
    };
    const row rows[] = {
        {false, "C:\\Users\\p\\AppData\\Local", true, "C:\\Games\\spell battle"},  // portable: beside it
        {true, "C:\\Users\\p\\AppData\\Local", true, "C:\\Users\\p\\AppData\\Local\\spellbattle"},
        {true, "C:\\Users\\p\\AppData\\Local\\", true, "C:\\Users\\p\\AppData\\Local\\spellbattle"},
        {true, "\\\\server\\home\\p", true, "\\\\server\\home\\p\\spellbattle"},
        {true, nullptr, false, ""},
        {true, "", false, ""},
        {true, "relative\\data", false, ""},
    };
    for (const row& r : rows) {
        char out[256] = "junk";
        EXPECT_EQ(windows_record_folder_choice("C:\\Games\\spell battle", r.installed, r.local_app_data, out,
                                               sizeof out),
                  r.found)
            << r.folder;
        EXPECT_EQ(std::string(out), r.folder);
    }
}

TEST(record_folder_windows, too_long_is_no_choice) {
    char out[16];
    EXPECT_FALSE(windows_record_folder_choice("C:\\a", true, "C:\\a\\long\\data\\home", out, sizeof out));
    EXPECT_STREQ(out, "");
}

namespace {
std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}
}  // namespace

// A folder with a space and letters outside ASCII: the marker is found there, and the
// data folder under LOCALAPPDATA is made with its parents.
TEST(record_folder_windows, marker_sends_the_record_to_local_app_data) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / fs::path(u8"sb record \u00e9t\u00e9 \u0416");
    const fs::path program = base / "program";
    const fs::path local = base / "local app data" / "deep";
    fs::remove_all(base);
    fs::create_directories(program);
    const std::string program_utf8 = utf8_of(program);
    const std::string local_utf8 = utf8_of(local);
    char out[1024];

    ASSERT_TRUE(choose_record_folder(program_utf8.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), program_utf8);  // no marker: beside the program

    std::ofstream(program / installed_marker_name).put('\n');
    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", local.wstring().c_str()), 0);
    ASSERT_TRUE(choose_record_folder(program_utf8.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), local_utf8 + "\\spellbattle");
    EXPECT_TRUE(fs::is_directory(local / "spellbattle"));
    fs::remove_all(base);
}
