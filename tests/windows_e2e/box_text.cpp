// box_text CAPTION: prints the text of the open message box with that caption (as
// UTF-8), so a script can read what the player reads; exit 1 when there is none.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {
std::wstring wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(length > 0 ? length : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
    out.resize(wcslen(out.c_str()));
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: box_text CAPTION\n", stderr);
        return 2;
    }
    // A message box is a dialog of the system's dialog class; its text is the static
    // control with the id -1.
    const HWND box = FindWindowW(L"#32770", wide(argv[1]).c_str());
    if (box == nullptr) return 1;
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    // Binary mode: the text's own line ends, not the console's CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(utf8, 1, std::strlen(utf8), stdout);
    return 0;
}
