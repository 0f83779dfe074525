// Battles: the set-up of each demon, the demons' turns, the plain attack and the
// spell slots, checked against the reference model's draws for the injected clock.
#include <gtest/gtest.h>

#include <vector>

#include "game/game_variables.h"
#include "tests/integration/game_driver.h"
#include "tests/integration/screen_checks.h"
#include "tests/support/headless.h"

namespace {

using drive::row;

// Checks rows 1 to 6, the part of the battle screen above the turn messages; rows from 7 on are
// left to the caller. A slot string is the spell name followed by its uses, so an empty slot is
// passed as "|uses left: 0" with nothing before the bar. The hit points go through
// reference_number so that the text matches the game's own number format.
void expect_battle_screen(const std::string& demon, float player_hp, const std::string& slot1,
                          const std::string& slot2) {
    EXPECT_EQ(row(1), std::string(60, '-'));
    EXPECT_EQ(row(2), "Demon:" + demon);
    EXPECT_EQ(row(3), "Your HP:" + reference_number(player_hp));
    EXPECT_EQ(row(4), "1 - use spell 1:" + slot1);
    EXPECT_EQ(row(5), "2 - use spell 2:" + slot2);
    EXPECT_EQ(row(6), "3 - attack");
}

// The rows from `first` on hold exactly `lines`, then blank rows.
class battle_setup : public testing::TestWithParam<int> {};

// The lambda handed to start_battle accepts a set-up by demon kind and number of hit-point draws.
// The returned battle_start then holds the model's values, which are compared both with the screen
// and with the game's variables.
TEST_P(battle_setup, demon_and_player_values_follow_the_draws) {
    int kind = GetParam();
    drive::start();
    // a clock whose first hit-point draw for the demon is rejected and drawn again
    battle_start b =
        drive::start_battle([&](const battle_start& s) { return s.kind == kind && s.hp_draws >= 2; });
    const demon_row& d = demon_rows[kind];
    expect_battle_screen(d.name, b.player_hp, "|uses left: 0", "|uses left: 0");
    // 0x07 is the colour while nobody sleeps; the sleep case in demon_turn expects 0x03 on row 3
    // instead.
    expect_row_colour(2, 0x07);
    expect_row_colour(3, 0x07);
    EXPECT_EQ(game_vars::demon_kind, static_cast<float>(kind));
    EXPECT_EQ(game_vars::demon_hp, b.demon_hp);
    EXPECT_EQ(game_vars::demon_max_hp, b.demon_hp);
    EXPECT_EQ(game_vars::demon_attack, b.demon_attack);
    EXPECT_EQ(game_vars::player_max_hp, b.player_hp);
    EXPECT_EQ(game_vars::player_attack, 650.0f);
    // The ranges are half open: the lower bound can be drawn, the upper one cannot. The same holds
    // for the player's 7500 to 12000 below.
    EXPECT_GE(b.demon_hp, d.hp_from);
    EXPECT_LT(b.demon_hp, d.hp_below);
    EXPECT_GE(b.demon_attack, d.attack_from);
    EXPECT_LT(b.demon_attack, d.attack_below);
    EXPECT_GE(b.player_hp, 7500);
    EXPECT_LT(b.player_hp, 12000);
    EXPECT_EQ(game_vars::life, 1699.0f);
}

// Range leaves out its end, so this runs kinds 0 to 5, which are used as indexes into demon_rows.
INSTANTIATE_TEST_SUITE_P(kinds, battle_setup, testing::Range(0, 6));

// One demon turn to provoke. The label becomes the test's name, so it must be unique and hold only
// letters, digits and underscores. The lines are the demon's messages without the closing key
// prompt, which the test appends itself.
struct turn_case {
    const char* label;
    int kind;
    std::vector<std::string> lines;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// turn_case; without it a failure would print the raw bytes of the struct.
void PrintTo(const turn_case& c, std::ostream* os) {
    *os << c.label;
}

class demon_turn : public testing::TestWithParam<turn_case> {};

// The player attacks once, and the demon's answer is compared with the model's. The clock is
// chosen beforehand so that the model gives exactly the lines of the case; the hit points then
// come from the same model run.
TEST_P(demon_turn, the_demon_acts_by_its_rules) {
    const turn_case& tc = GetParam();
    drive::start();
    // More than 2000 hit points keep the demon alive after a hit of 650. Otherwise the end of the
    // wait would lead to the victory lines instead of back to the battle screen.
    battle_start b =
        drive::start_battle([&](const battle_start& s) { return s.kind == tc.kind && s.demon_hp > 2000; });
    // Against the GHOST (kind 1) the player's attack is already cut when the first hit lands: 650
    // * 0.15 = 97.5.
    float attack = tc.kind == 1 ? 97.5f : 650.0f;
    float demon_hp = static_cast<float>(b.demon_hp - double(attack));
    // The model starts from the demon's hit points after the player's hit, because the player
    // strikes first. A HEAL is therefore added to the reduced value.
    auto turn = [&](reference_generator& g, double t) {
        return reference_demon_action(g, t, tc.kind, b.demon_attack, b.player_hp, demon_hp);
    };
    // This has to come before the key press: the key sets off the turn, whose draws depend on the
    // clock.
    drive::choose_turn_clock(turn, [&](const demon_action& a) { return a.lines == tc.lines; });
    demon_action a = turn(drive::generator(), drive::timer());
    drive::key('3');
    drive::wait_text("press any key for your turn");
    drive::settle();
    std::vector<std::string> expected = tc.lines;
    expected.push_back("press any key for your turn");
    expect_lines_from(7, expected);
    EXPECT_EQ(game_vars::demon_hp, a.demon_hp);
    EXPECT_EQ(game_vars::player_hp, a.player_hp);

    // Sleep changes what follows the wait: a second prompt on row 7 in place of the player's
    // choice, then another demon turn without a hit from the player.
    if (a.player_sleeps) {
        drive::end_wait("press any key for your turn");
        drive::wait_text("you are sleeping. press any key to continue", 7);
        expect_battle_screen(demon_rows[tc.kind].name, a.player_hp, "|uses left: 0", "|uses left: 0");
        expect_row_colour(3, 0x03);  // asleep: cyan
        EXPECT_EQ(game_vars::player_sleep_turns, 7.0f);
        // the sleeper loses the turn: the demon acts as soon as the wait ends
        float hp = a.player_hp;
        float dhp = a.demon_hp;
        // The demon's hit points go in unchanged, as a sleeping player does not strike. Kind 1 is
        // fixed because the GHOST's is the one case in the table with a SLEEP line.
        auto again = [&](reference_generator& g, double t) {
            return reference_demon_action(g, t, 1, b.demon_attack, hp, dhp);
        };
        // A single line means a plain attack. A second SLEEP would add a line and disturb the
        // count, which is expected to drop from 7 to 6.
        drive::choose_turn_clock(again, [](const demon_action& n) { return n.lines.size() == 1; });
        demon_action n = again(drive::generator(), drive::timer());
        drive::end_wait("you are sleeping. press any key to continue");
        drive::wait_text("press any key for your turn");
        drive::settle();
        // The messages start on row 8 here, since the sleeping prompt still occupies row 7.
        expect_lines_from(8, {"GHOST attacks", "press any key for your turn"});
        EXPECT_EQ(game_vars::player_hp, n.player_hp);
        EXPECT_EQ(game_vars::player_sleep_turns, 6.0f);
        return;
    }
    drive::end_wait("press any key for your turn");
    drive::wait_text("3 - attack");
    expect_battle_screen(demon_rows[tc.kind].name, a.player_hp, "|uses left: 0", "|uses left: 0");
    expect_row_colour(3, 0x07);
    // An empty row 7 shows that the last turn's messages were cleared when the screen was redrawn.
    EXPECT_EQ(row(7), "");

    if (tc.kind == 4) {
        // whatever the clock, the ELF's first roll never leads to its spells
        for (int i = 0; i < 4; ++i) {
            // The step grows with each pass (385, 440, 495, 550), so the turns are drawn at
            // unevenly spaced clocks. It is set before the model runs, so that model and game see
            // the same time.
            drive::set_clock(drive::clock() + 55 * (7 + i));
            float before_hp = game_vars::player_hp;
            // The game's hit points are read before the key is pressed, so the 650 of the coming
            // hit is taken off by hand.
            demon_action e = reference_demon_action(drive::generator(), drive::timer(), 4, b.demon_attack,
                                                    before_hp, game_vars::demon_hp - 650);
            drive::key('3');
            drive::wait_text("press any key for your turn");
            drive::settle();
            expect_lines_from(7, {"ELF attacks", "press any key for your turn"});
            EXPECT_EQ(game_vars::player_hp, e.player_hp);
            EXPECT_EQ(game_vars::player_status->length, 0);
            drive::end_wait("press any key for your turn");
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    demons, demon_turn,
    testing::Values(
        turn_case{"dragon_fire",  0, {"DRAGON used fire"}},
        turn_case{"dragon_attack", 0, {"DRAGON attacks"}},
        turn_case{"ghost_sleep",  1, {"GHOST casts SLEEP", "GHOST attacks"}},
        turn_case{"ghost_attack", 1, {"GHOST attacks"}},
        turn_case{"mage_heal",    2, {"MAGE casts HEAL", "MAGE attacks"}},
        turn_case{"mage_hell",    2, {"MAGE casts HELL", "MAGE attacks"}},
        turn_case{"mage_attack",  2, {"MAGE attacks"}},
        turn_case{"devil_hurt",   3, {"DEVIL casts HURT", "DEVIL attacks"}},
        turn_case{"devil_hell",   3, {"DEVIL casts HELL", "DEVIL attacks"}},
        turn_case{"devil_attack", 3, {"DEVIL attacks"}},
        turn_case{"elf_attack",   4, {"ELF attacks"}},
        turn_case{"orc_attack",   5, {"ORC attacks"}}),
    [](const testing::TestParamInfo<turn_case>& param) { return std::string(param.param.label); });
// clang-format on

TEST(battle, the_ghost_cuts_the_players_attack_once_per_battle) {
    // Two turns are needed to tell a single cut from a repeated one. Starting from 3000, the demon
    // must stand at 2902.5 and then 2805; a second cut would make the second hit smaller.
    drive::start();
    battle_start b = drive::start_battle([](const battle_start& s) { return s.kind == 1; });
    float expected_hp = b.demon_hp;
    float player_hp = b.player_hp;
    for (int turn = 1; turn <= 2; ++turn) {
        expected_hp = static_cast<float>(expected_hp - 97.5);
        auto action = [&](reference_generator& g, double t) {
            return reference_demon_action(g, t, 1, b.demon_attack, player_hp, expected_hp);
        };
        // Turns with a SLEEP line are ruled out, because a sleeping player could not make the
        // second attack.
        drive::choose_turn_clock(action, [](const demon_action& a) { return a.lines.size() == 1; });
        player_hp = action(drive::generator(), drive::timer()).player_hp;
        drive::key('3');
        drive::wait_text("press any key for your turn");
        drive::settle();
        EXPECT_EQ(game_vars::demon_hp, expected_hp) << "turn " << turn;
        EXPECT_EQ(game_vars::player_attack, 97.5f);
        EXPECT_EQ(game_vars::ghost_weakened, 1.0f);
        drive::end_wait("press any key for your turn");
        EXPECT_EQ(row(3), "Your HP:" + reference_number(player_hp));
    }
}

// Choosing SING against the DEVIL costs no use: the slot shows 4 before and after. The turn still
// counts as a plain attack, so the demon loses 650 and then acts.
TEST(battle, the_devil_cannot_sleep_and_is_attacked_instead) {
    drive::start();
    drive::place_spell('i', '1', "SING");
    battle_start b = drive::start_battle([](const battle_start& s) { return s.kind == 3; });
    expect_battle_screen("DEVIL", b.player_hp, "SING|uses left: 4", "|uses left: 0");
    float demon_hp = static_cast<float>(b.demon_hp - 650.0);
    auto action = [&](reference_generator& g, double t) {
        return reference_demon_action(g, t, 3, b.demon_attack, b.player_hp, demon_hp);
    };
    drive::choose_turn_clock(action, [](const demon_action& a) { return a.lines.size() == 1; });
    demon_action a = action(drive::generator(), drive::timer());
    drive::key('1');
    drive::wait_text("press any key for your turn");
    drive::settle();
    expect_lines_from(7, {"the DEVIL cannot sleep", "DEVIL attacks", "press any key for your turn"});
    EXPECT_EQ(game_vars::demon_hp, demon_hp);
    // An empty status confirms that the failed spell left no sleep on the demon.
    EXPECT_EQ(game_vars::demon_status->length, 0);
    drive::end_wait("press any key for your turn");
    expect_battle_screen("DEVIL", a.player_hp, "SING|uses left: 4", "|uses left: 0");
}

TEST(battle, a_slot_without_uses_redraws_the_screen_and_the_demon_waits) {
    drive::start();
    drive::place_spell('t', '1', "HELL");
    // HELL takes 8000 and the later attack 650, so a start above 9000 leaves the demon alive
    // through both: 9100 becomes 1100, then 450.
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 3 && s.demon_hp > 9000; });
    float demon_hp = static_cast<float>(b.demon_hp - 8000.0);
    auto action = [&](reference_generator& g, double t) {
        return reference_demon_action(g, t, 3, b.demon_attack, b.player_hp, demon_hp);
    };
    drive::choose_turn_clock(action, [](const demon_action& a) { return a.lines.size() == 1; });
    demon_action a = action(drive::generator(), drive::timer());
    drive::key('1');
    drive::wait_text("press any key for your turn");
    drive::settle();
    EXPECT_EQ(game_vars::demon_hp, demon_hp);
    drive::end_wait("press any key for your turn");
    expect_battle_screen("DEVIL", a.player_hp, "HELL|uses left: 0", "|uses left: 0");
    // slot 1 is used up, slot 2 never held a spell: both only redraw the screen
    drive::key('1');
    drive::key('2');
    // Three keys are pressed but one hit is counted. If either empty slot had given the demon a
    // turn, the player's hit points at the end would be lower than the model's.
    float demon_after = static_cast<float>(demon_hp - 650.0);
    float player_before = a.player_hp;
    auto next = [&](reference_generator& g, double t) {
        return reference_demon_action(g, t, 3, b.demon_attack, player_before, demon_after);
    };
    drive::choose_turn_clock(next, [](const demon_action& n) { return n.lines.size() == 1; });
    demon_action n = next(drive::generator(), drive::timer());
    drive::key('3');
    drive::wait_text("press any key for your turn");
    drive::settle();
    expect_lines_from(7, {"DEVIL attacks", "press any key for your turn"});
    EXPECT_EQ(game_vars::demon_hp, demon_after);
    EXPECT_EQ(game_vars::player_hp, n.player_hp);
    // The count stays at 0 after the extra press and does not go negative.
    EXPECT_EQ(game_vars::spell1_uses, 0.0f);
}

// The ORC's turn is a plain attack for its full attack value, so the expected numbers are worked
// out here directly, without a model run or a chosen clock.
TEST(battle, damage_and_heal_spells_change_hit_points_without_a_cap) {
    drive::start();
    drive::place_spell('e', '1', "HURT");
    drive::place_spell('w', '2', "HEALMORE");
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 4000; });
    float demon_hp = static_cast<float>(b.demon_hp - 2000.0);
    drive::key('1');
    drive::end_wait("press any key for your turn");
    EXPECT_EQ(game_vars::demon_hp, demon_hp);
    float player_hp = static_cast<float>(b.player_hp - double(b.demon_attack));
    EXPECT_EQ(row(3), "Your HP:" + reference_number(player_hp));
    EXPECT_EQ(row(4), "1 - use spell 1:HURT|uses left: 6");
    drive::key('2');
    drive::end_wait("press any key for your turn");
    // The heal comes before the demon's hit, and each step is rounded to float separately, as the
    // game stores the value in between. With 8000 at the start and an attack of 500: 7500, 11500,
    // 11000.
    player_hp = static_cast<float>(4000.0 + player_hp);
    player_hp = static_cast<float>(player_hp - double(b.demon_attack));
    EXPECT_EQ(row(3), "Your HP:" + reference_number(player_hp));
    // Over both turns the player gains 4000 less two demon attacks, so this holds as long as the
    // ORC's attack is below 2000.
    EXPECT_GT(game_vars::player_hp, game_vars::player_max_hp);  // no cap at the start value
    EXPECT_EQ(row(5), "2 - use spell 2:HEALMORE|uses left: 0");
}

TEST(battle, victory_lines_follow_the_battle_screen_and_the_key_reaches_the_menu) {
    drive::start();
    // At 650 or less the first plain attack is enough to win. The demon still takes its turn
    // before the victory is announced.
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp <= 650; });
    drive::key('3');
    drive::wait_text("press any key for your turn");
    drive::settle();
    drive::end_wait("press any key for your turn");
    drive::wait_text("press any key to return to spell menu");
    drive::settle();
    // no clear: the battle screen and the demon's turn stay above the victory lines
    expect_battle_screen("ORC", b.player_hp, "|uses left: 0", "|uses left: 0");
    // The screen above was drawn before the demon struck, which is why it is checked with the
    // starting hit points.
    expect_lines_from(7, {"ORC attacks", "press any key for your turn", "demon defeated!!",
                          "press any key to return to spell menu"});
    // the key that ends the wait is the menu's first key
    drive::end_wait("press any key to return to spell menu", 'q');
    drive::wait_text("spell selected: HEAL-");
    drive::settle();
    EXPECT_EQ(row(1), "PLAYER WINS 1 TIMES!!");
    EXPECT_EQ(row(4), "life left: 1699");
    EXPECT_EQ(game_vars::win_streak, 1.0f);
}

// Two attacks of 650 take 1300, so a start above 2000 keeps the demon alive and the second wait is
// again the turn prompt.
TEST(battle, the_key_that_ends_the_turn_wait_is_the_players_choice) {
    drive::start();
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 2000; });
    drive::key('3');
    drive::wait_text("press any key for your turn");
    drive::settle();
    drive::end_wait("press any key for your turn", '3');
    // the attack happened without another key: the next turn's prompt is back
    drive::wait_text("press any key for your turn");
    drive::settle();
    // One demon hit is subtracted although two have happened: the screen was drawn between them
    // and shows the value before the second.
    float player_hp = static_cast<float>(b.player_hp - double(b.demon_attack));
    EXPECT_EQ(row(3), "Your HP:" + reference_number(player_hp));
    expect_lines_from(7, {"ORC attacks", "press any key for your turn"});
    EXPECT_EQ(game_vars::demon_hp, static_cast<float>(b.demon_hp - 1300.0));
}

TEST(battle, defeat_lines_follow_the_demons_turn_and_the_menu_comes_back) {
    drive::start();
    float player_hp = drive::lose_devil_battle();
    // Zero already counts as defeat. The check is an ASSERT because the lines awaited next would
    // not appear if the player were still alive.
    ASSERT_LE(player_hp, 0);
    drive::wait_text("press any key to return to spell menu");
    drive::settle();
    EXPECT_EQ(row(2), "Demon:DEVIL");
    expect_lines_from(
        7, {"DEVIL casts HELL", "DEVIL attacks", "you have lost!!", "press any key to return to spell menu"});
    // a streak of earlier wins (set while the game waits) ends with the defeat
    game_vars::win_streak = 5;
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("press x when done");
    EXPECT_EQ(row(1), "PLAYER WINS 0 TIMES!!");
    EXPECT_EQ(row(4), "life left: 1699");
    // The defeat sets the streak back to 0 rather than lowering it by one, which starting from 5
    // makes visible.
    EXPECT_EQ(game_vars::win_streak, 0.0f);
}

}  // namespace
