// Floating-point unit set-up for the game routine's entry: the precision of
// intermediate results and the handler for the floating-point exception signal.
#pragma once

// Ask for 64-bit mantissa precision on the x87 unit where there is one. On targets
// that evaluate in SSE registers (x86-64) double precision is used instead.
void platform_set_extended_precision();

// Run `handler` when the process receives the floating-point exception signal
// (integer division by zero on this platform; floating-point traps stay masked,
// so float results overflow to infinity quietly). The handler is expected not to
// return for a hardware trap, since the faulting instruction would run again.
void platform_on_fpu_exception(void (*handler)());
