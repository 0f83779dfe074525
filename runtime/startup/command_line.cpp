/*
 * Sorts the process arguments into three kinds: the program's own options, which are stored in a
 * command_line_options; window options and plain words, which stay in argv; and anything else
 * starting with a dash, which ends the parse as bad_option. The kept arguments are packed towards
 * the front of argv in the same pass that reads them, so no second array is needed. After the loop
 * the replay options are checked against each other, because they may come in any order.
 * command_line_fault then turns a bad_option result into a message. The text pointers in the
 * result point into the argv strings or at literals and are not copies, so those strings must
 * outlive it.
 */
#include "runtime/startup/command_line.h"

#include <cstdlib>
#include <cstring>

#ifndef SB_VERSION
// Used when the build defines no version. A definition has to be a string literal, because
// version_text joins it to its neighbours by literal concatenation.
#define SB_VERSION "0"
#endif

const char version_text[] = "spellbattle " SB_VERSION "\n";

#ifdef _WIN32
// Windows has no terminal front end, X display, X geometry, Xft.dpi or XDG folders.
const char usage_text[] =
    "Usage: spellbattle [--screen-reader] [--scale N] [--record FILE]\n"
    "       spellbattle --replay FILE [--replay-speed N] [--screens DIR]\n"
    "                   [--headless | --screen-reader]\n"
    "       spellbattle --help | --version\n"
    "A turn-based spell battle on an 80x25 colour text screen.\n"
    "\n"
    "  --screen-reader\n"
    "                 write each new screen as plain lines, colours in words, for screen\n"
    "                 readers, braille displays and pipes (keys from the console, or one\n"
    "                 byte each from a pipe); Ctrl+R writes the whole screen again\n"
    "  --scale N      show the window N times as large (1 to 4); without it, 2 when the\n"
    "                 display's scale is 200% or more, else 1\n"
    "  --record FILE  write the game's keys, clock readings and record of wins to FILE\n"
    "  --replay FILE  play a recorded game back (typed keys are not taken; Esc ends it)\n"
    "  --replay-speed N\n"
    "                 N times as fast as recorded (0: as fast as screens can be shown)\n"
    "  --screens DIR  every screen of the replay as DIR/NNNN.png and in DIR/screens.txt\n"
    "  --headless     a replay without a window (speed 0 unless given)\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "The best number of wins is kept in HIWINS.DAT: installed, in\n"
    "%LOCALAPPDATA%\\spellbattle\\; otherwise next to the program.\n"
    "\n"
    "Exit codes: 0 at the end of a game, 1 when it cannot start, 2 for a wrong option\n"
    "or a replay file that is damaged, of another version or not a replay, 3 when the\n"
    "game's recording (--record) could not be written whole.\n";
#else
const char usage_text[] =
    "Usage: spellbattle [--terminal | --screen-reader] [--scale N] [-display NAME]\n"
    "                   [-geometry WxH+X+Y] [--record FILE]\n"
    "       spellbattle --replay FILE [--replay-speed N] [--screens DIR]\n"
    "                   [--headless | --screen-reader]\n"
    "       spellbattle --help | --version\n"
    "A turn-based spell battle on an 80x25 colour text screen.\n"
    "\n"
    "  --terminal     play in this terminal (at least 80x25) instead of a window\n"
    "  --screen-reader\n"
    "                 write each new screen as plain lines, colours in words, for screen\n"
    "                 readers, braille displays and pipes (keys from the terminal, or one\n"
    "                 byte each from a pipe); Ctrl+R writes the whole screen again\n"
    "  --scale N      show the window N times as large (1 to 4); without it, 2 when the\n"
    "                 X server's Xft.dpi is 192 or more, else 1\n"
    "  -display NAME  the X display to use (default $DISPLAY; the last one holds)\n"
    "  -geometry G    where to put the window (X geometry)\n"
    "  --record FILE  write the game's keys, clock readings and record of wins to FILE\n"
    "  --replay FILE  play a recorded game back (typed keys are not taken; Esc ends it)\n"
    "  --replay-speed N\n"
    "                 N times as fast as recorded (0: as fast as screens can be shown)\n"
    "  --screens DIR  every screen of the replay as DIR/NNNN.png and in DIR/screens.txt\n"
    "  --headless     a replay without window or terminal (speed 0 unless given)\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Without a usable X display (none, or one that does not answer in 3 seconds), and\n"
    "with a terminal on standard input and output, the game plays in the terminal;\n"
    "in plain lines when that terminal cannot place the cursor (TERM=dumb).\n"
    "The best number of wins is kept in HIWINS.DAT: installed, in\n"
    "$XDG_DATA_HOME/spellbattle/ (default ~/.local/share/spellbattle/); run from its\n"
    "build folder, next to the program.\n"
    "\n"
    "Exit codes: 0 at the end of a game, 1 when it cannot start, 2 for a wrong option\n"
    "or a replay file that is damaged, of another version or not a replay, 3 when the\n"
    "game's recording (--record) could not be written whole.\n";
#endif

namespace {
// The X11 window's own options, with whether each takes a value.
struct passed_option {
    const char* name;
    bool takes_value;
};
// Names are matched whole, so "-display=NAME" is not found here and ends as a wrong option. An
// entry with takes_value set makes the parser keep the following argument too, whatever it looks
// like.
constexpr passed_option window_system_options[] = {
    {"-display", true},
#ifndef _WIN32
    // Windows places its window itself: there -geometry is refused, not taken and ignored.
    {"-geometry", true},
#endif
    {"-direct", false},
    {"-indirect", false},
    {"-iconic", false},
    {"-gldebug", false},
    {"-sync", false},
};

const passed_option* window_system_option(const char* arg) {
    for (const passed_option& o : window_system_options)
        if (strcmp(arg, o.name) == 0) return &o;
    return nullptr;
}

// A value given as "--name VALUE" or "--name=VALUE"; null when missing.
const char* option_value(const char* arg, size_t name_length, int* i, int argc, char** argv) {
    // An empty value as in "--record=" counts as missing, and the next argument is not used in its
    // place.
    if (arg[name_length] == '=') return arg[name_length + 1] != 0 ? arg + name_length + 1 : nullptr;
    // Moves the caller's index on, so its loop does not read the value again as an option. The
    // next argument is taken even when it starts with a dash.
    return *i + 1 < argc ? argv[++*i] : nullptr;
}

// The character after the name must end it or be '='. Thus "--replay-speed" does not match
// "--replay", and the order of the tests in the parser does not matter.
bool is_option(const char* arg, const char* name) {
    const size_t n = strlen(name);
    return strncmp(arg, name, n) == 0 && (arg[n] == 0 || arg[n] == '=');
}

// 0..1000 (times as fast); -1 when not a number in range.
int speed_value(const char* text) {
    // Four characters at most keep the sum at 9999 or below, so it cannot overflow; "0005" gives
    // 5, while "00005" is refused.
    if (text == nullptr || text[0] == 0 || strlen(text) > 4) return -1;
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
    }
    return value <= 1000 ? value : -1;
}

// "1".."4" only.
int scale_value(const char* text) {
    // text[1] is read only once text[0] is known to be a digit, so an empty string is not read
    // past its end. The 0 for a bad value is also what an absent --scale leaves, so the parser
    // must test it right after the call.
    if (text == nullptr || text[0] < '1' || text[0] > '4' || text[1] != 0) return 0;
    return text[0] - '0';
}
}  // namespace

command_line_options parse_command_line(int* argc, char** argv) {
    command_line_options options{run_program, false,   0,     nullptr, nullptr, nullptr,
                                 -1,          nullptr, false, false,   false};
    // Next free place in argv; argv[0] stays. It never passes the reading index, so writing there
    // cannot overwrite an argument still to be read.
    int kept = 1;
    int display_at = 0;  // where the kept -display is, 0 for none
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            // The first of --help and --version wins, but parsing goes on, and a wrong option
            // further along still replaces the action with bad_option.
            if (options.action == run_program) options.action = show_help;
        } else if (strcmp(arg, "--version") == 0) {
            if (options.action == run_program) options.action = show_version;
        } else if (strcmp(arg, "--terminal") == 0) {
            options.terminal = true;
        } else if (strcmp(arg, "--screen-reader") == 0) {
            options.screen_reader = true;
        } else if (strcmp(arg, "--scale") == 0 || strncmp(arg, "--scale=", 8) == 0) {
            // For a bare "--scale", arg[7] is the terminating zero. "--scale=" hands on an empty
            // text, which scale_value refuses.
            const char* value = arg[7] == '=' ? arg + 8 : (i + 1 < *argc ? argv[++i] : nullptr);
            options.scale = scale_value(value);
            if (options.scale == 0) {
                options.action = bad_option;
                options.wrong = arg;
                break;
            }
        } else if (is_option(arg, "--record") || is_option(arg, "--replay") || is_option(arg, "--screens")) {
            // The letter at index 2 picks out --screens; at index 4, 'c' tells --record from
            // --replay. When an option is repeated, the last value stands.
            const size_t n = arg[2] == 's' ? 9 : 8;  // --screens / --record, --replay
            const char* value = option_value(arg, n, &i, *argc, argv);
            if (value == nullptr) {
                options.action = bad_option;
                options.wrong = arg;
                break;
            }
            (arg[2] == 's' ? options.screens : arg[4] == 'c' ? options.record : options.replay) = value;
        } else if (is_option(arg, "--replay-speed")) {
            // A missing value arrives as null and becomes -1, so it takes the same path as a
            // number out of range.
            options.replay_speed = speed_value(option_value(arg, 14, &i, *argc, argv));
            if (options.replay_speed < 0) {
                options.action = bad_option;
                options.wrong = arg;
                break;
            }
        } else if (strcmp(arg, "--headless") == 0) {
            options.headless = true;
        } else if (const passed_option* o = window_system_option(arg)) {
            // The X11 window ends the process itself for an option without its value, after the
            // game has started: caught here instead.
            if (o->takes_value && i + 1 >= *argc) {
                options.action = bad_option;
                options.wrong = arg;
                break;
            }
            // Only the last -display reaches the window, so the window, the dialogs and the
            // key states all use the same one.
            if (strcmp(arg, "-display") == 0 && display_at != 0) {
                // Closes the gap left by the earlier pair. With "prog -display :1 foo" kept,
                // display_at is 1 and kept is 4: foo moves to index 1, kept becomes 2, and the new
                // pair goes to 2 and 3.
                for (int k = display_at; k + 2 < kept; ++k) argv[k] = argv[k + 2];
                kept -= 2;
            }
            if (strcmp(arg, "-display") == 0) display_at = kept;
            argv[kept++] = argv[i];
            if (o->takes_value) argv[kept++] = argv[++i];
        } else if (arg[0] == '-' && arg[1] != 0) {
            // A lone "-" is not an option and is kept as a plain word.
            options.action = bad_option;
            options.wrong = arg;
            break;
        } else {
            argv[kept++] = argv[i];  // a plain word stays in the command-line text
        }
    }
    // Leaves argc unchanged although argv may already be partly shifted, so the arguments are not
    // usable as a remainder after bad_option.
    if (options.action == bad_option) return options;
    // The replay's options go with --replay, and a replay is not recorded again.
    const char* misplaced = options.record && options.replay ? "--record"
                            : options.replay                 ? nullptr
                            : options.screens                ? "--screens"
                            : options.headless               ? "--headless"
                            : options.replay_speed >= 0      ? "--replay-speed"
                                                             : nullptr;
    // Help and version requests skip this check, so "--help --headless" still shows the help. The
    // option named follows the fixed order above, not the order typed; a speed of 0 counts as
    // given.
    if (misplaced != nullptr && options.action == run_program) {
        options.action = bad_option;
        options.wrong = misplaced;
        options.misplaced = true;
        return options;
    }
    // Restores the null that ends argv. kept is at most the old argc, so the write stays inside
    // the array: "prog --scale 2 foo" leaves prog, foo, null and an argc of 2.
    argv[kept] = nullptr;
    *argc = kept;
    return options;
}

std::string command_line_fault(const command_line_options& options) {
    // A std::string must not be built from a null pointer, hence the empty text.
    const std::string wrong = options.wrong != nullptr ? options.wrong : "";
    // Tested before the general misplaced case, whose message would ask for the --replay that is
    // already there.
    if (options.misplaced && options.record != nullptr && options.replay != nullptr)
        return "'--record' and '--replay' cannot be given together (a replay is not recorded again)";
    if (options.misplaced) return "'" + wrong + "' goes with --replay FILE";
    return "unknown or incomplete option '" + wrong + "'";
}
