/*
 * Picks one of three paths for the program's files and makes the folder when it is the player's.
 * choose_record_folder collects the facts from the platform; record_folder_choice turns them into
 * a path without asking the system anything.
 */
#include "runtime/startup/record_folder.h"

#include <cstdio>

#include "runtime/platform/platform_user_files.h"

#ifndef SB_INSTALL_MARKER_FROM_BIN
#define SB_INSTALL_MARKER_FROM_BIN "../share/spellbattle/installed"
#endif

const char install_marker_from_program[] = SB_INSTALL_MARKER_FROM_BIN;

namespace {
const char data_folder_name[] = "spellbattle";

// snprintf returns the length the whole text needs, without its ending null, so a result equal to
// `out_size` is already cut off: 10 characters need 11 bytes.
bool fits(int written, size_t out_size) {
    return written > 0 && static_cast<size_t>(written) < out_size;
}
}  // namespace

bool install_marker_path(const char* program_folder, char* out, size_t out_size) {
    if (out_size == 0) return false;
    const int written = snprintf(out, out_size, "%s/%s", program_folder, install_marker_from_program);
    if (fits(written, out_size)) return true;
    out[0] = 0;
    return false;
}

bool record_folder_choice(const char* program_folder, bool installed, const char* xdg_data_home,
                          const char* home, char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    // Stays -1 when no branch applies, so the check below also catches an installed program
    // without a usable folder.
    int written = -1;
    if (!installed) {
        written = snprintf(out, out_size, "%s", program_folder);
    } else if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
        // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
        written = snprintf(out, out_size, "%s/%s", xdg_data_home, data_folder_name);
    } else if (home != nullptr && home[0] == '/') {
        written = snprintf(out, out_size, "%s/.local/share/%s", home, data_folder_name);
    }
    if (!fits(written, out_size)) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool choose_record_folder(const char* program_folder, char* out, size_t out_size) {
    // Static, so calls must not overlap. The 64 extra bytes leave room for the marker's relative
    // path after a very long program folder.
    static char marker[65536 + 64];
    const bool installed =
        install_marker_path(program_folder, marker, sizeof marker) && platform_file_exists(marker);
    static char home[4096];
    const bool have_home = installed && platform_home_folder(home, sizeof home);
    if (!record_folder_choice(program_folder, installed, platform_environment("XDG_DATA_HOME"),
                              have_home ? home : nullptr, out, out_size))
        return false;
    // The program's own folder needs no making.
    if (!installed) return true;
    return platform_make_folders(out);
}
