// The terminal front end (--terminal, or the fallback without a usable X display) and its
// record in the table of front ends. Platform: POSIX (platform_terminal.h over terminfo).
// The terminal as the program's display, on window_thread: it sleeps until a key, a
// resize, a finished frame or a dialog, then writes what changed. The error boxes are
// shown from the game thread (or frame_thread, for alerts): the caller hands the box to
// this loop and waits for the answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/box_handover.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/terminal_keys.h"
#include "runtime/display/text_page_copy.h"
#include "runtime/frontends/terminal/platform_terminal.h"
#include "runtime/frontends/terminal/terminal_display.h"
#include "runtime/platform/platform.h"
#include "runtime/startup/front_end.h"

namespace {
// The open dialog, shared between its caller and the loop, which keeps its selection.
box_handover boxes;

terminal_output_style style = {};
terminal_written written = {};
bool too_small = false;

// F4's key code, which with Alt ends the program.
constexpr int32_t f4_code = 0x3E00;

int terminal_message_box(const char* text, const char* caption, unsigned style_bits) {
    return box_handover_ask(&boxes, text, caption, style_bits == mb_style_yes_no, nullptr);
}

// Every way out of the program ends the open box first: the game thread waiting in it
// comes back and parks (a hung-up terminal would never answer).
void end_boxes() {
    box_handover_end(&boxes);
}

// Ctrl+C (Ctrl+Break), Alt+F4, a hang-up, SIGTERM or SIGHUP: the program's orderly stop.
void stop_program() {
    request_program_stop();
    end_boxes();
}

[[noreturn]] void terminal_process_exit(int code) {
    platform_terminal_restore();
    platform_default_process_exit(code);
}

// Lock keys read as off: a terminal does not report them.
int lock_keys_off(platform_key_state_id) {
    return 0;
}

void write_text(const std::string& text) {
    if (!text.empty()) platform_terminal_write(text.data(), text.size());
}

// The display page as the terminal shows it, with an open dialog drawn over it.
void draw_screen(std::string* out) {
    terminal_view view;
    static text_page_copy page;
    if (!copy_text_page(&page)) return;
    for (int i = 0; i < 16; ++i) style.palette[i] = page.palette[i];
    const int phase = (blink_counter.load() >> 3) & 1;
    compose_view(&view, page.cells, page.cols, page.rows, phase, blink_enabled.load() != 0, page.cursor_col,
                 page.cursor_row, page.cursor_visible);
    {
        std::lock_guard<std::mutex> lock(boxes.mutex);
        const handed_box& box = boxes.box;
        if (box.open && box.answer == 0)
            draw_dialog_box(&view, box.text, box.caption, box.yes_no, box.selected);
    }
    terminal_diff(&written, view, style, out);
}

void check_size(std::string* out) {
    int cols = 0, rows = 0;
    if (!platform_terminal_size(&cols, &rows)) return;  // unknown: take it as large enough
    const bool small = cols < terminal_columns || rows < terminal_rows;
    out->append("\033[0m\033[H\033[2J");
    written.valid = false;
    too_small = small;
    if (small) {
        char text[160];
        snprintf(text, sizeof text,
                 "The game needs a terminal of at least %dx%d characters; this one is %dx%d.",
                 terminal_columns, terminal_rows, cols, rows);
        out->append("\033[?25l");
        // Broken over the narrow width so every word is seen.
        std::string line;
        int row = 1;
        auto flush = [&] {
            char move[24];
            snprintf(move, sizeof move, "\033[%d;1H", row++);
            out->append(move);
            out->append(line);
            line.clear();
        };
        const char* words[2] = {text, "Make it larger to go on."};
        for (const char* sentence : words) {
            const char* p = sentence;
            while (*p != 0) {
                const char* end = strchr(p, ' ');
                size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
                if (!line.empty() && line.size() + 1 + n > static_cast<size_t>(cols)) flush();
                if (!line.empty()) line.push_back(' ');
                line.append(p, n);
                p += n;
                while (*p == ' ') ++p;
            }
            flush();
        }
    }
}

// Ctrl+Z, as a terminal's line mode would take it (raw mode passes it on as a byte).
bool is_suspend_key(const terminal_key& key) {
    return key.code == 'z' && key.mods == key_mod_ctrl;
}

// The keys that end the program in the window (keyboard.cpp's Break and Alt+F4).
bool ends_program(const terminal_key& key) {
    return key.code == terminal_break_code || (key.code == f4_code && (key.mods & key_mod_alt));
}

// After a stop: the terminal's modes again and the whole screen redrawn.
void take_terminal_again(std::string* out) {
    if (platform_terminal_resume()) check_size(out);
}

// Gives the terminal back and stops; on SIGCONT takes it again. A SIGCONT noted while
// stopped is ours and already answered.
void suspend(std::string* out) {
    platform_terminal_suspend();
    take_terminal_again(out);
    platform_terminal_job_signals();
}

std::string* loop_output = nullptr;  // the loop's pending output, for keys that suspend

void deliver(const terminal_key& key) {
    if (is_suspend_key(key)) {
        suspend(loop_output);
        return;
    }
    bool answered = false, leaving = false;
    {
        std::lock_guard<std::mutex> lock(boxes.mutex);
        handed_box& box = boxes.box;
        if (box.open && box.answer == 0) {
            if (ends_program(key)) {
                leaving = true;
            } else {
                const int answer = dialog_key(key, box.yes_no, &box.selected);
                if (answer != 0) box.answer = answer;
                answered = true;
            }
        }
    }
    if (answered) {
        boxes.changed.notify_all();
        return;
    }
    // Alt+Enter steps the window's full-screen modes; a terminal has none.
    if (key.code == 13 && (key.mods & key_mod_alt)) return;
    terminal_deliver_key(key, key_press, key_release);
    // The key has asked for the stop; the box it came through ends as on every way out.
    if (leaving) end_boxes();
}
}  // namespace

bool terminal_setup() {
    if (!platform_terminal_load()) return false;
    if (window_wake == nullptr) window_wake = platform_wake_create();
    style.utf8 = locale_is_utf8(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
    style.depth = colour_depth_of(getenv("COLORTERM"), platform_terminal_number("colors"),
                                  platform_terminal_flag("RGB") || platform_terminal_flag("Tc"));
    terminal_keys_load(platform_terminal_string);
    if (!platform_terminal_start(window_wake)) return false;
    boxes.wake_on_close = true;  // the page comes back
    platform.message_box = terminal_message_box;
    platform.process_exit = terminal_process_exit;
    platform_end_own_dialogs = end_boxes;
    platform_key_state_override = lock_keys_off;
    frame_pixels_wanted.store(0);
    return true;
}

[[noreturn]] void terminal_run() {
    box_handover_on_loop_thread();
    std::string out;
    out.reserve(65536);
    loop_output = &out;
    terminal_key_bytes keys = {};
    uint64_t shown_frame = ~uint64_t{0};
    bool shown_dialog = false;
    bool input_gone = false;
    check_size(&out);
    for (;;) {
        // Signals are only noted by their handlers; their work is done here.
        const int job = platform_terminal_job_signals();
        if (job & terminal_stop_asked)
            suspend(&out);
        else if (job & terminal_continued)
            take_terminal_again(&out);
        if (platform_stop_signal_taken()) stop_program();
        if (platform_terminal_resized()) check_size(&out);
        // Keys: everything waiting, decoded. A key string still growing waits for the rest
        // until its wait is over, frames or not; the next read completes it.
        if (!terminal_read_keys(&keys, platform_terminal_read, input_gone, platform_default_clock_ms,
                                deliver)) {
            // The terminal went away: end as Ctrl+Break would, and stop listening to it.
            input_gone = true;
            platform_terminal_restore();
            stop_program();
        }
        // The screen: a finished frame means the page has settled; a dialog opened or
        // closed draws or lifts its box.
        bool dialog_now;
        {
            std::lock_guard<std::mutex> lock(boxes.mutex);
            dialog_now = boxes.box.open && boxes.box.answer == 0;
        }
        const uint64_t frame = latest_frame_sequence.load();
        if (!too_small &&
            (frame != shown_frame || dialog_now != shown_dialog || dialog_now || !written.valid)) {
            shown_frame = frame;
            shown_dialog = dialog_now;
            draw_screen(&out);
        }
        write_text(out);
        out.clear();
        const int key_wait = terminal_key_wait_ms(keys, platform_default_clock_ms());
        if (key_wait >= 0) {
            // A frame may end this wait early: the loop draws it and waits out the rest.
            if (key_wait > 0) platform_wake_wait(window_wake, platform_terminal_input_fd(), key_wait);
            continue;
        }
        platform_wake_wait(window_wake, input_gone ? -1 : platform_terminal_input_fd(), -1);
    }
}

namespace {
bool terminal_can_run(const front_end_start&, front_end_refusal* refusal) {
    if (!platform_terminal_present()) {
        *refusal = {"standard input and output are not a terminal", nullptr};
        return false;
    }
    if (platform_terminal_load() && platform_terminal_string("cup") != nullptr) return true;
    // A terminal without cursor addressing (TERM=dumb, an Emacs shell, a serial console
    // with no entry) gets plain lines instead of a screen it cannot show.
    static char reason[128];
    const char* term = getenv("TERM");
    snprintf(reason, sizeof reason, "this terminal cannot place the cursor (TERM=%.40s)",
             term != nullptr && term[0] != 0 ? term : "unset");
    *refusal = {reason, nullptr, "--screen-reader"};
    return false;
}

[[noreturn]] void terminal_front_end_run(const front_end_start& start) {
    if (!terminal_setup())
        front_end_cannot_start("this terminal cannot be used (no terminfo entry for TERM, or no raw mode).");
    runtime_start_threads(start.routine);
    terminal_run();
}
}  // namespace

extern const front_end front_end_terminal = {
    "terminal",
    "--terminal",
    "a terminal on standard input and output",
    "in this terminal",
    "in a terminal (spellbattle --terminal)",
    true,
    terminal_can_run,
    terminal_front_end_run,
};
