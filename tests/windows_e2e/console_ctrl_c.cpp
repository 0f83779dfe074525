// console_ctrl_c GAME [EVENT]: starts GAME (spellbattle.exe) on this program's own console, as
// cmd.exe does with a window program, waits for its window, then sends that console's Ctrl+C
// and Ctrl+Break (EVENT "c" or "break" for one only), as another command's would be. Prints
// "running" when the game is still alive two seconds later, then closes its window and
// prints "ended CODE"; "gone CODE" when the events ended it. Exit 1 when it cannot start it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// The events are meant for the game: this program lives through them.
BOOL WINAPI keep_going(DWORD) {
    return TRUE;
}

struct game_window {
    DWORD process;
    HWND found;
};

BOOL CALLBACK window_of_process(HWND window, LPARAM data) {
    game_window* wanted = reinterpret_cast<game_window*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != wanted->process || !IsWindowVisible(window)) return TRUE;
    wanted->found = window;
    return FALSE;
}

// Written to the standard output this program was given (a file), not to its console.
void say(HANDLE out, const std::string& line) {
    DWORD written = 0;
    const std::string text = line + "\n";
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: console_ctrl_c GAME [c|break]\n", stderr);
        return 2;
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // A console of its own, which the game attaches to as to cmd.exe's.
    FreeConsole();
    if (!AllocConsole()) return 1;
    SetConsoleCtrlHandler(keep_going, TRUE);
    // No standard handles: the game finds no file or pipe to write to, and takes the console.
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION game{};
    std::string command = std::string("\"") + argv[1] + "\"";
    if (!CreateProcessA(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &game))
        return 1;
    game_window window{game.dwProcessId, nullptr};
    for (int i = 0; i < 300 && window.found == nullptr; i++) {
        if (WaitForSingleObject(game.hProcess, 100) == WAIT_OBJECT_0) break;
        EnumWindows(window_of_process, reinterpret_cast<LPARAM>(&window));
    }
    if (window.found == nullptr) {
        TerminateProcess(game.hProcess, 1);
        return 1;
    }
    const bool break_only = argc == 3 && strcmp(argv[2], "break") == 0;
    const bool c_only = argc == 3 && strcmp(argv[2], "c") == 0;
    if (!break_only) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    if (!c_only) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    DWORD code = 0;
    if (WaitForSingleObject(game.hProcess, 2000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(game.hProcess, &code);
        say(out, "gone " + std::to_string(code));
        return 0;
    }
    say(out, "running");
    PostMessageA(window.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(game.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(game.hProcess, 1);
        say(out, "not ended by its close box");
        return 0;
    }
    GetExitCodeProcess(game.hProcess, &code);
    say(out, "ended " + std::to_string(code));
    return 0;
}
