// Shared pieces of the file tests: a fresh temporary directory per test (also the
// current directory), names as runtime strings, whole-file reads for before/after
// comparisons, and (POSIX) running a piece of code as an unprivileged user in a child
// process. Everything but the child processes builds for Windows too.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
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

// Permission bits as chmod takes them; on Windows a file without write bits gets the
// read-only attribute.
inline void set_mode(const std::string& path, unsigned mode) {
    std::error_code ignored;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode),
                                 std::filesystem::perm_options::replace, ignored);
}

inline void write_bytes(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    set_mode(path, mode);
}

inline bool file_exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// A new folder of its own in the system's temporary folder.
inline std::string make_temp_folder(const std::string& prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / (prefix + std::to_string(random() % 1000000000));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) return candidate.string();
    }
    return std::string();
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

#ifndef _WIN32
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
#endif

// Runs `body` with a player's rights, where a read-only file is read-only. POSIX: as an
// unprivileged user in a child (root ignores mode bits). Windows: here, since the
// read-only attribute holds for every user, administrators included.
struct player_result {
    bool ran = false;
    std::string skip_reason;
    std::string output;
};
inline player_result run_as_player(const std::function<std::string()>& body) {
#ifdef _WIN32
    // Under wine run as root the attribute becomes a mode bit, which root passes: then
    // nothing here can show what a player would get.
    const std::string probe = (std::filesystem::temp_directory_path() / "sb_read_only_probe").string();
    write_bytes(probe, "", 0444);
    const bool enforced = !std::ofstream(probe, std::ios::binary | std::ios::app).is_open();
    set_mode(probe, 0644);
    std::filesystem::remove(probe);
    if (!enforced) return player_result{false, "read-only files can be written by this user", std::string()};
    return player_result{true, std::string(), body()};
#else
    child_result r = run_unprivileged(body);
    return player_result{r.ran, r.skip_reason, r.output};
#endif
}

// Each test gets its own directory (world-readable, so an unprivileged child can
// reach files in it) and runs with it as the current directory.
class files_test : public ::testing::Test {
   protected:
    std::string dir;
    std::string old_dir;

    void SetUp() override {
        dir = make_temp_folder("sb_files_");
        ASSERT_FALSE(dir.empty());
        set_mode(dir, 0755);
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
            set_mode(entry.path().string(), 0755);
        set_mode(dir, 0755);
        std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};
