// The screen-reader front end (--screen-reader): each time the game waits for a key, the
// rows that changed since the last write go to standard output as plain lines
// (screen_lines.h), in the normal screen buffer, so that screen readers, braille
// displays, Emacs shells, serial consoles, logs and pipes all read them in order. Keys
// come from a terminal in raw mode as the terminal front end reads them, or from a pipe
// or file, one byte a key, each given when the game waits for one. Error boxes are lines
// too, answered by key. Platform: POSIX and Windows (platform_screen_reader.h).
//
// The lines are made on the game thread at its waits (key_wait_hook), so every run of
// the same replay or the same piped keys writes the same lines; the loop on the window
// thread reads the keys and writes the lines out.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/box_handover.h"
#include "runtime/display/cp437_text.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/keyboard.h"
#include "runtime/display/keyboard_queue.h"
#include "runtime/display/screen_lines.h"
#include "runtime/display/terminal_keys.h"
#include "runtime/display/text_page_copy.h"
#include "runtime/frontends/screen_reader/platform_screen_reader.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen_changes.h"
#include "runtime/startup/front_end.h"

namespace {
screen_lines_style style = {};
bool keys_from_pipe = false;

// The lines not yet written, what was written for each row, and whether the game waits
// for a key that a piped byte may give. Taken by the game thread at its waits and by the
// loop; a key given from a pipe is pressed under it, so that a wait seen and a key given
// never cross.
std::mutex lines_mutex;
std::string lines_pending;
screen_lines_written written = {};
uint64_t written_clears = 0;
bool game_wants_key = false;

// One writer of standard output at a time, in the order the lines were made.
std::mutex output_mutex;
std::atomic<bool> output_gone{false};

// The open box, shared between its caller and the loop.
box_handover boxes;

// Piped bytes read ahead of the game at most; the rest waits in the pipe.
constexpr size_t piped_ahead_limit = 4096;
// F4's key code, which with Alt ends the program (keyboard.cpp's Alt+F4).
constexpr int32_t f4_code = 0x3E00;
constexpr int32_t enter_code = 13;

// The page's rows that changed (all of them with `whole`, or after a clear) as lines
// appended to lines_pending. lines_mutex held.
void take_screen(bool whole) {
    static text_page_copy page;
    if (!copy_text_page(&page)) return;
    const uint64_t clears = screen_clear_count();
    style.blink_enabled = blink_enabled.load() != 0;
    screen_lines_changes(&written, page.cells, page.cols, page.rows, whole || clears != written_clears, style,
                         &lines_pending);
    written_clears = clears;
}

// Game thread, at every wait for a key (keyboard.h).
void at_key_wait(bool any_key) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(lines_mutex);
        take_screen(false);
        // A key given since the wait began ends it already: no second one.
        const bool still_waiting = piped_wait_open(any_key, key_wake.load() != 0, key_buffer_empty());
        wake = !lines_pending.empty() || (still_waiting && !game_wants_key);
        if (still_waiting) game_wants_key = true;
    }
    if (wake) platform_wake_signal(window_wake);
}

// Writes the lines made so far; any thread.
void write_lines() {
    std::lock_guard<std::mutex> output_lock(output_mutex);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(lines_mutex);
        text.swap(lines_pending);
    }
    if (text.empty() || output_gone.load()) return;
    if (!platform_reader_write(text.data(), text.size())) output_gone.store(true);
}

// The box's lines go out with the screen's, in the order they were made.
void box_opened(const handed_box& box) {
    std::lock_guard<std::mutex> lines_lock(lines_mutex);
    screen_lines_box(box.text, box.caption, box.yes_no, style, &lines_pending);
}

int reader_message_box(const char* text, const char* caption, unsigned style_bits) {
    return box_handover_ask(&boxes, text, caption, style_bits == mb_style_yes_no, box_opened);
}

bool box_waits() {
    std::lock_guard<std::mutex> lock(boxes.mutex);
    return box_handover_waits(boxes);
}

// Every way out ends the open box first: the thread waiting in it comes back and parks.
void end_boxes() {
    box_handover_end(&boxes);
}

// Ctrl+C, Alt+F4, the end of piped keys, a hang-up, SIGTERM or SIGHUP: the orderly stop.
void stop_program() {
    request_program_stop();
    end_boxes();
}

[[noreturn]] void reader_process_exit(int code) {
    write_lines();
    platform_reader_restore();
    platform_default_process_exit(code);
}

// Lock keys read as off: neither a terminal nor a pipe reports them.
int lock_keys_off(platform_key_state_id) {
    return 0;
}

bool is_suspend_key(const terminal_key& key) {
    return key.code == 'z' && key.mods == key_mod_ctrl;
}

bool ends_program(const terminal_key& key) {
    return key.code == terminal_break_code || (key.code == f4_code && (key.mods & key_mod_alt));
}

// A byte from a pipe or file as a key: a newline is Enter, and Ctrl+S stays Ctrl+S (as
// Pause it would hold the game until a key that only comes at a wait); bytes past ASCII
// give none. Every key given queues an entry (or ends the program), so each ends the wait
// it is given at.
bool piped_key(uint8_t byte, terminal_key* key) {
    if (byte == '\n') {
        *key = {enter_code, 0};
        return true;
    }
    if (byte == 19) {
        *key = {'s', key_mod_ctrl};
        return true;
    }
    return terminal_plain_key(byte, key);
}

// After a stop (ours, or one we could not see): raw mode again, and the whole screen once
// more below what the shell wrote meanwhile.
void take_terminal_again() {
    if (!platform_reader_resume()) return;
    std::lock_guard<std::mutex> lock(lines_mutex);
    take_screen(true);
}

// Gives the terminal back and stops; on SIGCONT takes it again. A SIGCONT noted while
// stopped is ours and already answered.
void suspend() {
    platform_reader_suspend();
    take_terminal_again();
    platform_reader_job_signals();
}

void deliver(const terminal_key& typed) {
    terminal_key key = typed;
    // A terminal that sends whole lines (an Emacs shell, a serial console) ends each with a
    // line feed, which raw mode reads as Ctrl+J (Ctrl+Enter): it is the player's Enter, as a
    // newline from a pipe is.
    if (key.code == enter_code && key.mods == key_mod_ctrl) key.mods = 0;
    if (!keys_from_pipe && is_suspend_key(key)) {
        suspend();
        return;
    }
    if (key.code == screen_reread_code && key.mods == screen_reread_mods) {
        // The whole screen, and the open box over it.
        std::lock_guard<std::mutex> box_lock(boxes.mutex);
        std::lock_guard<std::mutex> lock(lines_mutex);
        take_screen(true);
        if (box_handover_waits(boxes))
            screen_lines_box(boxes.box.text, boxes.box.caption, boxes.box.yes_no, style, &lines_pending);
        return;
    }
    bool leaving = false;
    {
        std::lock_guard<std::mutex> lock(boxes.mutex);
        if (box_handover_waits(boxes)) {
            if (!ends_program(key)) {
                boxes.box.answer = screen_box_answer(key, boxes.box.yes_no);
                if (boxes.box.answer != 0) boxes.changed.notify_all();
                return;
            }
            leaving = true;
        }
    }
    // Alt+Enter steps the window's full-screen modes; plain lines have none.
    if (key.code == enter_code && (key.mods & key_mod_alt)) return;
    {
        std::lock_guard<std::mutex> lock(lines_mutex);
        terminal_deliver_key(key, key_press, key_release);
        game_wants_key = false;
    }
    // The key has asked for the stop; the box it came through ends as on every way out.
    if (leaving) end_boxes();
}

// Piped bytes, one key each, while the game or a box waits for one.
void give_piped_keys(std::string* piped) {
    size_t used = 0;
    while (used < piped->size()) {
        bool wanted = box_waits();
        if (!wanted) {
            std::lock_guard<std::mutex> lock(lines_mutex);
            wanted = game_wants_key;
        }
        if (!wanted || program_stopping.load() != 0) break;
        terminal_key key;
        if (piped_key(static_cast<uint8_t>((*piped)[used++]), &key)) deliver(key);
    }
    piped->erase(0, used);
}

bool game_waits_for_key() {
    std::lock_guard<std::mutex> lock(lines_mutex);
    return game_wants_key;
}

[[noreturn]] void reader_run() {
    box_handover_on_loop_thread();
    uint8_t input[512];
    terminal_key_bytes keys = {};  // from a terminal
    std::string piped;
    bool input_gone = false;
    bool stop_asked = false;
    for (;;) {
        // Signals are only noted by their handlers; their work is done here.
        const int job = platform_reader_job_signals();
        if (job & reader_stop_asked)
            suspend();
        else if (job & reader_continued)
            take_terminal_again();
        if (platform_stop_signal_taken()) stop_program();
        if (keys_from_pipe) {
            while (!input_gone && piped.size() < piped_ahead_limit) {
                const int n = platform_reader_read(input, sizeof input);
                if (n < 0) input_gone = true;
                if (n <= 0) break;
                piped.append(reinterpret_cast<const char*>(input), static_cast<size_t>(n));
            }
            give_piped_keys(&piped);
            // The keys have run out where the game (or a box) waits for one: the orderly
            // stop, as on a hang-up. A replay goes on to its own end.
            if (input_gone && piped.empty() && !stop_asked && replay_mode != replay_playing &&
                (game_waits_for_key() || box_waits())) {
                stop_asked = true;
                stop_program();
            }
        } else if (!terminal_read_keys(&keys, platform_reader_read, input_gone, platform_default_clock_ms,
                                       deliver)) {
            // The terminal went away: end as Ctrl+Break would, and stop listening to it.
            input_gone = true;
            platform_reader_restore();
            stop_program();
        }
        write_lines();
        if (output_gone.load() && !stop_asked) {
            // Nobody reads the lines any more: as a hang-up.
            stop_asked = true;
            stop_program();
        }
        const bool listen = !input_gone && (!keys_from_pipe || piped.size() < piped_ahead_limit);
        // A key string still growing is taken as it stands when its wait is over.
        const int timeout = terminal_key_wait_ms(keys, platform_default_clock_ms());
        platform_wake_wait(window_wake, listen ? platform_reader_input_fd() : -1, timeout);
    }
}

bool reader_setup() {
    if (window_wake == nullptr) window_wake = platform_wake_create();
    style.utf8 = locale_is_utf8(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
    style.blink_enabled = true;
    keys_from_pipe = !platform_reader_input_is_terminal();
    // No key strings of the terminal's own: nothing switches its keypad, and xterm's
    // convention names the keys terminals send without it.
    terminal_keys_load(nullptr);
    if (!platform_reader_start(window_wake)) return false;
    platform.message_box = reader_message_box;
    platform.process_exit = reader_process_exit;
    platform_end_own_dialogs = end_boxes;
    platform_key_state_override = lock_keys_off;
    frame_pixels_wanted.store(0);
    key_wait_hook = at_key_wait;
    return true;
}

bool reader_can_run(const front_end_start&, front_end_refusal*) {
    return true;
}

[[noreturn]] void reader_front_end_run(const front_end_start& start) {
    if (!reader_setup())
        front_end_cannot_start("--screen-reader: standard input cannot be switched to raw mode.");
    runtime_start_threads(start.routine);
    reader_run();
}
}  // namespace

extern const front_end front_end_screen_reader = {
    "screen_reader",
    "--screen-reader",
    "standard input and output",
    "in plain lines (--screen-reader)",
    "with plain lines (spellbattle --screen-reader)",
    false,
    reader_can_run,
    reader_front_end_run,
};
