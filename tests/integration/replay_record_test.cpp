// --record with the real game routine: the steps a game's waits leave in the file. A
// key that ends "press any key for your turn" is a wait step; Ctrl+Break there ends the
// wait as well (the game thread is woken as by any key) but ends the game, so it must
// leave no wait step: a replay would go on past the wait and show a screen the
// recorded game never settled on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/control/replay.h"
#include "runtime/platform/event_codes.h"
#include "tests/integration/game_driver.h"
#include "tests/support/headless.h"

namespace {
std::string recording_path() {
    return (std::filesystem::temp_directory_path() / ("sb_record_" + std::to_string(getpid()) + ".replay"))
        .string();
}

std::vector<std::string> steps_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> steps;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') steps.push_back(line);
    return steps;
}

// The game at "press any key for your turn", waiting in wait_key.
void to_the_wait_for_the_turn(const std::string& path) {
    ASSERT_TRUE(replay_record_open(path.c_str()));
    drive::start();
    drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 1000; });  // an ORC
    drive::key('3');
    drive::wait_text("press any key for your turn");
    drive::wait_in_key_wait();
}

int wait_steps(const std::vector<std::string>& steps) {
    int n = 0;
    for (const std::string& s : steps) n += s[0] == 'w';
    return n;
}
}  // namespace

TEST(replay_record, a_key_that_ends_a_wait_is_a_wait_step) {
    const std::string path = recording_path();
    to_the_wait_for_the_turn(path);
    headless_type_char(' ');
    drive::wait_text("3 - attack", 0);
    drive::settle();
    headless_key_press(key_code_break);
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(5000, &code));
    const std::vector<std::string> steps = steps_of(path);
    std::remove(path.c_str());
    drive::remove_folder();
    EXPECT_EQ(wait_steps(steps), 1);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().substr(0, 2), "e ");
    replay_script script;
    std::string why;
    std::ostringstream text;
    for (const std::string& s : steps) text << s << "\n";
    EXPECT_TRUE(replay_parse(text.str().data(), text.str().size(), &script, &why)) << why;
}

TEST(replay_record, ctrl_break_at_a_wait_leaves_no_wait_step) {
    const std::string path = recording_path();
    to_the_wait_for_the_turn(path);
    headless_key_press(key_code_break);
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(5000, &code));
    EXPECT_EQ(code, 0);
    const std::vector<std::string> steps = steps_of(path);
    std::remove(path.c_str());
    drive::remove_folder();
    EXPECT_EQ(wait_steps(steps), 0);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.back()[0], 'e');
    EXPECT_EQ(steps[steps.size() - 2].substr(0, 2), "k ")
        << "the attack's key is the last step before the end";
}
