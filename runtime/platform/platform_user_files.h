// Where a player's own files may go: the environment, whether a folder can be written,
// and folders made on demand.
#pragma once

// The value of the environment variable, or null when it is unset.
const char* platform_environment(const char* name);
// true when the calling user may create files in the existing folder `path`.
bool platform_folder_writable(const char* path);
// Makes `path` and any missing parent folders (new ones readable by the user only);
// true when the folder exists afterwards.
bool platform_make_folders(const char* path);
