// Win32 native file calls: CreateFileW / ReadFile / WriteFile / SetFilePointerEx with
// the system's own share modes (see platform_files.h). Paths are UTF-8 and go through
// the wide-character calls; '/' and '\' both separate folders.
//
// Result codes for the system's error after a failed open (also the emptying of creation
// kind 2):
//
//   error                                                     code  why
//   ERROR_FILE_NOT_FOUND                                       -5   the file itself is missing
//   ERROR_PATH_NOT_FOUND, ERROR_INVALID_DRIVE,                 -6   a folder in the path is
//     ERROR_DIRECTORY                                                missing or not a folder
//   ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,              -7   access refused, a folder,
//     ERROR_LOCK_VIOLATION, ERROR_WRITE_PROTECT                      sharing, write-protected
//   ERROR_NOT_READY, ERROR_DEV_NOT_EXIST, ERROR_BAD_UNIT,      -8   no such device / not ready
//     ERROR_BAD_NETPATH
//   ERROR_TOO_MANY_OPEN_FILES, ERROR_READ_FAULT,               -9   too many open files, fault
//     ERROR_WRITE_FAULT, ERROR_GEN_FAILURE, ERROR_CRC
//   anything else                                              -5   unlisted failure
//
// A name whose folder part is an existing file gives ERROR_PATH_NOT_FOUND (-6), as on
// POSIX. After a failed read or write: ERROR_ACCESS_DENIED and ERROR_LOCK_VIOLATION give
// -7, anything else -9. The descriptors handed out are places in a table of handles.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/platform_files.h"
#include "runtime/platform/win32/win32_text.h"

namespace {
// Open handles by descriptor (game thread; the close-all at exit). A free place holds
// INVALID_HANDLE_VALUE.
std::vector<HANDLE> handles;

// Largest piece handed to one ReadFile or WriteFile (a DWORD count).
constexpr uint64_t max_piece = 0x7ffff000;

int32_t open_error_code(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return native_not_found;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_DIRECTORY:
            return native_path_not_found;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return native_denied;
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_UNIT:
        case ERROR_BAD_NETPATH:
            return native_device_unavailable;
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_CRC:
            return native_io_fault;
        default:
            return native_not_found;
    }
}

int32_t transfer_error_code(DWORD error) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION) return native_denied;
    return native_io_fault;
}

HANDLE handle_of(int32_t fd) {
    if (fd < 0 || static_cast<size_t>(fd) >= handles.size()) return INVALID_HANDLE_VALUE;
    return handles[static_cast<size_t>(fd)];
}

int32_t keep_handle(HANDLE handle) {
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] == INVALID_HANDLE_VALUE) {
            handles[i] = handle;
            return static_cast<int32_t>(i);
        }
    }
    handles.push_back(handle);
    return static_cast<int32_t>(handles.size() - 1);
}
}  // namespace

int32_t platform_file_open(const char* path, bool read, bool write, bool deny_read, bool deny_write,
                           int32_t creation_kind) {
    const std::wstring name = win32_wide(path);
    DWORD access = (read ? GENERIC_READ : 0) | (write ? GENERIC_WRITE : 0);
    // No delete sharing: an open file cannot be deleted, as the runtime expects.
    DWORD share = (deny_read ? 0 : FILE_SHARE_READ) | (deny_write ? 0 : FILE_SHARE_WRITE);
    DWORD disposition = creation_kind == 0 ? OPEN_EXISTING : OPEN_ALWAYS;
    HANDLE handle =
        CreateFileW(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return open_error_code(GetLastError());
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        // A console, pipe or device name (CON, NUL, COM1) is not a file.
        CloseHandle(handle);
        return native_device_unavailable;
    }
    if (creation_kind == 2) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
            // Emptying needs write access; without it the open is refused rather than
            // leaving a file that was meant to be emptied with its old contents.
            if (!write || !SetEndOfFile(handle)) {
                DWORD error = write ? GetLastError() : ERROR_ACCESS_DENIED;
                CloseHandle(handle);
                return open_error_code(error);
            }
        }
    }
    return keep_handle(handle);
}

void platform_file_close(int32_t fd) {
    HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return;
    handles[static_cast<size_t>(fd)] = INVALID_HANDLE_VALUE;
    CloseHandle(handle);
}

int32_t platform_file_read(int32_t fd, void* buffer, uint64_t count, uint64_t* transferred) {
    HANDLE handle = handle_of(fd);
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        DWORD piece = static_cast<DWORD>(std::min(count - done, max_piece));
        DWORD n = 0;
        if (!ReadFile(handle, bytes + done, piece, &n, nullptr)) {
            DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            *transferred = done;
            return transfer_error_code(error);
        }
        if (n == 0) break;  // end of the file
        done += n;
    }
    *transferred = done;
    return native_ok;
}

int32_t platform_file_write(int32_t fd, const void* buffer, uint64_t count, uint64_t* transferred) {
    HANDLE handle = handle_of(fd);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        DWORD piece = static_cast<DWORD>(std::min(count - done, max_piece));
        DWORD n = 0;
        if (!WriteFile(handle, bytes + done, piece, &n, nullptr)) {
            *transferred = done;
            return transfer_error_code(GetLastError());
        }
        if (n == 0) break;
        done += n;
    }
    *transferred = done;
    return native_ok;
}

int32_t platform_file_seek(int32_t fd, int64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = position;
    // A negative position is refused by the system (ERROR_NEGATIVE_SEEK).
    if (!SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN)) return native_no_access;
    return native_ok;
}

int64_t platform_file_size(int32_t fd) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(fd), &size)) return native_no_access;
    return static_cast<int64_t>(size.QuadPart);
}

int32_t platform_list_directory(const char* directory, std::vector<platform_dir_entry>* entries) {
    std::string folder =
        (directory == nullptr || directory[0] == 0) ? std::string(".") : std::string(directory);
    if (folder.back() != '/' && folder.back() != '\\') folder += '\\';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(win32_wide((folder + "*").c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // An empty folder still lists "." and ".."; only a root lists nothing at all.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            entries->clear();
            return native_ok;
        }
        return native_path_not_found;
    }
    entries->clear();
    do {
        entries->push_back(platform_dir_entry{win32_utf8(found.cFileName, wcslen(found.cFileName)),
                                              (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries->begin(), entries->end(),
              [](const platform_dir_entry& a, const platform_dir_entry& b) { return a.name < b.name; });
    return native_ok;
}

int32_t platform_file_delete(const char* path) {
    if (DeleteFileW(win32_wide(path).c_str())) return native_ok;
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return native_denied;
        default:
            return native_not_found;
    }
}

void platform_files_startup() {
    // A drive without its medium gives an error to the caller, not a system box.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool platform_make_private_directory(char* path, size_t size) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return false;
    // A name no other process takes: this process's id and a count; CreateDirectoryW fails
    // on one that exists, so a left-over folder is passed over.
    static std::atomic<unsigned> count{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = std::wstring(base, n) + L"spellbattle-replay-" +
                                    std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(count.fetch_add(1));
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return win32_copy_out(win32_utf8(folder.c_str(), folder.size()), path, size);
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool platform_make_directory(const char* path) {
    return CreateDirectoryW(win32_wide(path).c_str(), nullptr) != 0;
}

void platform_remove_private_directory(const char* path) {
    const std::wstring folder = win32_wide(path);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring inner = folder + L"\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                RemoveDirectoryW(inner.c_str());
            else
                DeleteFileW(inner.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

FILE* platform_open_stream(const char* path, const char* mode) {
    return _wfopen(win32_wide(path).c_str(), win32_wide(mode).c_str());
}

bool platform_read_whole_file(const char* path, std::string* text,
                              bool (*reads_on)(const std::string& text)) {
    HANDLE file = CreateFileW(win32_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;  // a folder too: it cannot be opened as a file
    text->clear();
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            CloseHandle(file);
            return false;
        }
        if (got == 0) break;
        text->append(buffer, got);
        if (reads_on != nullptr && !reads_on(*text)) break;
    }
    CloseHandle(file);
    return true;
}

FILE* platform_create_file(const char* path) {
    // The link itself is opened (FILE_FLAG_OPEN_REPARSE_POINT), so CREATE_NEW refuses one
    // whatever it points at. Sharing delete lets the recording be renamed while open.
    HANDLE handle =
        CreateFileW(win32_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

bool platform_is_special_file(const char* path) {
    HANDLE handle =
        CreateFileW(win32_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    return !plain;
}

bool platform_replace_file(const char* from, const char* to) {
    return MoveFileExW(win32_wide(from).c_str(), win32_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
