// The whole program: start-up, then the front end chosen from the target's table (a
// window, a terminal, none), which starts the runtime threads and plays on this thread.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/replay_screens.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_files.h"
#include "runtime/startup/command_line.h"
#include "runtime/startup/front_end.h"
#include "runtime/startup/startup.h"

namespace {
// --help, --version and a wrong option end here, before anything starts.
void answer_command_line(const command_line_options& options) {
    if (options.action == show_help || options.action == show_version) {
        fputs(options.action == show_help ? usage_text : version_text, stdout);
        fflush(stdout);
        runtime_exit(exit_success);
    }
    if (options.action == bad_option) {
        start_up_fault((command_line_fault(options) + " (see spellbattle --help)").c_str());
        runtime_exit(exit_usage);
    }
}

// The option that asks for a front end, or null when none is asked for.
const char* asked_front_end_option(const command_line_options& options) {
    return options.headless        ? "--headless"
           : options.screen_reader ? "--screen-reader"
           : options.terminal      ? "--terminal"
                                   : nullptr;
}

const front_end* front_end_of_option(const char* option) {
    for (const front_end* const* f = front_ends; *f != nullptr; ++f)
        if ((*f)->option != nullptr && strcmp((*f)->option, option) == 0) return *f;
    return nullptr;
}

// A front end asked for and not in this build (the terminal on Windows) ends here, before
// anything starts.
void refuse_missing_front_end(const command_line_options& options) {
    const char* asked = asked_front_end_option(options);
    if (options.action != run_program || asked == nullptr || front_end_of_option(asked) != nullptr) return;
    start_up_fault(
        (std::string(asked) + ": this build has no such front end; it plays in its window.").c_str());
    runtime_exit(exit_usage);
}

// The front end a refusal names to play in its place, when it can run here; the line
// saying why (after `before`, the reasons of the front ends tried first) goes to stderr.
const front_end* stand_in(const front_end_start& start, const front_end_refusal& refusal,
                          const char* before) {
    const front_end* f = refusal.instead != nullptr ? front_end_of_option(refusal.instead) : nullptr;
    front_end_refusal its_own{nullptr, nullptr};
    if (f == nullptr || !f->can_run(start, &its_own)) return nullptr;
    fprintf(stderr, "spellbattle: %s%s%s; playing %s.\n", before != nullptr ? before : "",
            before != nullptr ? " and " : "", refusal.reason, f->place);
    fflush(stderr);
    return f;
}

// The front end asked for when it can run here; else the first of the table's that can,
// with a line naming why the ones before it could not; else the end with a line that
// says why none could and where the game can be run. Decided before the game thread
// starts, so that nothing of the game's runs when the process ends here.
const front_end* choose_front_end(const front_end_start& start) {
    front_end_refusal refusal{nullptr, nullptr};
    if (const char* asked = asked_front_end_option(*start.options)) {
        const front_end* f = front_end_of_option(asked);
        if (f->can_run(start, &refusal)) return f;
        if (const front_end* in_its_place = stand_in(start, refusal, nullptr)) return in_its_place;
        std::string why = std::string(asked) + " needs " +
                          (f->needs ? f->needs : "what it cannot have here") + "; start it from one.";
        front_end_cannot_start(why.c_str());
    }
    std::string reasons, advice;
    const char* first_reason = nullptr;
    for (const front_end* const* f = front_ends; *f != nullptr; ++f) {
        if (!(*f)->unasked) continue;
        refusal = {nullptr, nullptr};
        if ((*f)->can_run(start, &refusal)) {
            if (first_reason != nullptr) {
                fprintf(stderr, "spellbattle: %s; playing %s.\n", first_reason, (*f)->place);
                fflush(stderr);
            }
            return *f;
        }
        if (const front_end* in_its_place = stand_in(start, refusal, first_reason)) return in_its_place;
        if (first_reason == nullptr) first_reason = refusal.reason;
        if (!reasons.empty()) reasons += " and ";
        reasons += refusal.reason;
        if (refusal.detail != nullptr) reasons += std::string(" (") + refusal.detail + ")";
        if (!advice.empty()) advice += ", or ";
        advice += (*f)->advice;
    }
    reasons += "; run it " + advice + ".";
    front_end_cannot_start(reasons.c_str());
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
    start_up_fault((std::string(options.replay) + ": " + why).c_str());
    runtime_exit(exit_usage);
}

// The recording's file, made once the front end is chosen (and before the terminal is
// taken, so that a refusal is seen): a start that fails before it leaves no trace. A file
// that cannot be made ends here with one line.
void start_recording(const command_line_options& options) {
    std::string why;
    if (options.record == nullptr || replay_record_start(&why)) return;
    start_up_fault((std::string(options.record) + ": " + why + " (--record)").c_str());
    runtime_exit(exit_usage);
}
}  // namespace

[[noreturn]] void front_end_cannot_start(const char* why) {
    start_up_fault(why);
    runtime_exit(exit_cannot_start);
}

[[noreturn]] void runtime_main(int argc, char** argv, game_routine_entry routine) {
    const command_line_options options = parse_command_line(&argc, argv);
    answer_command_line(options);
    refuse_missing_front_end(options);
    prepare_replay(options);
    runtime_startup(argc, argv);
    // From here on SIGTERM and SIGHUP end the program through its orderly stop; the front
    // end's loop sleeps on this wake-up and asks for it. Without a display nothing else
    // takes Ctrl+C (SIGINT) or SIGQUIT: they stop it so too.
    platform_watch_stop_signals(window_wake, options.headless);
    const front_end_start start{argc, argv, &options, routine};
    const front_end* chosen = choose_front_end(start);
    start_recording(options);
    chosen->run(start);
}
