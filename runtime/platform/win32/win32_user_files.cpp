// The player's files on Windows: the environment (wide, as UTF-8), whether a file exists,
// the home folder, and folders made on demand.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "runtime/platform/platform_user_files.h"
#include "runtime/platform/win32/win32_text.h"

namespace {
// Values handed out stay valid for the whole run, as getenv's do.
std::mutex values_lock;
std::deque<std::string> values;

bool is_folder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
}  // namespace

const char* platform_environment(const char* name) {
    const std::wstring wide_name = win32_wide(name);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) return nullptr;
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
    if (n >= value.size()) return nullptr;  // changed meanwhile
    std::lock_guard<std::mutex> hold(values_lock);
    values.push_back(win32_utf8(value.data(), n));
    return values.back().c_str();
}

bool platform_file_exists(const char* path) {
    const DWORD attributes = GetFileAttributesW(win32_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool platform_home_folder(char* out, size_t out_size) {
    // USERPROFILE is the user's home; HOMEDRIVE and HOMEPATH where it is unset.
    std::string home;
    if (const char* profile = platform_environment("USERPROFILE")) home = profile;
    if (home.empty()) {
        const char* drive = platform_environment("HOMEDRIVE");
        const char* path = platform_environment("HOMEPATH");
        if (drive != nullptr && path != nullptr) home = std::string(drive) + path;
    }
    const bool absolute = (home.size() >= 3 && home[1] == ':' && (home[2] == '\\' || home[2] == '/')) ||
                          (home.size() >= 2 && home[0] == '\\' && home[1] == '\\');
    if (!absolute || home.size() >= out_size) {
        if (out_size > 0) out[0] = 0;
        return false;
    }
    memcpy(out, home.c_str(), home.size() + 1);
    return true;
}

bool platform_make_folders(const char* path) {
    const std::wstring target = win32_wide(path);
    // Each prefix that ends before a separator, past the drive ("C:\") or share root.
    for (size_t i = 1; i <= target.size(); ++i) {
        if (i < target.size() && target[i] != L'\\' && target[i] != L'/') continue;
        const std::wstring partial = target.substr(0, i);
        if (partial.size() == 2 && partial[1] == L':') continue;
        if (!is_folder(partial) && !CreateDirectoryW(partial.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS && i == target.size())
            return false;
    }
    return is_folder(target);
}
