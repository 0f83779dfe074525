// The whole program: start-up, the runtime threads, then the window (or the terminal)
// on this thread.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/replay_screens.h"
#include "runtime/display/terminal/terminal_display.h"
#include "runtime/display/window.h"
#include "runtime/display/window_scale.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_terminal.h"
#include "runtime/startup/command_line.h"
#include "runtime/startup/startup.h"

namespace {
enum display_choice { display_window, display_terminal };

// --help, --version and a wrong option end here, before anything starts.
void answer_command_line(const command_line_options& options) {
    if (options.action == show_help || options.action == show_version) {
        fputs(options.action == show_help ? usage_text : version_text, stdout);
        fflush(stdout);
        runtime_exit(exit_success);
    }
    if (options.action == run_program && options.terminal && !terminal_front_end_built) {
        fputs(
            "spellbattle: --terminal: the terminal front end is Linux-only; this build plays in its "
            "window.\n",
            stderr);
        fflush(stderr);
        runtime_exit(exit_usage);
    }
    if (options.action == bad_option) {
        fprintf(stderr, "spellbattle: %s (see spellbattle --help)\n", command_line_fault(options).c_str());
        fflush(stderr);
        runtime_exit(exit_usage);
    }
}

// --scale N, else what the X server's Xft.dpi says.
void choose_window_scale(int requested, int xft_dpi) {
    window_scale = requested != 0 ? requested : window_scale_for_dpi(xft_dpi);
}

[[noreturn]] void cannot_start(const char* why) {
    fprintf(stderr, "spellbattle: %s\n", why);
    fflush(stderr);
    runtime_exit(1);
}

// The window when a display with GLX answers in time (its Xft.dpi read on the same
// connection), else the terminal, else the end with a line that says why. From the
// terminal's choice on, nothing opens an X connection (the key states read as off).
display_choice choose_display(bool terminal_asked, int argc, char** argv, int* xft_dpi) {
    if (terminal_asked) {
        if (!platform_terminal_present())
            cannot_start("--terminal needs a terminal on standard input and output; start it from one.");
        return display_terminal;
    }
    const platform_display_answer answer =
        platform_display_check(display_name_argument(argc, argv), display_answer_limit_ms, xft_dpi);
    if (answer == display_answer_usable) return display_window;
    const bool silent = answer == display_answer_silent;
    if (!platform_terminal_present())
        cannot_start(silent
                         ? "the X display did not answer (a dead SSH X forwarding?) and standard input and "
                           "output are not a terminal; run it in an X session, or in a terminal "
                           "(spellbattle --terminal)."
                         : "no X display could be opened (DISPLAY unset or unreachable) and standard input "
                           "and output are not a terminal; run it in an X session, or in a terminal "
                           "(spellbattle --terminal).");
    fprintf(stderr, silent ? "spellbattle: the X display did not answer; playing in this terminal.\n"
                           : "spellbattle: no X display could be opened; playing in this terminal.\n");
    return display_terminal;
}

// The replay file read, its screens' folder opened, the replay set to play. False with
// the reason in `why`.
bool load_replay(const command_line_options& options, std::string* why) {
    replay_script script;
    if (!replay_load(options.replay, &script, why)) return false;
    if (options.screens != nullptr && !replay_screens_open(options.screens, options.scale, why)) return false;
    const uint32_t speed = options.replay_speed >= 0 ? static_cast<uint32_t>(options.replay_speed)
                           : options.headless        ? 0
                                                     : 1;
    replay_play_script(std::move(script), speed);
    replay_shows_screens = !options.headless;
    return true;
}

// --record and --replay, before anything of the game starts: a file that is not a
// replay this program plays ends here with one line.
void prepare_replay(const command_line_options& options) {
    if (options.record != nullptr) replay_record_to(options.record);
    if (options.replay == nullptr) return;
    std::string why;
    if (load_replay(options, &why)) return;
    fprintf(stderr, "spellbattle: %s: %s\n", options.replay, why.c_str());
    fflush(stderr);
    runtime_exit(exit_usage);
}

// The recording's file, made once the display is chosen (and before the terminal is taken,
// so that a refusal is seen): a start that fails before it leaves no trace. A file that
// cannot be made ends here with one line.
void start_recording(const command_line_options& options) {
    std::string why;
    if (options.record == nullptr || replay_record_start(&why)) return;
    fprintf(stderr, "spellbattle: %s: %s (--record)\n", options.record, why.c_str());
    fflush(stderr);
    runtime_exit(exit_usage);
}

// --headless: the game's threads without a display; this thread sleeps until the end,
// or until SIGTERM, SIGHUP, SIGINT or SIGQUIT asks for the orderly stop.
[[noreturn]] void run_headless() {
    for (;;) {
        platform_wake_wait(window_wake, -1, -1);
        if (platform_stop_signal_taken()) request_program_stop();
    }
}

// Without a display no key is held and no lock is on; nothing opens an X connection.
int no_keys_held(platform_key_state_id) {
    return 0;
}
}  // namespace

[[noreturn]] void runtime_main(int argc, char** argv, game_routine_entry routine) {
    const command_line_options options = parse_command_line(&argc, argv);
    answer_command_line(options);
    prepare_replay(options);
    const bool terminal_asked = options.terminal;
    runtime_startup(argc, argv);
    // From here on SIGTERM and SIGHUP end the program through its orderly stop; the
    // window's (or the terminal's) loop sleeps on this wake-up and asks for it. Without a
    // display nothing else takes Ctrl+C (SIGINT) or SIGQUIT: they stop it so too.
    platform_watch_stop_signals(window_wake, options.headless);
    if (options.headless) {
        frame_pixels_wanted.store(0);  // nothing is shown
        platform_key_state_override = no_keys_held;
        platform_fine_waits();
        runtime_start_threads(routine);
        run_headless();
    }
    // Decided before the game thread starts, so that nothing of the game's runs when the
    // process ends here.
    int xft_dpi = 0;
    const display_choice display = choose_display(terminal_asked, argc, argv, &xft_dpi);
    start_recording(options);
    if (display == display_terminal) {
        if (!terminal_setup())
            cannot_start("this terminal cannot be used (no terminfo entry for TERM, or no raw mode).");
        runtime_start_threads(routine);
        terminal_run();
    }
    choose_window_scale(options.scale, xft_dpi);
    runtime_start_threads(routine);
    // The window opens at once: nothing in this program holds the screen back.
    window_setup(argc, argv);
}
