// Where the program keeps HIWINS.DAT on Windows: next to the program when it runs from its
// build folder or an unzipped folder; %LOCALAPPDATA%\spellbattle\ when it is installed.
// Installed means: the installer's marker file lies beside the program (the installer
// places it, the uninstaller removes it). The folder's rights do not decide: a portable
// copy under Program Files is still portable, an installation in a writable folder is
// still installed. choose_record_folder (record_folder.h) applies this on Windows.
#pragma once

#include <cstddef>

// The marker's name, in the program's folder.
extern const char installed_marker_name[];

// The choice itself: `program_folder` when not installed, else
// `local_app_data`\spellbattle when LOCALAPPDATA is an absolute path ("C:\..." or
// "\\server\..."). False (and `out` empty) when none applies.
bool windows_record_folder_choice(const char* program_folder, bool installed, const char* local_app_data,
                                  char* out, size_t out_size);
