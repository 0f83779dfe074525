// The native file layer on POSIX: the cases whose set-up only POSIX has (sockets, a
// folder without write permission for its owner, write-only files, /proc, /dev/full,
// sealed memory files, resource limits, FIFOs, descriptors). The cases every system
// shares are in native_layer_test.cpp.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>

#include "tests/unit/files/files_fixture.h"

namespace {

int32_t open_name(const std::string& name, int32_t access, int32_t deny, int32_t creation) {
    test_name n(name);
    return native_open(n.get(), access, deny, creation);
}

// "open" for a slot (closed again at once), else the code.
std::string open_outcome(const std::string& name, int32_t access, int32_t deny, int32_t creation) {
    int32_t slot = open_name(name, access, deny, creation);
    if (slot < 0) return std::to_string(slot);
    native_close(slot);
    return "open";
}

bool make_socket_file(const std::string& path) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);  // the socket file stays
    return ok;
}

TEST_F(files_test, socket_file_gives_minus_8) {
    ASSERT_TRUE(make_socket_file(path("sock")));
    EXPECT_EQ(open_outcome("sock", access_read, 0, 0), "-8");
}

// A read-only folder keeps out new files even with the fallback kind; as POSIX mode bits
// only (on Windows the read-only attribute of a folder does not).
TEST_F(files_test, new_file_in_a_read_only_directory_gives_minus_7) {
    std::filesystem::create_directory(path("locked_dir"));
    chmod(path("locked_dir").c_str(), 0555);
    child_result r = run_unprivileged(
        [&] { return open_outcome("locked_dir/new.dat", access_read | access_write, 0, 3); });
    SKIP_UNLESS_RAN(r);
    EXPECT_EQ(r.output, "-7");
    EXPECT_FALSE(file_exists(path("locked_dir/new.dat")));
}

TEST_F(files_test, too_many_open_files_gives_minus_9) {
    write_bytes(path("a.dat"), "a");
    std::string out = run_in_child([&] {
        // The lowest free descriptor becomes the limit: the next open cannot get one.
        int probe = dup(0);
        if (probe < 0) return std::string("no probe");
        close(probe);
        rlimit limit{static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
        return std::to_string(open_name("a.dat", access_read, 0, 0));
    });
    EXPECT_EQ(out, "-9");
}

// On POSIX a backslash is a letter of a name: no file with one in its name is made.
TEST_F(files_test, backslash_never_reaches_a_posix_name) {
    std::filesystem::create_directory(path("sub"));
    int32_t writer = open_name("sub\\f.dat", access_read | access_write, 0, 1);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(native_write(writer, -1, "abc", 3), 0);
    int32_t reader = open_name("sub/f.dat", access_read, 0, 0);
    ASSERT_GE(reader, 0);
    char got[3] = {};
    EXPECT_EQ(native_read(reader, 0, got, 3), 0);
    EXPECT_EQ(std::string(got, 3), "abc");
    native_close(reader);
    native_close(writer);
    EXPECT_FALSE(file_exists(path("sub\\f.dat")));
    EXPECT_EQ(file_bytes(path("sub/f.dat")), "abc");
}

TEST_F(files_test, fallback_kind_ends_with_write_only_access) {
    write_bytes(path("wo.dat"), "secret", 0222);
    child_result r = run_unprivileged([] {
        int32_t slot = open_name("wo.dat", access_read | access_write, 0, 3);
        if (slot < 0) return "open " + std::to_string(slot);
        char got[2];
        std::string text = "read " + std::to_string(file_slots[slot].can_read) + " write " +
                           std::to_string(file_slots[slot].can_write);
        text += " get " + std::to_string(native_read(slot, 0, got, 2));
        text += " put " + std::to_string(native_write(slot, 6, "!", 1));
        return text;
    });
    SKIP_UNLESS_RAN(r);
    EXPECT_EQ(r.output, "read 0 write 1 get -3 put 0");
    EXPECT_EQ(file_bytes(path("wo.dat")), "secret!");
}

TEST_F(files_test, read_fault_gives_minus_9) {
    // Reading the unmapped first page of the process's own memory is an I/O error.
    int32_t slot = open_name("/proc/self/mem", access_read, 0, 0);
    ASSERT_GE(slot, 0);
    char buffer[4];
    EXPECT_EQ(native_read(slot, 0, buffer, 4), native_io_fault);
    native_close(slot);
}

TEST_F(files_test, write_fault_gives_minus_9) {
    int32_t slot = open_name("/dev/full", access_write, 0, 0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(native_write(slot, -1, "abc", 3), native_io_fault);
    native_close(slot);
}

TEST_F(files_test, write_refused_by_a_seal_gives_minus_7) {
    int memory = memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(write(memory, "12345678", 8), 8);
    ASSERT_EQ(fcntl(memory, F_ADD_SEALS, F_SEAL_WRITE), 0);
    int32_t slot = open_name("/proc/self/fd/" + std::to_string(memory), access_read | access_write, 0, 0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(native_write(slot, 0, "zz", 2), native_denied);
    char back[8];
    EXPECT_EQ(native_read(slot, 0, back, 8), native_ok);
    EXPECT_EQ(std::string(back, 8), "12345678");
    native_close(slot);
    close(memory);
}

TEST_F(files_test, write_cut_short_by_the_size_limit_gives_minus_1) {
    write_bytes(path("limit.dat"), "");
    std::string out = run_in_child([] {
        platform_files_startup();  // SIGXFSZ must not kill the writer
        rlimit limit{10, 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        int32_t slot = open_name("limit.dat", access_read | access_write, 0, 0);
        if (slot < 0) return "open " + std::to_string(slot);
        int32_t r = native_write(slot, 6, "abcdefgh", 8);
        return std::to_string(r) + " at " + std::to_string(native_position(slot));
    });
    EXPECT_EQ(out, "-1 at 10");
    EXPECT_EQ(file_bytes(path("limit.dat")), std::string("\0\0\0\0\0\0abcd", 10));
}

TEST_F(files_test, seek_refused_by_the_system_gives_minus_3) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    int32_t slot = open_name("pipe", access_read, 0, 0);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(native_seek(slot, 0), native_no_access);
    char c;
    EXPECT_EQ(native_read(slot, 4, &c, 1), native_no_access);
    native_close(slot);
}

TEST_F(files_test, close_releases_the_descriptor) {
    int32_t slot = open_name("c.dat", access_write, 0, 1);
    ASSERT_GE(slot, 0);
    int fd = file_handles[slot];
    EXPECT_EQ(native_close(slot), native_ok);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is really closed
}

}  // namespace
