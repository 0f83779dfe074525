// Opening, closing and deleting files by file number.
#pragma once

#include <cstdint>

#include "runtime/files/file_modes.h"
#include "runtime/values/rt_string.h"

// mode: file_mode_*; access, lock: file_modes.h codes or 0.
void open_file(rt_string* name, int32_t mode, int32_t access, int32_t lock, int32_t file_number,
               int64_t record_length, bool record_length_given);
void close_file(int32_t file_number, bool one);
void delete_files(rt_string* pattern);

// start-up: installs close_all_files_hook for the stop sequence and critical exits
void files_startup();

// Name matching of delete_files: '*' any run of characters, '?' exactly one; a
// pattern ending in ".*" also matches the name without an extension ("*.*" matches
// every name). Case-sensitive, as names are on this system.
bool file_pattern_matches(const char* pattern, const char* name);
