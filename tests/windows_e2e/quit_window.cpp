// quit_window TITLE: posts WM_QUIT to the thread of the top-level window titled TITLE, whose
// message loop then ends, as a loop ends when its window is gone; exit 1 when there is none.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quit_window TITLE\n", stderr);
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) return 1;
    return PostThreadMessageA(GetWindowThreadProcessId(window, nullptr), WM_QUIT, 0, 0) ? 0 : 1;
}
