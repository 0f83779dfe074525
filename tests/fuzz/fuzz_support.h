// Shared pieces of the fuzz targets: reporting a broken invariant as a crash, and a
// runtime set up for running headless (no dialogs; an exit is a finding).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/platform/platform.h"

// Prints the broken invariant and aborts, which libFuzzer records as a crash.
[[noreturn]] inline void fuzz_fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("fuzz invariant broken: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

#define FUZZ_CHECK(condition, ...)          \
    do {                                    \
        if (!(condition)) fuzz_fail(__VA_ARGS__); \
    } while (0)

inline int fuzz_message_box(const char* text, const char* caption, unsigned) {
    std::fprintf(stderr, "message box \"%s\": %s\n", caption ? caption : "", text ? text : "");
    return mb_ok_result;
}

// A critical error ends the process: under the fuzzer that is a finding with a stack.
inline void fuzz_process_exit(int code) {
    fuzz_fail("the runtime ended the process with code %d", code);
}

inline void fuzz_headless_platform() {
    platform.message_box = fuzz_message_box;
    platform.process_exit = fuzz_process_exit;
}
