// Test program: ways out of the program while a dialog is open. SB_PROBE chooses:
//   immediate  the game raises "Permission denied" at line 3 (its dialog stays open);
//              once the file $SB_TRIGGER exists another thread raises an immediate
//              error ("Critical Error #1", Out of memory), whose OK ends the program
//   alert      another thread shows an "Alert" box; the game idles until the window
//              is closed
// Notes "started" in $SB_LOG when the game routine begins.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/alert.h"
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

bool probe_is(const char* mode) {
    const char* probe = getenv("SB_PROBE");
    return probe != nullptr && strcmp(probe, mode) == 0;
}

void raise_when_triggered() {
    const char* trigger = getenv("SB_TRIGGER");
    while (trigger == nullptr || access(trigger, F_OK) != 0) platform_sleep_ms(20);
    runtime_error(err_out_of_memory);
}

void probe_routine() {
    note("started");
    if (probe_is("immediate")) std::thread(raise_when_triggered).detach();
    if (probe_is("alert")) std::thread([] { alert("probe alert"); }).detach();
    for (unsigned line = 1;; ++line) {
        if (line == 3 && probe_is("immediate")) runtime_error(err_permission_denied);
        if (event_pending.load()) statement_hook(line, 0, nullptr);
        platform_sleep_ms(20);
    }
}
}  // namespace

int main(int argc, char** argv) {
    runtime_main(argc, argv, probe_routine);
}
