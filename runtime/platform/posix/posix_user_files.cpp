// The player's files on POSIX: environment, stat(2), the password database and mkdir(2).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/platform_user_files.h"

const char* platform_environment(const char* name) {
    return getenv(name);
}

// Follows symbolic links, so a dangling link counts as missing, while a device or FIFO counts as
// existing.
bool platform_file_exists(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool platform_home_folder(char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    const char* home = getenv("HOME");
    // Declared out here because home may point into this buffer until the final copy.
    std::vector<char> buffer;
    if (home == nullptr || home[0] != '/') {
        // No usable HOME (a service, `env -i`, su without -l): the user's own entry.
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        buffer.resize(size > 0 ? static_cast<size_t>(size) : 16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        // getpwuid_r returns its error instead of setting errno; ERANGE means the buffer is too
        // small. From 16384 bytes, six doublings reach the 1 MiB limit, which still gets one try.
        while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
               buffer.size() < (1u << 20))
            buffer.resize(buffer.size() * 2);
        if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return false;
        home = found->pw_dir;
    }
    const size_t n = strlen(home);
    // Equality fails too, since the terminator needs a byte; out then stays empty.
    if (n >= out_size) return false;
    memcpy(out, home, n + 1);
    return true;
}

bool platform_make_folders(const char* path) {
    std::string partial;
    const size_t n = strlen(path);
    for (size_t i = 0; i <= n; ++i) {
        // For "/a/b" this creates "/a" at i = 2 and "/a/b" at i = 4; i > 0 skips the root.
        if (i == n || (path[i] == '/' && i > 0)) {
            partial.assign(path, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat info {};
    // EEXIST also arises when a plain file has the name, so the result must be checked.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
