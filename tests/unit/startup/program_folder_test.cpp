// The program-folder cut applied to the shapes a program path can take.
#include <gtest/gtest.h>

#include <string>

#include "runtime/startup/startup.h"

TEST(program_folder, path_shapes) {
    struct row {
        const char* path;
        const char* folder;
    };
    const row rows[] = {
        {"/usr/games/spellbattle", "/usr/games"},
        {"/home/player/bin/sub/spellbattle", "/home/player/bin/sub"},
        {"spellbattle", "spellbattle"},   // no separator: unchanged
        {"C:\\spellbattle.exe", "C:\\"},  // root of a drive: "C:" alone would be C's current folder
        {"E:/spellbattle.exe", "E:/"},
        {"E:\\sub\\spellbattle.exe", "E:\\sub"},
        {"C:\\games\\spell\\sb.exe", "C:\\games\\spell"},
        {"C:sb.exe", "C:"},
        {"./spellbattle", "."},
        {"/spellbattle", "/"},  // root folder stays a usable folder
        {"", ""},
        {"dir/with:colon/x", "dir/with:colon"},  // the last separator decides
    };
    for (const row& r : rows) {
        char out[256];
        program_folder_of(r.path, out, sizeof out);
        EXPECT_EQ(std::string(out), r.folder) << r.path;
    }
}

TEST(program_folder, output_is_bounded) {
    char out[4];
    program_folder_of("/abcdefgh/x", out, sizeof out);
    EXPECT_EQ(std::string(out), "/ab");
}
