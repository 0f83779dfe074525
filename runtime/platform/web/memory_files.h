// Files and folders kept in memory, for a program with no file system of its own (the
// browser page): the native file calls' rules and result codes (platform_files.h) as the
// POSIX layer gives them, over one folder tree that starts as "/" and "/tmp". One thread
// only. web_files.cpp puts the page's stored files in and keeps changed ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/platform_files.h"

// The native file calls (see platform_files.h for each).
int32_t memory_file_open(const char* path, bool read, bool write, bool deny_read, bool deny_write,
                         int32_t creation_kind);
void memory_file_close(int32_t fd);
int32_t memory_file_read(int32_t fd, void* buffer, uint64_t count, uint64_t* transferred);
int32_t memory_file_write(int32_t fd, const void* buffer, uint64_t count, uint64_t* transferred);
int32_t memory_file_seek(int32_t fd, int64_t position);
int64_t memory_file_size(int32_t fd);
int32_t memory_list_directory(const char* directory, std::vector<platform_dir_entry>* entries);
int32_t memory_file_delete(const char* path);

// Folders: one made (its parent must exist), a path made with its parents, a new private
// one under /tmp, and one removed with the files and empty folders directly in it.
bool memory_make_directory(const char* path);
bool memory_make_folders(const char* path);
bool memory_make_private_directory(char* path, size_t size);
void memory_remove_private_directory(const char* path);

bool memory_read_whole_file(const char* path, std::string* text);
bool memory_file_exists(const char* path);
// The current folder (relative paths start there); changing it needs a folder.
bool memory_current_directory(char* buffer, size_t size);
bool memory_change_directory(const char* path);

// ---- for the page ---------------------------------------------------------------------
// A whole file put at `path` (its folder must exist; a file or empty folder there is
// replaced). False when it cannot be.
bool memory_file_put(const char* path, const uint8_t* bytes, size_t size);
// Every change (a write, an emptying, a file made or deleted) takes the next stamp.
uint64_t memory_files_stamp();
// The stamp of the file's last change, or 0 when there is no file at `path`; its bytes.
uint64_t memory_file_stamp(const char* path);
const std::vector<uint8_t>* memory_file_bytes(const char* path);
// Back to "/" and an empty "/tmp", nothing open (tests).
void memory_files_reset();
