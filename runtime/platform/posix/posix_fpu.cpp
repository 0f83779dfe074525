// Floating-point unit services: x87 precision control (glibc <fpu_control.h>, only on
// x86 targets) and the SIGFPE handler. Traps stay masked, as on the system the game
// was written for, so only integer division by zero reaches the handler.
#include <csignal>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

#include <atomic>

#include "runtime/platform/platform_fpu.h"

namespace {
std::atomic<void (*)()> fpu_handler{nullptr};

extern "C" void on_sigfpe(int) {
    void (*handler)() = fpu_handler.load();
    if (handler) handler();
}
}  // namespace

void platform_set_extended_precision() {
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word;
    _FPU_GETCW(word);
    // precision control bits 8-9: 11 = 64-bit mantissa
    word = static_cast<fpu_control_t>(word | _FPU_EXTENDED);
    _FPU_SETCW(word);
#endif
}

void platform_on_fpu_exception(void (*handler)()) {
    fpu_handler.store(handler);
    std::signal(SIGFPE, on_sigfpe);
}
