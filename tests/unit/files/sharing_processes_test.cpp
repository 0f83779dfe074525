// Access and sharing between this program and a started copy of it, each with its own
// open, on every system: the copy has none of this process's records or handles, so only
// the system (Win32 share modes; open-file-description locks on POSIX) can keep it out.
// Between a parent and a forked child: sharing_processes_posix_test.cpp.
#include <sstream>

#include "tests/unit/files/files_fixture.h"
#include "tests/unit/files/sharing_cases.h"
#include "tests/unit/files/this_program.h"

namespace {

int32_t open_name(const std::string& name, int32_t access, int32_t deny, int32_t creation = 1) {
    test_name n(name);
    return native_open(n.get(), access, deny, creation);
}

const char child_test[] = "DISABLED_started_copy.does_the_request";

// The copy's half: "open <access> <deny> <path>" answers "open" or the open's code;
// "delete <pattern>" answers the error number delete_files raised.
TEST(DISABLED_started_copy, does_the_request) {
    const std::string request = this_program_request();
    if (request.empty()) GTEST_SKIP() << "run only as the started copy of a sharing case";
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    if (verb == "open") {
        int32_t access = 0, deny = 0;
        words >> access >> deny;
        std::string name;
        std::getline(words >> std::ws, name);
        int32_t slot = open_name(name, access, deny);
        answer_this_program(slot >= 0 ? std::string("open") : std::to_string(slot));
        if (slot >= 0) native_close(slot);
    } else if (verb == "delete") {
        std::string pattern_text;
        std::getline(words >> std::ws, pattern_text);
        test_name pattern(pattern_text);
        delete_files(pattern.get());
        answer_this_program(std::to_string(take_error()));
    } else {
        FAIL() << "unknown request: " << request;
    }
}

TEST_F(files_test, deny_bits_between_this_program_and_a_started_copy) {
    write_bytes(path("shared.dat"), "shared contents");
    for (const sharing_case& c : sharing_cases) {
        SCOPED_TRACE(case_label(c));
        int32_t first = open_name("shared.dat", c.first_access, c.first_deny);
        ASSERT_GE(first, 0);
        const std::string request = "open " + std::to_string(c.second_access) + " " +
                                    std::to_string(c.second_deny) + " " + path("shared.dat");
        EXPECT_EQ(run_this_program(child_test, request, path("answer.txt")),
                  c.second_opens ? "open" : std::to_string(native_denied));
        native_close(first);
    }
    EXPECT_EQ(file_bytes(path("shared.dat")), "shared contents");
}

TEST_F(files_test, delete_refused_in_a_started_copy_while_this_program_holds_the_file) {
    std::filesystem::create_directory(path("held"));
    write_bytes(path("held/held.tmp"), "held");
    int32_t holder = open_name("held/held.tmp", r, none);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(run_this_program(child_test, "delete " + path("held/*.tmp"), path("answer.txt")), "55");
    EXPECT_EQ(file_bytes(path("held/held.tmp")), "held");
    native_close(holder);
    // Let go of, the file goes.
    EXPECT_EQ(run_this_program(child_test, "delete " + path("held/*.tmp"), path("answer.txt")), "0");
    EXPECT_FALSE(file_exists(path("held/held.tmp")));
}

}  // namespace
