// --record with the real game routine: the steps a game's waits leave in the file. A
// key that ends "press any key for your turn" is a wait step; Ctrl+Break there ends the
// wait as well (the game thread is woken as by any key) but ends the game, so it must
// leave no wait step: a replay would go on past the wait and show a screen the
// recorded game never settled on. The file takes the place of an earlier one only at
// the game's first step, and a recording that cannot be written says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
    replay_record_to(path.c_str());
    std::string why;
    ASSERT_TRUE(replay_record_start(&why)) << why;
    drive::start();
    drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 1000; });  // an ORC
    drive::key('3');
    drive::wait_text("press any key for your turn");
    drive::wait_in_key_wait();
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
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

TEST(replay_record, an_earlier_recording_is_replaced_only_at_the_first_step) {
    const std::string path = recording_path();
    write_file(path, "earlier recording\n");
    replay_record_to(path.c_str());
    std::string why;
    ASSERT_TRUE(replay_record_start(&why)) << why;
    drive::start();  // the first menu, before any step
    EXPECT_EQ(file_text(path), "earlier recording\n");
    drive::menu_key('q', "spell selected: HEAL");  // the first step
    const std::string recorded = file_text(path);
    EXPECT_EQ(recorded.rfind("spellbattle-replay 1\n", 0), 0u) << recorded;
    EXPECT_NE(recorded.find("\nk "), std::string::npos) << recorded;
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    headless_key_press(key_code_break);
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(5000, &code));
    EXPECT_EQ(code, 0);
    const std::vector<std::string> steps = steps_of(path);
    std::remove(path.c_str());
    drive::remove_folder();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().substr(0, 2), "e ");
}

// A game ended before its first step (as a start that fails) leaves no recording: an
// earlier one stays as it was, and the temporary file goes.
TEST(replay_record, a_game_ended_before_its_first_step_leaves_an_earlier_recording) {
    const std::string path = recording_path();
    write_file(path, "earlier recording\n");
    replay_record_to(path.c_str());
    std::string why;
    ASSERT_TRUE(replay_record_start(&why)) << why;
    drive::start();
    headless_key_press(key_code_break);
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(5000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(file_text(path), "earlier recording\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
    std::remove(path.c_str());
    drive::remove_folder();
}

#ifndef _WIN32
// Every write fails on /dev/full: the game plays on, one line says the recording is
// incomplete, and the exit code says so.
TEST(replay_record, a_recording_that_cannot_be_written_says_so_once_and_in_the_exit_code) {
    testing::internal::CaptureStderr();
    replay_record_to("/dev/full");
    std::string why;
    ASSERT_TRUE(replay_record_start(&why)) << why;
    drive::start();
    drive::menu_key('q', "spell selected: HEAL");
    drive::menu_key('e', "spell selected: HURT");
    headless_key_press(key_code_break);
    int code = -1;
    ASSERT_TRUE(headless_wait_exit(5000, &code));
    const std::string said = testing::internal::GetCapturedStderr();
    drive::remove_folder();
    EXPECT_EQ(code, replay_incomplete_exit_code);
    EXPECT_NE(said.find("/dev/full: the recording is incomplete"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}
#endif
