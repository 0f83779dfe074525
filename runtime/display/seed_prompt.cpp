// The seed prompt: the one place the random generator asks the player for a number.
// This program never takes this path, so the line input is kept plain: digits and a
// leading minus are echoed, Backspace drops the last one typed, Enter ends the line.
#include "runtime/display/seed_prompt.h"

#include <cstring>

#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/console.h"
#include "runtime/values/random_clock.h"
#include "runtime/values/rt_string.h"

namespace {
bool reading_cut_short() {
    return pending_error.load() != 0 || stop_requested.load() != 0;
}

void echo(const char* text) {
    uint32_t mark = temp_mark();
    print_text(string_from_c_string(text), false);
    release_temporaries(mark);
}
}  // namespace

bool read_seed_from_user(int32_t* value) {
    echo("Random-number seed (-32768 to 32767)? ");
    char typed[8];
    size_t count = 0;
    for (;;) {
        if (event_pending.load()) statement_hook(0, 0, nullptr);
        if (reading_cut_short()) return false;
        uint32_t mark = temp_mark();
        rt_string* key = read_key();
        uint8_t c = key->length == 1 ? key->data[0] : 0;
        bool any = key->length > 0;
        release_temporaries(mark);
        if (!any) {
            platform_sleep_ms(10);
            continue;
        }
        if (c == '\r') break;
        if (c == 8 && count > 0) {
            --count;
            continue;
        }
        bool digit = c >= '0' && c <= '9';
        bool minus = c == '-' && count == 0;
        if ((digit || minus) && count < sizeof typed - 1) {
            typed[count++] = static_cast<char>(c);
            char shown[2] = {static_cast<char>(c), 0};
            echo(shown);
        }
    }
    print_text(empty_string, true);
    long v = 0;
    bool negative = count > 0 && typed[0] == '-';
    for (size_t i = negative ? 1 : 0; i < count; ++i) v = v * 10 + (typed[i] - '0');
    if (negative) v = -v;
    // Out of range numbers are held to the nearest value the prompt names.
    if (v < -32768) v = -32768;
    if (v > 32767) v = 32767;
    *value = static_cast<int32_t>(v);
    return true;
}

void seed_random(double seed, int seed_kind) {
    if (pending_error.load() != 0) return;
    if (seed_kind == 1 || seed_kind == 3) {
        seed_random_given(seed, seed_kind);
        return;
    }
    int32_t v = 0;
    if (read_seed_from_user(&v)) seed_random_typed(v);
}
