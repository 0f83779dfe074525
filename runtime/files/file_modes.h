// The mode, access and lock codes open_file takes; the file table keeps the mode.
#pragma once

#include <cstdint>

enum : uint8_t { file_mode_random = 1, file_mode_binary = 2, file_mode_input = 3, file_mode_output = 4 };
enum : int32_t { access_read = 1, access_write = 2 };      // 0: not given
enum : int32_t { deny_read_bit = 1, deny_write_bit = 2 };  // lock; 0: not given
