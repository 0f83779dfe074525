// Open and delete errors whose set-up only POSIX has: a socket where a file is expected,
// and folders whose mode bits refuse new files or deletions (a player's rights: an
// unprivileged child).
#include <sys/socket.h>
#include <sys/un.h>

#include "tests/unit/files/files_fixture.h"

namespace {

// Opens and reports the error number raised (0 = none) and whether the number is bound.
std::string open_outcome(const std::string& name, int32_t mode, int32_t number) {
    test_name n(name);
    open_file(n.get(), mode, 0, 0, number, 0, false);
    unsigned error = take_error();
    return std::to_string(error) + " bound " + std::to_string(file_number_bound(number));
}

TEST_F(files_test, socket_file_raises_68) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path("sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);
    EXPECT_EQ(open_outcome("sock", 3, 2), "68 bound 0");
}

TEST_F(files_test, new_file_in_a_read_only_folder_raises_70) {
    std::filesystem::create_directory(path("locked_dir"));
    chmod(path("locked_dir").c_str(), 0555);
    child_result r = run_unprivileged([] { return open_outcome("locked_dir/HIWINS.DAT", 2, 2); });
    if (!r.ran) FAIL() << "cannot run unprivileged: " << r.skip_reason;
    EXPECT_EQ(r.output, "70 bound 0");
    EXPECT_FALSE(file_exists(path("locked_dir/HIWINS.DAT")));
}

TEST_F(files_test, delete_files_in_a_protected_folder_raises_55) {
    std::filesystem::create_directory(path("protected"));
    write_bytes(path("protected/state.tmp"), "state");
    chmod(path("protected").c_str(), 0555);
    child_result r = run_unprivileged([&] {
        test_name pattern("protected/*.tmp");
        delete_files(pattern.get());
        return std::to_string(take_error());
    });
    SKIP_UNLESS_RAN(r);
    EXPECT_EQ(r.output, "55");
    EXPECT_EQ(file_bytes(path("protected/state.tmp")), "state");
}

}  // namespace
