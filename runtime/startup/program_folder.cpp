#include <cstring>

#include "runtime/startup/startup.h"

void program_folder_of(const char* path, char* out, size_t out_size) {
    if (out_size == 0) return;
    size_t n = strlen(path);
    size_t cut = n;
    for (size_t i = n; i > 0; --i) {
        char c = path[i - 1];
        if (c == '\\' || c == '/') {
            cut = i - 1;
            break;
        }
        if (c == ':') {
            cut = i;
            break;
        }
    }
    // A path whose only slash is the first character is in the root folder: keep "/".
    if (cut == 0 && n > 0 && (path[0] == '/' || path[0] == '\\')) cut = 1;
    // Likewise a drive's root: "E:" alone means the current folder on drive E, so keep its slash.
    if (cut == 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) cut = 3;
    if (cut >= out_size) cut = out_size - 1;
    memcpy(out, path, cut);
    out[cut] = 0;
}
