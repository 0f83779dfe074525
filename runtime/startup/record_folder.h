// The folder the program keeps its files in (HIWINS.DAT): the player's data folder when
// the program runs installed, else its own folder (as from a build folder).
#pragma once

#include <cstddef>

// Where the install step puts its marker file, relative to the installed program's
// folder (from the install's bin and data folders, so it holds for any prefix given at
// install time). A program with this file beside it runs installed.
extern const char install_marker_from_program[];

// `program_folder`/`install_marker_from_program` into `out`; false when it does not fit.
bool install_marker_path(const char* program_folder, char* out, size_t out_size);

// The choice itself, from what the system told: `program_folder` when not installed;
// installed, $XDG_DATA_HOME/spellbattle when XDG_DATA_HOME is an absolute path, else
// `home`/.local/share/spellbattle. False (and `out` empty) when none applies.
bool record_folder_choice(const char* program_folder, bool installed, const char* xdg_data_home,
                          const char* home, char* out, size_t out_size);
// Asks the system (the marker, the environment, the password database for a home folder
// when HOME is not an absolute path) and makes the data folder when it is chosen; false
// when no folder could be had.
bool choose_record_folder(const char* program_folder, char* out, size_t out_size);
