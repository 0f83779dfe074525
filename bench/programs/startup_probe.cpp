// Start-up probe: the real start-up, threads and window, with a routine that reports
// when its first statement runs and then idles at a key loop as the game's menus do.
// Prints "main_ns startup_done_ns first_statement_ns" (CLOCK_MONOTONIC) on stdout.
#include <cstdio>
#include <ctime>

#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/startup/command_line.h"
#include "runtime/startup/front_end.h"
#include "runtime/startup/startup.h"
#include "runtime/values/rt_string.h"

namespace {
long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}
long long main_ns = 0, startup_done_ns = 0;

void probe_routine() {
    long long first = now_ns();
    printf("%lld %lld %lld\n", main_ns, startup_done_ns, first);
    fflush(stdout);
    uint32_t mark = temp_mark();
    for (;;) {  // the menu's key loop: a key ends the probe
        rt_string* key = read_key();
        bool got = key->length > 0;
        release_temporaries(mark);
        if (got) program_stopping.store(1);
    }
}
}  // namespace

int main(int argc, char** argv) {
    main_ns = now_ns();
    runtime_startup(argc, argv);
    startup_done_ns = now_ns();
    // The X11 window front end as the program runs it: the display checked, then the
    // threads and the window.
    extern const front_end front_end_x11_window;
    command_line_options options{};
    const front_end_start start{argc, argv, &options, probe_routine};
    front_end_refusal refusal{};
    if (!front_end_x11_window.can_run(start, &refusal)) return 1;
    front_end_x11_window.run(start);
}
