// The folder the program keeps its files in (HIWINS.DAT): its own folder when it may
// write there (as from a build folder), else the player's data folder, the way an
// installed program keeps a player's files.
#pragma once

#include <cstddef>

// The choice itself, from what the system told: `program_folder` when writable, else
// $XDG_DATA_HOME/spellbattle when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/spellbattle. False (and `out` empty) when none applies.
bool record_folder_choice(const char* program_folder, bool program_folder_writable, const char* xdg_data_home,
                          const char* home, char* out, size_t out_size);
// Asks the system and makes the data folder when it is chosen; false when no folder
// could be had (the files then stay relative to the program folder).
bool choose_record_folder(const char* program_folder, char* out, size_t out_size);
