// start_detached GAME [ARGUMENT...]: starts GAME as Explorer or a shortcut does, with no
// console to attach to and no standard handles, waits for it to end and prints
// "ended CODE" (to the standard output this program was given); exit 1 when it cannot
// start it, "running" after two minutes.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: start_detached GAME [ARGUMENT...]\n", stderr);
        return 2;
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // No console for the game to find in its parent.
    FreeConsole();
    std::string command;
    for (int i = 1; i < argc; i++) command += std::string(i > 1 ? " \"" : "\"") + argv[i] + "\"";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION game{};
    if (!CreateProcessA(argv[1], command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &start, &game))
        return 1;
    std::string said = "running\n";
    if (WaitForSingleObject(game.hProcess, 120000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(game.hProcess, &code);
        said = "ended " + std::to_string(code) + "\n";
    } else {
        TerminateProcess(game.hProcess, 1);
    }
    DWORD written = 0;
    WriteFile(out, said.data(), static_cast<DWORD>(said.size()), &written, nullptr);
    return 0;
}
