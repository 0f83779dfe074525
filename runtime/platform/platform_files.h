// The native file calls: opening with access and sharing, unbuffered transfers at
// 64-bit positions, sizes, closing, directory listing and deletion. Implemented over
// POSIX in posix_files.cpp; the file layer (runtime/files) keeps its slots on top.
// Every call returns 0 or one of the result codes below, never raises errors and
// never buffers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Result codes of the native file layer (the meaning is the same everywhere).
enum : int32_t {
    native_ok = 0,
    native_short_write = -1,         // a write transferred fewer bytes than asked
    native_bad_slot = -2,            // slot out of range or not in use
    native_no_access = -3,           // direction not opened, or seek/size refused
    native_bad_argument = -4,        // negative position or count; size of the screen device
    native_not_found = -5,           // file not found, or an unlisted open failure
    native_path_not_found = -6,      // a directory in the path does not exist
    native_denied = -7,              // access denied, read-only, sharing or lock violation
    native_device_unavailable = -8,  // device missing or not ready, serial set-up failed
    native_io_fault = -9,            // too many open files, read or write fault
    native_end_of_file = -10,        // a read reached the end before the count
    native_bad_device_name = -11,    // malformed device name
};

// Opens `path` (already in native form: '/' separators, zero-terminated).
// read/write: the access wanted; deny_read/deny_write: what other openers may not do
// (enforced between opens of this process, and across processes of this runtime by
// open-file-description locks where the file system has them).
// creation_kind: 0 the file must exist, 1 and 3 open or create, 2 open or create and
// then empty it. Returns a descriptor >= 0, or -5, -6, -7, -8 or -9.
int32_t platform_file_open(const char* path, bool read, bool write, bool deny_read, bool deny_write,
                           int32_t creation_kind);
// Closes a descriptor returned by platform_file_open and drops its sharing record.
void platform_file_close(int32_t fd);

// Transfers at the descriptor's current position. *transferred receives the bytes
// moved (also on failure). read: 0 also when the end of the file came first
// (*transferred < count); -7 or -9 on failure. write: 0 when every byte was written,
// -7 or -9 when a call failed.
int32_t platform_file_read(int32_t fd, void* buffer, uint64_t count, uint64_t* transferred);
int32_t platform_file_write(int32_t fd, const void* buffer, uint64_t count, uint64_t* transferred);
// Absolute position from the start; 0 or -3.
int32_t platform_file_seek(int32_t fd, int64_t position);
// Size in bytes, or -3.
int64_t platform_file_size(int32_t fd);

// One entry of a directory listing ("." and ".." included, as the system lists them).
struct platform_dir_entry {
    std::string name;
    bool is_directory;  // a directory, or a link to one
};
// Lists `directory` ("" = the current directory). 0, or -6 when it cannot be read
// as a directory (missing, not a directory, no permission).
int32_t platform_list_directory(const char* directory, std::vector<platform_dir_entry>* entries);
// Deletes one file. 0; -7 when refused (permission, read-only file system, or the file
// is open in this process or held open by another process of this runtime); -5 for
// anything else.
int32_t platform_file_delete(const char* path);

// Start-up of the file calls: a write past the file-size limit must come back as an
// error instead of killing the process with SIGXFSZ.
void platform_files_startup();

// ---- a replay's own folder ------------------------------------------------------------
// A new folder only this process uses, under $TMPDIR (default /tmp); its path goes to
// `path`. False when none can be made.
bool platform_make_private_directory(char* path, size_t size);
// Creates one folder (mode 0700). False when it cannot be made.
bool platform_make_directory(const char* path);
// Removes `path` with the files and empty folders directly in it.
void platform_remove_private_directory(const char* path);
// Reads a whole file into `text`. False when it cannot be read. `reads_on`, when given,
// sees the text after each part read; reading stops (true, with the text so far) at the
// first false, so that a device or a pipe that never ends is not read for ever.
bool platform_read_whole_file(const char* path, std::string* text,
                              bool (*reads_on)(const std::string& text) = nullptr);

// ---- files a replay writes: its recording and its screens -----------------------------
// Creates `path` for writing in binary, refused when anything is there already (a file,
// a folder, a link, even one that points nowhere): a link planted at the name never
// redirects the write. Null when it cannot be made.
FILE* platform_create_file(const char* path);
// True when `path` is a device, a pipe or anything else that is neither a plain file nor
// missing: written in place, never replaced.
bool platform_is_special_file(const char* path);
// Gives the file `from` the name `to`, in place of what is there (in one step on POSIX).
// False when it cannot.
bool platform_replace_file(const char* from, const char* to);
// fopen with `path` in UTF-8 on every system (Windows' fopen takes the ANSI code page,
// which has no room for most names). `mode` as fopen's.
FILE* platform_open_stream(const char* path, const char* mode);
