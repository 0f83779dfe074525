// The page loop: see page_loop.h. Platform: the browser (Emscripten, one thread, Asyncify);
// depends on the web system folder (platform_web.h) and the page (web/index.html).
#include "runtime/frontends/web_page/page_loop.h"

#include <cstdint>
#include <string>

#include "runtime/control/low_memory.h"
#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/screen_lines.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/web/platform_web.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/screen_changes.h"

namespace {
// As frame_thread: a blink phase is 8 passes of 32 ms.
constexpr uint64_t frame_pass_ms = 32;
constexpr uint64_t blink_phase_ms = 8 * frame_pass_ms;

// The free frame slots get their memory a while after the first frame is shown: the
// browser paints that frame only once the routine gives control back.
constexpr uint64_t prepare_slots_after_ms = 100;

uint64_t built_changes = 0;
uint32_t built_counter = 0;
bool built_once = false;
uint64_t first_shown_at = 0;
bool slots_prepared = false;
bool stop_asked = false;

// The screen as text in the page: what was last put there, and what waits to go there.
screen_lines_written said = {};
uint64_t said_clears = 0;
std::string shown_rows;
std::string due_rows;
std::string due_lines;
bool text_due = false;

// At every wait for a key: the page's text copy of the rows, and for its live region the
// lines the screen reader writes (all rows after a clear, else the changed ones). Made
// here, at the wait, and put into the page after the frame (page_pass), so that the text
// never holds up the picture of a key.
void take_screen_text(bool) {
    const image_record* page = display_page;
    if (page == nullptr || !page->is_text || page->pixels == nullptr) return;
    const screen_lines_style style = {true, blink_enabled.load() != 0};
    const int cols = page->width < screen_lines_columns ? page->width : screen_lines_columns;
    std::string rows;
    for (int r = 0; r < screen_lines_rows && r < page->height; ++r) {
        rows += screen_row_line(page->pixels + static_cast<size_t>(r) * static_cast<size_t>(page->width) * 2,
                                cols, style);
        rows += '\n';
    }
    std::string lines;
    const uint64_t clears = screen_clear_count();
    screen_lines_changes(&said, page->pixels, page->width, page->height, clears != said_clears, style,
                         &lines);
    said_clears = clears;
    if (rows == shown_rows && lines.empty()) return;
    shown_rows = rows;
    due_rows = rows;
    due_lines += lines;  // a wait not yet shown keeps its lines
    text_due = true;
}

void show_due_text() {
    if (!text_due) return;
    text_due = false;
    platform_web_show_text(due_rows.c_str(), due_lines.c_str());
    due_lines.clear();
}

void take_page_keys() {
    int code = 0, direction = 0;
    while (platform_web_next_key(&code, &direction)) {
        if (direction == web_key_press)
            key_press(code);
        else if (direction == web_key_release)
            key_release(code);
        else
            keyboard_focus_changed(0);
    }
}

void show_newest_frame() {
    int previous = -1;
    const int slot = renderer_pick_frame(&previous);
    if (slot < 0) return;
    const frame_slot& s = frame_slots[slot];
    if (s.pixels != nullptr) platform_web_show_frame(s.pixels, s.width, s.height);
}

// What frame_thread and the window thread would have done by now.
void page_pass() {
    take_page_keys();
    update_bios_tick_count();
    check_lock_keys();
    const uint64_t now = clock_ms();
    blink_counter.store(static_cast<uint32_t>(now / frame_pass_ms));
    const uint64_t changes = screen_change_count();
    const bool phase_flipped = built_once && frame_changes_with_phase() &&
                               ((blink_counter.load() >> 3) & 1) != ((built_counter >> 3) & 1);
    if ((changes != built_changes || !built_once || phase_flipped) && autodisplay.load()) {
        screen_changes_taken();
        const uint64_t taken = screen_change_count();
        build_frame();
        built_changes = taken;
        built_counter = blink_counter.load();
        if (!built_once) first_shown_at = clock_ms();
        built_once = true;
        show_newest_frame();
    }
    show_due_text();
    if (built_once && !slots_prepared && clock_ms() - first_shown_at >= prepare_slots_after_ms) {
        frame_builder_prepare_free_slots();
        slots_prepared = true;
    }
    platform_web_keep_files();
    // The stop sequence: the routine parks at its next statement, then the program ends.
    if (program_stopping.load() != 0 && !stop_asked) {
        stop_asked = true;
        request_stop();
    }
    if (stop_asked && (threads_parked.load() & parked_game_thread) != 0) runtime_exit(replay_final_code);
}

// Until the next blink phase when the frame shows one, else -1.
int ms_to_phase_flip() {
    if (!frame_changes_with_phase()) return -1;
    return static_cast<int>(blink_phase_ms - clock_ms() % blink_phase_ms);
}

bool page_wait(bool (*ready)(), int64_t timeout_ms) {
    const uint64_t start = clock_ms();
    for (;;) {
        page_pass();
        if (ready()) return true;
        int wait = -1;
        if (timeout_ms >= 0) {
            const uint64_t passed = clock_ms() - start;
            if (passed >= static_cast<uint64_t>(timeout_ms)) return false;
            wait = static_cast<int>(static_cast<uint64_t>(timeout_ms) - passed);
        }
        const int flip = ms_to_phase_flip();
        if (flip >= 0 && (wait < 0 || flip < wait)) wait = flip;
        if (built_once && !slots_prepared) {
            const uint64_t since = clock_ms() - first_shown_at;
            const int prepare =
                since >= prepare_slots_after_ms ? 0 : static_cast<int>(prepare_slots_after_ms - since);
            if (wait < 0 || prepare < wait) wait = prepare;
        }
        platform_web_wait_for_key(wait);
    }
}
}  // namespace

void page_loop_start() {
    platform_web_idle_hook = page_pass;
    game_thread_wait_hook = page_wait;
    key_wait_hook = take_screen_text;
    // No timer thread: nothing of it has to park.
    threads_parked.store(parked_timer_thread);
    frame_thread_started.store(1);
    frame_pixels_wanted.store(1);
    frame_free_slots_later = true;
    frame_pixels_rgba = true;  // the canvas takes the frames as they are
}
