// Transfer faults whose set-up only POSIX has: a write refused by a sealed memory file,
// a full device, an unreadable file (/proc), a write past the file-size limit (in a child,
// so that the limit does not touch this process).
#include <sys/mman.h>
#include <sys/resource.h>

#include "tests/unit/files/files_fixture.h"

namespace {

unsigned open_as(const std::string& name, int32_t mode, int32_t number, int32_t access = 0) {
    test_name n(name);
    open_file(n.get(), mode, access, 0, number, 0, false);
    return take_error();
}

unsigned get_bytes(int32_t number, int64_t position, void* buffer, uint32_t count) {
    get_value(number, position, value_reference{buffer, count}, true);
    return take_error();
}

unsigned put_bytes(int32_t number, int64_t position, const void* buffer, uint32_t count) {
    put_value(number, position, value_reference{const_cast<void*>(buffer), count}, true);
    return take_error();
}

TEST_F(files_test, transfer_faults_raise_70_and_75) {
    // write refused by a seal -> 70
    int memory = memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(write(memory, "1234567", 7), 7);
    ASSERT_EQ(fcntl(memory, F_ADD_SEALS, F_SEAL_WRITE), 0);
    ASSERT_EQ(open_as("/proc/self/fd/" + std::to_string(memory), 2, 1), 0u);
    float wins = 3.0f;
    EXPECT_EQ(put_bytes(1, 4, &wins, 4), 70u);
    close_file(1, true);
    close(memory);

    // device full -> 75
    ASSERT_EQ(open_as("/dev/full", 2, 2, 3), 0u);
    EXPECT_EQ(put_bytes(2, 1, &wins, 4), 75u);
    close_file(2, true);

    // read fault -> 75
    ASSERT_EQ(open_as("/proc/self/mem", 2, 3, 2), 0u);
    EXPECT_EQ(get_bytes(3, 1, &wins, 4), 75u);
    close_file(3, true);
}

TEST_F(files_test, short_write_raises_75) {
    write_bytes(path("lim.dat"), "");
    std::string out = run_in_child([] {
        platform_files_startup();
        rlimit limit{5, 5};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        if (open_as("lim.dat", 2, 1) != 0) return std::string("open failed");
        float wins = 3.0f;
        return std::to_string(put_bytes(1, 4, &wins, 4));
    });
    EXPECT_EQ(out, "75");
    EXPECT_EQ(file_bytes(path("lim.dat")), std::string("\0\0\0\0\0", 5));
}

}  // namespace
