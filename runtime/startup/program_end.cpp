#include "runtime/startup/program_end.h"

#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/files/file_open.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/console.h"
#include "runtime/screen/image_table.h"
#include "runtime/values/rt_string.h"

namespace {
// true when read_key returned a key; the text is given back at once
bool key_was_read() {
    uint32_t mark = temp_mark();
    rt_string* key = read_key();
    bool got = key != nullptr && key->length > 0;
    release_temporaries(mark);
    return got;
}
}  // namespace

[[noreturn]] void program_end() {
    close_file(0, false);
    program_handles_close.store(0);
    set_destination(display_handle());
    int32_t rows = destination_text_rows();
    set_print_region(rows, rows, region_top_given | region_bottom_given);
    // Inside the one-row region this scrolls: the bottom row is cleared.
    print_text(empty_string, true);
    uint32_t mark = temp_mark();
    print_text(string_from_c_string("Press any key to continue"), false);
    release_temporaries(mark);
    // Keys typed before the message do not count.
    while (key_was_read()) platform_sleep_ms(0);
    autodisplay.store(1);
    for (;;) {
        // A replay keeps the recorded count of looks; its key waits for its own time.
        platform_sleep_ms(replay_mode == replay_playing ? 0 : 100);
        if (stop_requested.load()) park_game_thread();
        if (key_was_read()) break;
    }
    request_program_stop();
    park_game_thread();
}
