// Starts this test program again as a child process that runs one test of its own (a
// disabled one, which a plain run leaves out), with the environment variable
// SB_TEST_REQUEST telling it what to do; it writes its answer into the file named by
// SB_TEST_ANSWER. A separate program with its own records and handles: what it sees of a
// file comes from the system alone. The child's own output goes to `answer_path`.output,
// shown when it fails.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "tests/unit/files/files_fixture.h"

// The answer the child wrote, or "start failed" / "exit N" when it did not run through.
inline std::string run_this_program(const std::string& test_name, const std::string& request,
                                    const std::string& answer_path) {
    std::filesystem::remove(answer_path);
    const std::string output_path = answer_path + ".output";
    const std::string filter = "--gtest_filter=" + test_name;
    int code = -1;
#ifdef _WIN32
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return "start failed";
    _putenv_s("SB_TEST_REQUEST", request.c_str());
    _putenv_s("SB_TEST_ANSWER", answer_path.c_str());
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_also_run_disabled_tests " +
                           std::filesystem::path(filter).wstring();
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = CreateFileW(std::filesystem::path(output_path).wstring().c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ, &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const BOOL started =
        output != INVALID_HANDLE_VALUE && CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0,
                                                         nullptr, nullptr, &startup, &process);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    _putenv_s("SB_TEST_REQUEST", "");
    _putenv_s("SB_TEST_ANSWER", "");
    if (!started) return "start failed";
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    code = static_cast<int>(exit_code);
#else
    setenv("SB_TEST_REQUEST", request.c_str(), 1);
    setenv("SB_TEST_ANSWER", answer_path.c_str(), 1);
    std::string program = "/proc/self/exe";
    std::string also = "--gtest_also_run_disabled_tests";
    std::vector<char*> arguments{program.data(), also.data(), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("SB_TEST_REQUEST");
    unsetenv("SB_TEST_ANSWER");
    if (started != 0) return "start failed";
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "start failed";
    code = WEXITSTATUS(status);
#endif
    if (code != 0) return "exit " + std::to_string(code) + ":\n" + file_bytes(output_path);
    return file_bytes(answer_path);
}

// In the child: the request, or "" when this is not a child run.
inline std::string this_program_request() {
    const char* request = std::getenv("SB_TEST_REQUEST");
    return request == nullptr ? std::string() : std::string(request);
}

// In the child: writes the answer for the parent.
inline void answer_this_program(const std::string& answer) {
    const char* path = std::getenv("SB_TEST_ANSWER");
    if (path == nullptr) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << answer;
}
