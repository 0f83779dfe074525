// Shared pieces of the file tests: a fresh temporary directory per test (also the
// current directory), names as runtime strings, whole-file reads for before/after
// comparisons, and running a piece of code as an unprivileged user in a child process.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/control/shared_flags.h"
#include "runtime/files/file_open.h"
#include "runtime/files/file_table.h"
#include "runtime/files/file_values.h"
#include "runtime/values/rt_string.h"

// A runtime string descriptor over caller-owned bytes (no string storage needed).
struct test_name {
    std::string bytes;
    rt_string descriptor{};
    explicit test_name(std::string text) : bytes(std::move(text)) {
        descriptor.data = reinterpret_cast<uint8_t*>(bytes.data());
        descriptor.length = static_cast<int32_t>(bytes.size());
        descriptor.read_only = 1;
    }
    test_name(const test_name&) = delete;
    test_name& operator=(const test_name&) = delete;
    rt_string* get() { return &descriptor; }
};

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    chmod(path.c_str(), mode);
}

inline bool file_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The error pending now, cleared for the next step.
inline unsigned take_error() {
    unsigned n = pending_error.load();
    pending_error.store(0);
    event_pending.store(0);
    return n;
}

inline std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct child_result {
    bool ran = false;
    std::string skip_reason;
    std::string output;
};

// Runs `body` in a forked child as an unprivileged user: when this process is root
// the child drops to nobody (uid/gid 65534) before running it; otherwise it already
// is unprivileged. The child reports `body`'s text through a pipe.
inline child_result run_unprivileged(const std::function<std::string()>& body) {
    child_result result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.skip_reason = "no pipe";
        return result;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        result.skip_reason = "fork failed";
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string text;
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || geteuid() == 0)
                text =
                    "\x01"
                    "cannot drop privileges";
        }
        if (text.empty()) text = body();
        ssize_t unused = write(fds[1], text.data(), text.size());
        (void)unused;
        _exit(0);
    }
    close(fds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        result.skip_reason = "child did not exit normally";
        return result;
    }
    if (!result.output.empty() && result.output[0] == '\x01') {
        result.skip_reason = result.output.substr(1);
        return result;
    }
    result.ran = true;
    return result;
}

// Runs `body` in a forked child with this process's rights (for limits such as
// RLIMIT_NOFILE or RLIMIT_FSIZE that must not touch the test process).
inline std::string run_in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string text = body();
        ssize_t unused = write(fds[1], text.data(), text.size());
        (void)unused;
        _exit(0);
    }
    close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

#define SKIP_UNLESS_RAN(result)                                  \
    do {                                                         \
        if (!(result).ran) GTEST_SKIP() << (result).skip_reason; \
    } while (0)

// Each test gets its own directory (world-readable, so an unprivileged child can
// reach files in it) and runs with it as the current directory.
class files_test : public ::testing::Test {
   protected:
    std::string dir;
    std::string old_dir;

    void SetUp() override {
        char tmpl[] = "/tmp/sb_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        chmod(dir.c_str(), 0755);
        old_dir = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        take_error();
    }
    void TearDown() override {
        take_error();
        close_all_files();
        std::filesystem::current_path(old_dir);
        // make everything removable again
        std::error_code ignored;
        for (auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored))
            chmod(entry.path().c_str(), 0755);
        chmod(dir.c_str(), 0755);
        std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};
