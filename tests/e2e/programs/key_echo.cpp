// Test program: a routine that polls read_key like the game's menus and writes to the
// file named by $SB_KEY_LOG what it gets ("key" and the byte values), each change of
// the keyboard flag bytes ("flags" and the two bytes) and, every 100 ms, "alive" and a
// count, so a script can see when the routine stalls. With $SB_KEY_WAIT_FIRST set it
// first calls wait_key(0, 0) and writes "waited".
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/control/low_memory.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/startup/startup.h"
#include "runtime/values/rt_string.h"

namespace {
FILE* log_file = nullptr;

void note_flags(uint8_t first, uint8_t second) {
    fprintf(log_file, "flags %u %u\n", first, second);
    fflush(log_file);
}

// The statement contract the game follows: temporaries released, hook when pending.
void end_statement(unsigned line, uint32_t mark) {
    release_temporaries(mark);
    if (event_pending.load()) statement_hook(line, 0, nullptr);
}

void echo_routine() {
    uint8_t first = keyboard_flags_byte(1), second = keyboard_flags_byte(2);
    fprintf(log_file, "ready\n");
    note_flags(first, second);
    if (getenv("SB_KEY_WAIT_FIRST") != nullptr) {
        wait_key(0, 0);
        fprintf(log_file, "waited\n");
        fflush(log_file);
    }
    uint64_t next_alive = clock_ms() + 100;
    unsigned alive = 0;
    for (;;) {
        uint32_t mark = temp_mark();
        rt_string* key = read_key();
        if (key->length > 0) {
            fprintf(log_file, "key");
            for (int32_t i = 0; i < key->length; ++i) fprintf(log_file, " %u", key->data[i]);
            fprintf(log_file, "\n");
            fflush(log_file);
        }
        end_statement(10, mark);
        uint8_t f1 = keyboard_flags_byte(1), f2 = keyboard_flags_byte(2);
        if (f1 != first || f2 != second) {
            first = f1;
            second = f2;
            note_flags(first, second);
        }
        if (clock_ms() >= next_alive) {
            next_alive += 100;
            fprintf(log_file, "alive %u\n", ++alive);
            fflush(log_file);
        }
        end_statement(20, temp_mark());
    }
}
}  // namespace

int main(int argc, char** argv) {
    const char* path = getenv("SB_KEY_LOG");
    log_file = fopen(path != nullptr ? path : "/dev/null", "w");
    if (log_file == nullptr) return 2;
    runtime_main(argc, argv, echo_routine);
}
