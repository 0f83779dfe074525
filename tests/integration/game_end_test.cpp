// The win record in HIWINS.DAT, the streak bonus, the continue check and the end of
// the game with "Press any key to continue".
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "game/game_variables.h"
#include "tests/integration/game_driver.h"
#include "tests/support/headless.h"

namespace {

using drive::row;
using bytes = std::vector<uint8_t>;

struct record_case {
    const char* label;
    drive::start_options::file_kind kind;
    bytes content;
    const char* shown;
};

void PrintTo(const record_case& c, std::ostream* os) {
    *os << c.label;
}

class record_at_start : public testing::TestWithParam<record_case> {};

TEST_P(record_at_start, the_menu_shows_the_stored_record_and_the_file_is_kept) {
    const record_case& rc = GetParam();
    drive::start({rc.kind, rc.content});
    EXPECT_EQ(row(2), std::string("HIGHEST WIN SCORE:") + rc.shown);
    // reading never writes: a missing file is created empty, others keep every byte
    EXPECT_TRUE(std::filesystem::is_regular_file(drive::folder() / "HIWINS.DAT"));
    EXPECT_EQ(drive::read_hiwins(), rc.content);
    EXPECT_TRUE(headless_dialogs().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    files, record_at_start,
    testing::Values(
        record_case{"missing", drive::start_options::no_file, {}, " 0"},
        record_case{"five", drive::start_options::file_bytes, {0, 0, 0, 0x00, 0x00, 0xA0, 0x40}, " 5"},
        record_case{"longer", drive::start_options::file_bytes,
                    {9, 8, 7, 0x00, 0x00, 0xA0, 0x40, 0xEE, 0xFF}, " 5"},
        record_case{"short", drive::start_options::file_bytes, {1, 2}, " 0"},
        record_case{"fraction", drive::start_options::file_bytes, {0, 0, 0, 0x00, 0x00, 0xC0, 0x3F}, " 1.5"}),
    [](const testing::TestParamInfo<record_case>& param) { return std::string(param.param.label); });
// clang-format on

// Ends the game from the menu: the skill is spent, then one more battle is fought
// (won against a weak ORC) and the continue check ends the game.
void finish_with_a_win(int skill) {
    drive::spend_skill(skill, skill);
    drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp <= 650; });
    drive::key('3');
    drive::end_wait("press any key for your turn");
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("---------------- GAME OVER --------------------");
}

void press_to_end_process() {
    drive::wait_text("Press any key to continue", 25);
    // keys typed before the message are dropped: give the game time to reach its loop
    headless_settle(300);
    int code = -1;
    drive::key(' ');  // once: the first key after the message ends the program
    ASSERT_TRUE(headless_wait_exit(10000, &code));
    EXPECT_EQ(code, 0);
}

TEST(record, three_wins_against_an_empty_file_write_the_new_record) {
    drive::start({drive::start_options::file_bytes, {}});
    drive::win_quick_battle();
    drive::wait_text("PLAYER WINS 1 TIMES!!");
    drive::win_quick_battle();
    drive::wait_text("PLAYER WINS 2 TIMES!!");
    drive::settle();
    finish_with_a_win(33);
    drive::wait_text("new HI WINS SCORE!! 3 ");
    drive::settle();
    // printed below the victory lines, without clearing the screen
    EXPECT_EQ(row(9), "demon defeated!!");
    EXPECT_EQ(row(10), "press any key to return to spell menu");
    EXPECT_EQ(row(11), "you are out of spell learning skill or life....");
    EXPECT_EQ(row(12), "---------------- GAME OVER --------------------");
    EXPECT_EQ(row(13), "new HI WINS SCORE!! 3");
    EXPECT_EQ(row(14), "");
    EXPECT_EQ(drive::read_hiwins(), (bytes{0, 0, 0, 0x00, 0x00, 0x40, 0x40}));
    EXPECT_EQ(game_vars::high_wins, 3.0f);
    press_to_end_process();
    EXPECT_TRUE(headless_dialogs().empty());
}

TEST(record, equal_wins_write_nothing) {
    const bytes one = {0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x80, 0x3F};
    drive::start({drive::start_options::file_bytes, one});
    auto file = drive::folder() / "HIWINS.DAT";
    auto old_time = std::filesystem::last_write_time(file) - std::chrono::hours(24);
    std::filesystem::last_write_time(file, old_time);
    finish_with_a_win(33);
    drive::wait_text("Press any key to continue", 25);
    EXPECT_EQ(drive::screen().find("new HI WINS"), std::string::npos);
    EXPECT_EQ(drive::read_hiwins(), one);
    EXPECT_EQ(std::filesystem::last_write_time(file), old_time);
    press_to_end_process();
}

TEST(record, a_lost_last_battle_ends_the_game_without_a_record) {
    drive::start();
    drive::spend_skill(33, 33);
    drive::lose_devil_battle();
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("Press any key to continue", 25);
    drive::settle();
    EXPECT_EQ(row(9), "you have lost!!");
    EXPECT_EQ(row(10), "press any key to return to spell menu");
    EXPECT_EQ(row(11), "you are out of spell learning skill or life....");
    EXPECT_EQ(row(12), "---------------- GAME OVER --------------------");
    EXPECT_EQ(row(13), "");
    EXPECT_TRUE(drive::read_hiwins().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(drive::folder() / "HIWINS.DAT"));
    press_to_end_process();
}

bool has_prefix(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

TEST(record, a_record_file_that_cannot_be_opened_gives_dialogs_and_the_game_goes_on) {
    drive::start({drive::start_options::directory, {}});
    EXPECT_EQ(row(2), "HIGHEST WIN SCORE: 0");
    std::vector<dialog_record> d = headless_dialogs();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(has_prefix(d[0].text, "Line: 3 (in main module)\n")) << d[0].text;
    EXPECT_TRUE(has_prefix(d[0].caption, "Unhandled Error #")) << d[0].caption;
    EXPECT_NE(d[0].caption, "Unhandled Error #52");
    EXPECT_EQ(d[1].text, "Line: 4 (in main module)\nBad file name or number\nContinue?");
    EXPECT_EQ(d[1].caption, "Unhandled Error #52");
    EXPECT_EQ(d[1].style, 0x1004u);

    finish_with_a_win(33);
    drive::wait_text("Press any key to continue", 25);
    drive::settle();
    // one win beats the record of 0 that could not be read: the line is printed, the
    // write and both reads fail on the unopened file number
    EXPECT_NE(drive::screen().find("new HI WINS SCORE!! 1 "), std::string::npos);
    d = headless_dialogs();
    ASSERT_EQ(d.size(), 6u);
    EXPECT_TRUE(has_prefix(d[2].text, "Line: 13 (in main module)\n")) << d[2].text;
    EXPECT_EQ(d[2].caption, d[0].caption);
    EXPECT_EQ(d[3].text, "Line: 14 (in main module)\nBad file name or number\nContinue?");
    EXPECT_EQ(d[4].text, "Line: 15 (in main module)\nBad file name or number\nContinue?");
    EXPECT_EQ(d[5].text, "Line: 16 (in main module)\nBad file name or number\nContinue?");
    EXPECT_TRUE(std::filesystem::is_directory(drive::folder() / "HIWINS.DAT"));
    press_to_end_process();
}

TEST(streak, the_twentieth_win_in_a_row_adds_150_life) {
    drive::start();
    for (int win = 1; win <= 20; ++win) {
        drive::win_quick_battle();
        drive::wait_text("PLAYER WINS " + std::to_string(win) + " TIMES!!");
        drive::settle();
        int life = 1700 - win + (win == 20 ? 150 : 0);
        ASSERT_EQ(row(4), "life left: " + std::to_string(life)) << "after win " << win;
        EXPECT_EQ(game_vars::win_streak, win == 20 ? 0.0f : static_cast<float>(win));
    }
}

TEST(continue_check, a_life_below_zero_does_not_end_the_game) {
    drive::start();
    // Reaching a life of 1 takes over a thousand battles: set it while the menu polls.
    game_vars::life = 1;
    drive::menu_key('q', "spell selected: HEAL-");
    EXPECT_EQ(row(4), "life left: 1");
    // the battle costs the last point; each attack below 400 life costs one more
    battle_start b = drive::start_battle(
        [](const battle_start& s) { return s.kind == 5 && s.demon_hp > 650 && s.demon_hp <= 1300; });
    EXPECT_EQ(game_vars::life, 0.0f);
    drive::key('3');
    drive::end_wait("press any key for your turn");
    EXPECT_EQ(game_vars::life, -1.0f);
    drive::key('3');
    drive::end_wait("press any key for your turn");
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("press x when done");
    drive::settle();
    EXPECT_EQ(row(1), "PLAYER WINS 1 TIMES!!");
    EXPECT_EQ(row(4), "life left:-2");
    EXPECT_EQ(row(5), "life level too low. you are no longer");
    EXPECT_EQ(row(6), "protected by magic!");
    EXPECT_EQ(drive::screen().find("GAME OVER"), std::string::npos);
    (void)b;
}

}  // namespace
