// The player's files on POSIX: environment, access(2) and mkdir(2).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/platform/platform_user_files.h"

const char* platform_environment(const char* name) {
    return getenv(name);
}

bool platform_folder_writable(const char* path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder passes as a folder.
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return access(path, W_OK | X_OK) == 0;
}

bool platform_make_folders(const char* path) {
    std::string partial;
    const size_t n = strlen(path);
    for (size_t i = 0; i <= n; ++i) {
        // For "/a/b" this makes "/a" at i = 2 and "/a/b" at i = 4; the leading slash is skipped
        // because its prefix is empty.
        if (i == n || (path[i] == '/' && i > 0)) {
            partial.assign(path, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat info {};
    // EEXIST is also what a plain file gives, so the end result is checked here.
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
