#include "runtime/startup/record_folder.h"

#include <cstdio>

#include "runtime/platform/platform_user_files.h"

namespace {
const char data_folder_name[] = "spellbattle";

bool fits(int written, size_t out_size) {
    return written > 0 && static_cast<size_t>(written) < out_size;
}
}  // namespace

bool record_folder_choice(const char* program_folder, bool program_folder_writable, const char* xdg_data_home,
                          const char* home, char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    int written = -1;
    if (program_folder_writable) {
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
    const bool writable = platform_folder_writable(program_folder);
    if (!record_folder_choice(program_folder, writable, platform_environment("XDG_DATA_HOME"),
                              platform_environment("HOME"), out, out_size))
        return false;
    if (writable) return true;
    return platform_make_folders(out);
}
