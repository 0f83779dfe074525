// Floating-point unit services on Windows: x87 precision control and the handler for
// the floating-point exception. Traps stay masked, so only integer division by zero
// (a structured exception here, not a signal) and a raised SIGFPE reach the handler.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "runtime/platform/platform_fpu.h"

namespace {
std::atomic<void (*)()> fpu_handler{nullptr};

extern "C" void on_sigfpe(int) {
    // The C runtime resets the disposition before calling: take it again.
    std::signal(SIGFPE, on_sigfpe);
    void (*handler)() = fpu_handler.load();
    if (handler) handler();
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_INT_OVERFLOW) {
        void (*handler)() = fpu_handler.load();
        if (handler) handler();  // does not return for a hardware trap
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

void platform_set_extended_precision() {
#if defined(__i386__) || defined(__x86_64__)
    // precision control bits 8-9 of the x87 control word: 11 = 64-bit mantissa
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    word = static_cast<unsigned short>(word | 0x0300);
    __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

void platform_on_fpu_exception(void (*handler)()) {
    fpu_handler.store(handler);
    std::signal(SIGFPE, on_sigfpe);
    static bool added = false;
    if (!added) added = AddVectoredExceptionHandler(1, on_exception) != nullptr;
}
