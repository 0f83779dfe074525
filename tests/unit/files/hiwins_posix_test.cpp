// The win record where its folder refuses a new file (mode bits of a folder, which
// Windows has no counterpart for: its read-only attribute on a folder is ignored).
#include "tests/unit/files/files_fixture.h"

namespace {

unsigned open_record_file() {
    test_name name("HIWINS.DAT");
    open_file(name.get(), 2, 0, 0, 1, 0, false);
    return take_error();
}

unsigned read_record(float* high_wins) {
    get_value(1, 4, value_reference{high_wins, 4}, true);
    return take_error();
}

unsigned close_record_file() {
    close_file(1, true);
    return take_error();
}

TEST_F(files_test, record_file_in_a_folder_without_write_access) {
    // The game's first failure case: the file cannot be created at all.
    chmod(dir.c_str(), 0555);
    child_result r = run_unprivileged([] {
        std::string text = "open " + std::to_string(open_record_file());
        float high_wins = 0.0f;
        text += " get " + std::to_string(read_record(&high_wins));
        text += " close " + std::to_string(close_record_file());
        return text;
    });
    chmod(dir.c_str(), 0755);
    SKIP_UNLESS_RAN(r);
    EXPECT_EQ(r.output, "open 70 get 52 close 0");
    EXPECT_FALSE(file_exists(path("HIWINS.DAT")));
}

}  // namespace
