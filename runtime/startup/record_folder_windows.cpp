// The record folder on Windows (see record_folder_windows.h); built in place of
// record_folder.cpp for Windows.
#include "runtime/startup/record_folder_windows.h"

#include <cstdio>
#include <string>

#include "runtime/platform/platform_user_files.h"
#include "runtime/startup/record_folder.h"

const char installed_marker_name[] = "spellbattle.installed";

namespace {
const char data_folder_name[] = "spellbattle";

// Refuses "C:data" and "\data", which Windows resolves against a current folder or drive. Each &&
// stops at the first mismatch, so a short text such as "C" is not read past its ending null.
bool absolute_windows_path(const char* path) {
    if (path == nullptr) return false;
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool share = (path[0] == '\\' && path[1] == '\\');
    return drive || share;
}

bool marker_beside(const char* program_folder) {
    const std::string marker = std::string(program_folder) + "\\" + installed_marker_name;
    return platform_file_exists(marker.c_str());
}
}  // namespace

bool windows_record_folder_choice(const char* program_folder, bool installed, const char* local_app_data,
                                  char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    int written = -1;
    if (!installed) {
        written = snprintf(out, out_size, "%s", program_folder);
    } else if (absolute_windows_path(local_app_data)) {
        // Reached only with a non-null path, as absolute_windows_path refuses null. The separator
        // test keeps a drive's root from getting a second one: "D:\" gives "D:\spellbattle",
        // "D:\Data" gives "D:\Data\spellbattle".
        const size_t n = std::string(local_app_data).size();
        const bool ends_in_separator =
            n > 0 && (local_app_data[n - 1] == '\\' || local_app_data[n - 1] == '/');
        written = snprintf(out, out_size, "%s%s%s", local_app_data, ends_in_separator ? "" : "\\",
                           data_folder_name);
    }
    // Catches the untouched -1, an empty program folder and a path cut off by snprintf; `out` is
    // emptied so that no partial path is left to use.
    if (written <= 0 || static_cast<size_t>(written) >= out_size) {
        out[0] = 0;
        return false;
    }
    return true;
}

// On false, change_to_program_folder falls back to the program's folder, so an unset LOCALAPPDATA
// does not stop the start-up.
bool choose_record_folder(const char* program_folder, char* out, size_t out_size) {
    const bool installed = marker_beside(program_folder);
    if (!windows_record_folder_choice(program_folder, installed, platform_environment("LOCALAPPDATA"), out,
                                      out_size))
        return false;
    // Folders are made only for an installed program; if that fails, `out` still holds the path,
    // so callers must go by the result.
    return !installed || platform_make_folders(out);
}
