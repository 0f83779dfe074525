// resize_window TITLE WIDTH HEIGHT: gives the top-level window titled TITLE that outer size
// through the system, as a window tool or a display change does; exit 1 when there is none.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: resize_window TITLE WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) return 1;
    return SetWindowPos(window, nullptr, 0, 0, atoi(argv[2]), atoi(argv[3]),
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
}
