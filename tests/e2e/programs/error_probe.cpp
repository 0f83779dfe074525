// Test program: raises "Permission denied" at line 3, then records in $SB_LOG whether
// the routine went on, and idles at a key loop until the window is closed.
#include <cstdio>
#include <cstdlib>

#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/startup/startup.h"

namespace {
void note(const char* text) {
    if (const char* path = getenv("SB_LOG")) {
        if (FILE* f = fopen(path, "a")) {
            fprintf(f, "%s\n", text);
            fclose(f);
        }
    }
}

void probe_routine() {
    note("started");
    for (unsigned line = 1;; ++line) {
        if (line == 3) runtime_error(err_permission_denied);
        if (event_pending.load()) statement_hook(line, 0, nullptr);
        if (line == 3) note("continued");
        platform_sleep_ms(20);
    }
}
}  // namespace

int main(int argc, char** argv) {
    runtime_main(argc, argv, probe_routine);
}
