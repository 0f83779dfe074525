// Where a player's own files may go: the environment, whether a folder can be written,
// and folders made on demand.
#pragma once

#include <cstddef>

// The value of the environment variable, or null when it is unset.
const char* platform_environment(const char* name);
// true when `path` names an existing file (not a folder).
bool platform_file_exists(const char* path);
// The user's home folder: $HOME when it is an absolute path, else the one the password
// database gives the user (getpwuid_r); false when neither has one or it does not fit.
bool platform_home_folder(char* out, size_t out_size);
// Makes `path` and any missing parent folders (new ones readable by the user only);
// true when the folder exists afterwards.
bool platform_make_folders(const char* path);
