// The program's options: its own are taken out, freeglut's pass through, anything else
// is a usage error.
#include "runtime/startup/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/display/display_state.h"

namespace {
// What one parse left behind. The pointers inside `options` lead into strings that are gone once
// parse() returns, so tests read the text through the copies and take only plain values such as
// action, scale and misplaced from `options`.
struct parsed {
    command_line_options options;
    std::vector<std::string> rest;  // argv after parsing, program name excluded
    bool has_wrong;                 // options.wrong was set
    std::string wrong;              // a copy: options.wrong points into the arguments
    // Copies of the file options for the same reason ("" with has_ set false when absent).
    bool has_record, has_replay, has_screens;
    std::string record, replay, screens;
};

// A file option compared with its copy: absent when `expected` is null.
void expect_file_option(bool has, const std::string& value, const char* expected, const std::string& shown) {
    EXPECT_EQ(has, expected != nullptr) << shown;
    // The text is compared only when both sides are present, since comparing a std::string with a
    // null pointer is undefined. A mismatch in presence has already been reported by the line
    // above.
    if (has && expected != nullptr) {
        EXPECT_EQ(value, expected) << shown;
    }
}

// Builds an argument vector like the one main() receives and runs the parser on it. The strings
// are taken by value because the parser needs writable characters, and they live until the
// function returns.
parsed parse(std::vector<std::string> args) {
    // Has to come before the pointers are collected, because inserting moves the strings and would
    // leave earlier pointers dangling.
    args.insert(args.begin(), "spellbattle");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Counted from `args` and not from `argv`, whose closing null is not an argument.
    int argc = static_cast<int>(args.size());
    // The parser runs inside this initialiser and changes both argc and argv, so everything below
    // sees the shortened list. With --scale 2 -display :5, argc goes from 5 to 3.
    parsed p{parse_command_line(&argc, argv.data()), {}, false, {}, false, false, false, {}, {}, {}};
    // Starts at 1 to leave out the program name. What remains here are the words the parser did
    // not take.
    for (int i = 1; i < argc; ++i) p.rest.emplace_back(argv[i]);
    p.has_wrong = p.options.wrong != nullptr;
    if (p.has_wrong) p.wrong = p.options.wrong;
    p.has_record = p.options.record != nullptr;
    if (p.has_record) p.record = p.options.record;
    p.has_replay = p.options.replay != nullptr;
    if (p.has_replay) p.replay = p.options.replay;
    p.has_screens = p.options.screens != nullptr;
    if (p.has_screens) p.screens = p.options.screens;
    // When arguments are removed, the closing null has to move down to the new argc. After a bad
    // option the list is not used, so nothing is asked of it.
    if (p.options.action != bad_option) {
        EXPECT_EQ(argv[argc], nullptr);
    }
    return p;
}
}  // namespace

TEST(command_line, cases) {
    struct row {
        std::vector<std::string> args;
        command_line_action action;
        bool terminal;
        // 0 means that no scale was given. The accepted values are 1 to 4, and the rows try 0 and
        // 5 on either side.
        int scale;
        std::vector<std::string> rest;
        const char* wrong;
    };
    // A value may follow as the next word or after an equals sign. `wrong` is the word as it was
    // typed, so a bad value gives "--scale" in the first form and the whole "--scale=22" in the
    // second. Of --version and --help the first one wins, but a bad option after either of them
    // still makes the whole line an error.
    const row rows[] = {
        {{}, run_program, false, 0, {}, nullptr},
        {{"--help"}, show_help, false, 0, {}, nullptr},
        {{"--version"}, show_version, false, 0, {}, nullptr},
        {{"--version", "--help"}, show_version, false, 0, {}, nullptr},  // the first one asked
        {{"--terminal"}, run_program, true, 0, {}, nullptr},
        {{"--scale", "2"}, run_program, false, 2, {}, nullptr},
        {{"--scale=4"}, run_program, false, 4, {}, nullptr},
        {{"--scale", "1", "--terminal"}, run_program, true, 1, {}, nullptr},
#ifndef _WIN32
        {{"-display", ":5", "-geometry", "+0+0", "-iconic", "-sync"},
         run_program,
         false,
         0,
         {"-display", ":5", "-geometry", "+0+0", "-iconic", "-sync"},
         nullptr},
#else
        // Windows places its window itself: -geometry is refused, not taken and ignored.
        {{"-geometry", "640x400+300+200"}, bad_option, false, 0, {}, "-geometry"},
        {{"-display", ":5", "-geometry", "+0+0"}, bad_option, false, 0, {}, "-geometry"},
#endif
        {{"--scale", "2", "-display", ":5"}, run_program, false, 2, {"-display", ":5"}, nullptr},
        {{"word", "--terminal"}, run_program, true, 0, {"word"}, nullptr},
        {{"--bogus"}, bad_option, false, 0, {}, "--bogus"},
        {{"-x"}, bad_option, false, 0, {}, "-x"},
        {{"--scale"}, bad_option, false, 0, {}, "--scale"},
        {{"--scale", "0"}, bad_option, false, 0, {}, "--scale"},
        {{"--scale", "5"}, bad_option, false, 0, {}, "--scale"},
        {{"--scale=22"}, bad_option, false, 0, {}, "--scale=22"},
        {{"--scale", "two"}, bad_option, false, 0, {}, "--scale"},
        {{"--help", "--bogus"}, bad_option, false, 0, {}, "--bogus"},  // a wrong option is never let by
        // freeglut's options that need a value and have none (freeglut would end the
        // process after the game has started).
        {{"-display"}, bad_option, false, 0, {}, "-display"},
        {{"-geometry"}, bad_option, false, 0, {}, "-geometry"},
        {{"--terminal", "-display"}, bad_option, true, 0, {}, "-display"},
        {{"-display", ":5", "-geometry"}, bad_option, false, 0, {}, "-geometry"},
#ifndef _WIN32
        {{"-geometry", "+0+0", "-display"}, bad_option, false, 0, {}, "-display"},
#endif
        // Of several -display the last one alone is passed on, in its place.
        {{"-display", ":5", "-display", ":6"}, run_program, false, 0, {"-display", ":6"}, nullptr},
        {{"-display", ":5", "-iconic", "-display", ":6", "-sync"},
         run_program,
         false,
         0,
         {"-iconic", "-display", ":6", "-sync"},
         nullptr},
#ifndef _WIN32
        {{"-display", ":5", "-geometry", "+1+1", "-display", ":6", "-display", ":7", "word"},
         run_program,
         false,
         0,
         {"-geometry", "+1+1", "-display", ":7", "word"},
         nullptr},
#endif
    };
    for (const row& r : rows) {
        std::string shown;
        for (const std::string& a : r.args) shown += a + " ";
        const parsed p = parse(r.args);
        EXPECT_EQ(p.options.action, r.action) << shown;
        // Checked for refused lines too: in the row --terminal -display, the valid first option
        // has been recorded before the second one fails.
        EXPECT_EQ(p.options.terminal, r.terminal) << shown;
        // Scale and remaining words count only when the line is accepted, so the 0 and the empty
        // list in the refused rows are never compared.
        if (r.action != bad_option) {
            EXPECT_EQ(p.options.scale, r.scale) << shown;
            EXPECT_EQ(p.rest, r.rest) << shown;
        } else {
            // Stops here when no argument was named, since comparing the empty copy would only
            // hide the real cause.
            ASSERT_TRUE(p.has_wrong) << shown;
            EXPECT_EQ(p.wrong, r.wrong) << shown;
        }
    }
}

TEST(command_line, screen_reader_is_asked_for_alone_or_with_a_replay) {
    // The option is a plain switch: it takes no value, so "--screen-reader=1" is refused, and a
    // word after it stays in the list. It does not turn on the terminal, nor does --terminal turn
    // it on.
    const struct {
        std::vector<std::string> args;
        command_line_action action;
        bool screen_reader, terminal;
        std::vector<std::string> rest;
    } rows[] = {
        {{}, run_program, false, false, {}},
        {{"--screen-reader"}, run_program, true, false, {}},
        {{"--screen-reader", "word"}, run_program, true, false, {"word"}},
        {{"--terminal"}, run_program, false, true, {}},
        {{"--replay", "g", "--screen-reader"}, run_program, true, false, {}},
        {{"--screen-reader=1"}, bad_option, false, false, {}},
    };
    for (const auto& r : rows) {
        std::string shown;
        for (const std::string& a : r.args) shown += a + " ";
        const parsed p = parse(r.args);
        EXPECT_EQ(p.options.action, r.action) << shown;
        // A refused line has no settings worth comparing, so the flags and words in that row are
        // only fillers.
        if (r.action == bad_option) continue;
        EXPECT_EQ(p.options.screen_reader, r.screen_reader) << shown;
        EXPECT_EQ(p.options.terminal, r.terminal) << shown;
        EXPECT_EQ(p.rest, r.rest) << shown;
    }
}

// The window, the dialogs and the key states all take the display from what is left.
TEST(command_line, the_last_display_holds) {
    const struct {
        std::vector<std::string> args;
        const char* display;
    } rows[] = {
        {{}, nullptr},
        {{"-display", ":5"}, ":5"},
        {{"-display", ":5", "-display", ":6"}, ":6"},
        {{"-display", ":5", "--terminal", "-display", "host:6.0", "-iconic"}, "host:6.0"},
    };
    for (const auto& r : rows) {
        // The argument list is built here and not through parse(), because display_name_argument
        // needs the shortened argv itself and the strings behind it must still be alive when its
        // result is compared.
        std::vector<std::string> args = r.args;
        args.insert(args.begin(), "spellbattle");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        // The parse happens inside this assertion and shortens argc and argv, so it has to come
        // before the lookup. For -display :5 -display :6 the lookup then sees a single -display,
        // with :6.
        ASSERT_EQ(parse_command_line(&argc, argv.data()).action, run_program);
        const char* name = display_name_argument(argc, argv.data());
        // Without -display the lookup gives a null pointer and not an empty name, so the two
        // outcomes are tested apart.
        if (r.display == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr) << r.display;
            EXPECT_STREQ(name, r.display);
        }
    }
}

// The search is for text anywhere in the usage message, so names that are not options, such as a
// file or an environment variable, are covered the same way.
TEST(command_line, usage_names_every_option) {
    const std::string usage = usage_text;
    for (const char* option : {"--screen-reader", "--scale", "--help", "--version", "--record", "--replay",
                               "--replay-speed", "--screens", "--headless", "HIWINS.DAT"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // What only X11 and the terminal have, named on Linux alone.
    for (const char* option : {"--terminal", "-display", "-geometry", "Xft.dpi", "XDG_DATA_HOME"}) {
#ifdef _WIN32
        // On Windows the names must be missing altogether; even a longer word that contains one of
        // them would fail the test.
        EXPECT_EQ(usage.find(option), std::string::npos) << option;
#else
        EXPECT_NE(usage.find(option), std::string::npos) << option;
#endif
    }
}

TEST(command_line, replay_options) {
    struct row {
        std::vector<std::string> args;
        command_line_action action;
        const char* record;
        const char* replay;
        // -1 means that no speed was given. It cannot be 0, because 0 is a speed the user may ask
        // for.
        int speed;
        const char* screens;
        bool headless;
        const char* wrong;  // the argument at fault, for bad_option
        // True when the option itself is well formed but does not fit the rest of the line: a
        // replay setting without --replay, or --record together with --replay. False when the
        // option or its value is at fault.
        bool misplaced;
    };
    // The speed may be 0 to 1000, so -1 and 1001 are refused as bad values. An empty file name
    // after the equals sign is refused as well. When --record and --replay meet, --record is the
    // one named. In the last row --replay takes "--headless" as its file name, so headless stays
    // false.
    const row rows[] = {
        {{"--record", "game.txt"}, run_program, "game.txt", nullptr, -1, nullptr, false, nullptr, false},
        {{"--record=g"}, run_program, "g", nullptr, -1, nullptr, false, nullptr, false},
        {{"--replay", "g", "--replay-speed", "0", "--screens", "d", "--headless"},
         run_program,
         nullptr,
         "g",
         0,
         "d",
         true,
         nullptr,
         false},
        {{"--replay=g", "--replay-speed=12", "--screens=d"},
         run_program,
         nullptr,
         "g",
         12,
         "d",
         false,
         nullptr,
         false},
        {{"--record"}, bad_option, nullptr, nullptr, -1, nullptr, false, "--record", false},
        {{"--replay"}, bad_option, nullptr, nullptr, -1, nullptr, false, "--replay", false},
        {{"--replay=", "--headless"}, bad_option, nullptr, nullptr, -1, nullptr, false, "--replay=", false},
        {{"--replay", "g", "--replay-speed", "fast"},
         bad_option,
         nullptr,
         "g",
         -1,
         nullptr,
         false,
         "--replay-speed",
         false},
        {{"--replay", "g", "--replay-speed", "-1"},
         bad_option,
         nullptr,
         "g",
         -1,
         nullptr,
         false,
         "--replay-speed",
         false},
        // the fastest speed there is
        {{"--replay", "g", "--replay-speed", "1000"},
         run_program,
         nullptr,
         "g",
         1000,
         nullptr,
         false,
         nullptr,
         false},
        {{"--replay", "g", "--replay-speed", "1001"},
         bad_option,
         nullptr,
         "g",
         -1,
         nullptr,
         false,
         "--replay-speed",
         false},
        {{"--screens", "d"}, bad_option, nullptr, nullptr, -1, "d", false, "--screens", true},
        {{"--headless"}, bad_option, nullptr, nullptr, -1, nullptr, true, "--headless", true},
        {{"--replay-speed", "2"}, bad_option, nullptr, nullptr, 2, nullptr, false, "--replay-speed", true},
        {{"--replay-speed", "0"}, bad_option, nullptr, nullptr, 0, nullptr, false, "--replay-speed", true},
        {{"--record", "a", "--replay", "b"}, bad_option, "a", "b", -1, nullptr, false, "--record", true},
        // an option's value is the next word, whatever it is
        {{"--replay", "--headless"}, run_program, nullptr, "--headless", -1, nullptr, false, nullptr, false},
    };
    for (const row& r : rows) {
        std::string shown;
        for (const std::string& a : r.args) shown += a + " ";
        const parsed p = parse(r.args);
        EXPECT_EQ(p.options.action, r.action) << shown;
        // File names, speed and the headless flag are compared for accepted lines only. For
        // refused ones the test looks at the argument named and at the kind of fault, and the
        // other columns have no effect.
        if (r.action == run_program) {
            expect_file_option(p.has_record, p.record, r.record, shown);
            expect_file_option(p.has_replay, p.replay, r.replay, shown);
            EXPECT_EQ(p.options.replay_speed, r.speed) << shown;
            expect_file_option(p.has_screens, p.screens, r.screens, shown);
            EXPECT_EQ(p.options.headless, r.headless) << shown;
            // Each of these options is taken out together with its value, so nothing may be left
            // for freeglut.
            EXPECT_TRUE(p.rest.empty()) << shown;
        } else {
            // Needs a non-null `wrong` in every refused row, since a std::string cannot be
            // compared with a null pointer.
            EXPECT_EQ(p.wrong, r.wrong) << shown;
            EXPECT_EQ(p.options.misplaced, r.misplaced) << shown;
        }
    }
}

// The line a wrong command line ends with names what is wrong with it.
TEST(command_line, a_wrong_command_line_says_what_is_wrong) {
    // The three kinds of message are covered: a bad or incomplete option, a replay setting without
    // --replay, and --record with --replay. The last two rows give that pair in both orders and
    // expect the same sentence.
    const struct {
        std::vector<std::string> args;
        const char* said;
    } rows[] = {
        {{"--bogus"}, "unknown or incomplete option '--bogus'"},
        {{"--scale", "9"}, "unknown or incomplete option '--scale'"},
        {{"--screens", "d"}, "'--screens' goes with --replay FILE"},
        {{"--headless"}, "'--headless' goes with --replay FILE"},
        {{"--record", "x", "--replay", "x"}, "'--record' and '--replay' cannot be given together"},
        {{"--replay", "x", "--headless", "--record", "y"},
         "'--record' and '--replay' cannot be given together"},
    };
    for (const auto& r : rows) {
        // These strings have to outlive the call to command_line_fault, because options.wrong
        // points into them. That rules out parse(), whose strings end with it.
        std::vector<std::string> args = r.args;
        args.insert(args.begin(), "spellbattle");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        const command_line_options options = parse_command_line(&argc, argv.data());
        // args[0] is the program name, so args[1] is the first word of the row. No row is empty,
        // so it exists.
        ASSERT_EQ(options.action, bad_option) << args[1];
        const std::string said = command_line_fault(options);
        // Only part of the message is fixed, so other text may stand before or after it. The next
        // check keeps the whole message on a single line.
        EXPECT_NE(said.find(r.said), std::string::npos) << args[1] << ": " << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
}
