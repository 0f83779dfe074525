// Statuses on both sides: the demon poisoned, asleep or confused by the player's
// spells; the player asleep (the GHOST) or poisoned; their colours and precedence.
#include <gtest/gtest.h>

#include <vector>

#include "game/game_variables.h"
#include "runtime/values/string_ops.h"
#include "tests/integration/game_driver.h"
#include "tests/integration/screen_checks.h"
#include "tests/support/headless.h"

namespace {

using drive::row;

// Plays one turn up to the wait at its end, where the game's variables can be compared. It does
// not suit a sleeping demon's turn, which has another wait first.
void turn_and_wait(char choice) {
    drive::key(choice);
    drive::wait_text("press any key for your turn");
    drive::settle();
}

// The ORC is used because its action has no random roll, so the lines are known for any clock.
TEST(demon_status, poison_hurts_the_demon_every_turn_and_colours_it_green) {
    drive::start();
    drive::place_spell('y', '1', "STING");
    // With 3001 hit points, three poisonings take about 450 and two attacks 1300. Some 1251 are
    // left, well above the 10 % at which the demon's row turns red.
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 3000; });
    // The damage is 5 % of the hit points at the start of the battle and does not shrink as they
    // fall.
    float poison = static_cast<float>(b.demon_hp * 0.05);
    turn_and_wait('1');
    expect_lines_from(7, {"demon is hurt by poison", "ORC attacks", "press any key for your turn"});
    float demon_hp = static_cast<float>(b.demon_hp - double(poison));  // the STING itself does no damage
    EXPECT_EQ(game_vars::demon_hp, demon_hp);
    EXPECT_EQ(game_vars::demon_poison_damage, poison);
    drive::end_wait("press any key for your turn");
    expect_row_colour(2, 0x02);
    expect_row_colour(1, 0x07);
    expect_row_colour(3, 0x07);
    EXPECT_EQ(row(4), "1 - use spell 1:STING|uses left: 6");
    // the poison never wears off
    for (int turn = 2; turn <= 3; ++turn) {
        turn_and_wait('3');
        expect_lines_from(7, {"demon is hurt by poison", "ORC attacks", "press any key for your turn"});
        // Attack and poison are subtracted in two steps, each rounded to a float, because the
        // comparison below is exact.
        demon_hp = static_cast<float>(demon_hp - 650.0);
        demon_hp = static_cast<float>(demon_hp - double(poison));
        EXPECT_EQ(game_vars::demon_hp, demon_hp);
        drive::end_wait("press any key for your turn");
        expect_row_colour(2, 0x02);
    }
}

// Both colours apply to row 2 at the end, and red must win.
TEST(demon_status, red_for_low_hit_points_wins_over_the_poison_colour) {
    drive::start();
    drive::place_spell('y', '1', "STING");
    // after the STING, one attack and two poison turns the ORC is alive but below 10 %
    drive::start_battle([](const battle_start& s) {
        // The condition plays the fight ahead. Two poisonings and an attack leave 0.9 of the start
        // value less 650, which is above zero and below a tenth for an ORC starting with 723 to
        // 812 hit points.
        float poison = static_cast<float>(s.demon_hp * 0.05);
        double left = double(s.demon_hp) - 2.0 * poison - 650;
        return s.kind == 5 && left > 0 && left < double(static_cast<float>(s.demon_hp * 0.1));
    });
    turn_and_wait('1');
    drive::end_wait("press any key for your turn");
    // One poisoning leaves about 95 %, so the row is still green here; only the attack makes it
    // red.
    expect_row_colour(2, 0x02);
    turn_and_wait('3');
    drive::end_wait("press any key for your turn");
    // The demon must be alive, or the colour would not show what the test is about.
    ASSERT_GT(game_vars::demon_hp, 0);
    expect_row_colour(2, 0x04);
}

TEST(demon_status, a_sleeping_demon_skips_seven_turns_and_acts_on_the_eighth) {
    drive::start();
    drive::place_spell('i', '1', "SING");
    // Seven attacks of 650 take 4550, so the ORC lives through all eight turns.
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 5000; });
    float demon_hp = b.demon_hp;  // SING has power 0
    for (int skipped = 1; skipped <= 7; ++skipped) {
        // The first turn casts SING, the later ones attack; being hit does not wake the demon.
        drive::key(skipped == 1 ? '1' : '3');
        if (skipped > 1) demon_hp = static_cast<float>(demon_hp - 650.0);
        drive::wait_text("demon is sleeping it won't fight", 7);
        drive::settle();
        // A skipped turn has two waits, one after the other. The second prompt must not be there
        // before the first is answered.
        EXPECT_EQ(row(8), "");
        drive::end_wait("demon is sleeping it won't fight");
        drive::wait_text("press any key for your turn", 8);
        EXPECT_EQ(game_vars::player_hp, b.player_hp) << "turn " << skipped;
        // The turn of the cast already counts as skipped: 6 are left after it and 0 after the
        // seventh.
        EXPECT_EQ(game_vars::demon_sleep_turns, static_cast<float>(7 - skipped));
        drive::end_wait("press any key for your turn");
        // The row is still cyan after the seventh turn, when the counter is 0, because the status
        // is cleared only in the turn that follows.
        expect_row_colour(2, 0x03);
    }
    EXPECT_EQ(game_vars::demon_hp, demon_hp);
    // the eighth turn: no sleep turns left, the demon wakes and acts at once
    turn_and_wait('3');
    expect_lines_from(7, {"ORC attacks", "press any key for your turn"});
    EXPECT_EQ(game_vars::demon_status->length, 0);
    drive::end_wait("press any key for your turn");
    expect_row_colour(2, 0x07);
    EXPECT_EQ(row(4), "1 - use spell 1:SING|uses left: 3");
}

// The demon holds one status at a time: the poison takes the place of the sleep, and the ORC
// attacks in the same turn although sleep turns were left.
TEST(demon_status, poisoning_a_sleeping_demon_wakes_it) {
    drive::start();
    drive::place_spell('i', '1', "SING");
    drive::place_spell('u', '2', "STINGMORE");
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 3000; });
    drive::key('1');
    drive::end_wait("demon is sleeping it won't fight");
    drive::end_wait("press any key for your turn");
    turn_and_wait('2');
    expect_lines_from(7, {"demon is hurt by poison", "ORC attacks", "press any key for your turn"});
    // Neither spell does damage of its own, so one poisoning of 5 % is all that is missing.
    EXPECT_EQ(game_vars::demon_hp,
              static_cast<float>(b.demon_hp - double(static_cast<float>(b.demon_hp * 0.05))));
}

// Takes one confused turn for each outcome, choosing the clock before each so that the roll falls
// in the wanted range.
TEST(demon_status, a_confused_demon_misses_hurts_itself_or_acts) {
    drive::start();
    drive::place_spell('k', '1', "MIND");
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 0 && s.demon_hp > 4000; });
    // MIND does its power of 25 as damage when cast, so the loop subtracts only the later attacks.
    float demon_hp = static_cast<float>(b.demon_hp - 25.0);
    float player_hp = b.player_hp;
    struct step {
        char choice;
        int roll_from, roll_to;
    };
    // Each entry is the key to press and the range of rolls wanted. The turn that casts MIND
    // already rolls for confusion.
    const step steps[] = {{'1', 0, 3}, {'3', 4, 7}, {'3', 8, 8}};
    int confusion_left = 9;
    for (const step& st : steps) {
        // Must come before the turn is modelled, because the lambda below reads demon_hp by
        // reference.
        if (st.choice == '3') demon_hp = static_cast<float>(demon_hp - 650.0);
        // Makes the draws in the game's order: the confusion roll, then the demon's own rolls only
        // when it acts.
        auto turn = [&](reference_generator& g, double t) {
            int roll = reference_confusion_roll(g, t);
            demon_action a;
            if (roll == 8) a = reference_demon_action(g, t, 0, b.demon_attack, player_hp, demon_hp);
            // The roll travels as an extra first line, so that the condition below can read it
            // from a demon_action; it is removed before the lines are compared.
            a.lines.insert(a.lines.begin(), std::to_string(roll));
            return a;
        };
        drive::choose_turn_clock(turn, [&](const demon_action& a) {
            int roll = std::stoi(a.lines[0]);
            return roll >= st.roll_from && roll <= st.roll_to;
        });
        // Run again on the test's own generator, so that it makes the same draws as the game and
        // stays in step for the next turn.
        demon_action a = turn(drive::generator(), drive::timer());
        a.lines.erase(a.lines.begin());
        turn_and_wait(st.choice);
        --confusion_left;
        if (st.roll_to <= 3) {
            expect_lines_from(7, {"demon missed", "press any key for your turn"});
        } else if (st.roll_to <= 7) {
            expect_lines_from(7, {"demon hurts itself", "press any key for your turn"});
            // A demon that hurts itself loses 250, and the player loses nothing.
            demon_hp = static_cast<float>(demon_hp - 250.0);
        } else {
            std::vector<std::string> lines = a.lines;
            lines.push_back("press any key for your turn");
            expect_lines_from(7, lines);
            player_hp = a.player_hp;
        }
        EXPECT_EQ(game_vars::demon_hp, demon_hp);
        EXPECT_EQ(game_vars::player_hp, player_hp);
        EXPECT_EQ(game_vars::demon_confusion_turns, static_cast<float>(confusion_left));
        drive::end_wait("press any key for your turn");
        expect_row_colour(2, 0x05);
    }
}

// The GHOST is the demon whose roll can put the player to sleep.
TEST(player_status, asleep_with_low_hit_points_shows_cyan_not_red) {
    drive::start();
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 1 && s.demon_hp > 2000; });
    // The same attack that takes 650 from an ORC takes 97.5 from the GHOST.
    float demon_hp = static_cast<float>(b.demon_hp - 97.5);
    auto turn = [&](reference_generator& g, double t) {
        return reference_demon_action(g, t, 1, b.demon_attack, b.player_hp, demon_hp);
    };
    drive::choose_turn_clock(turn, [](const demon_action& a) { return a.player_sleeps; });
    // The result is not needed; the call moves the generator on by the draws the game is about to
    // make.
    turn(drive::generator(), drive::timer());
    turn_and_wait('3');
    // Low hit points take many turns to reach: set them while the game waits for a key.
    game_vars::player_hp = 100;
    drive::end_wait("press any key for your turn");
    drive::wait_text("you are sleeping. press any key to continue", 7);
    EXPECT_EQ(row(3), "Your HP: 100");
    // The player starts with at least 7500 hit points, so 100 is far below the 10 % limit and the
    // row would be red without the sleep.
    expect_row_colour(3, 0x03);
}

TEST(player_status, low_hit_points_show_red) {
    drive::start();
    drive::start_battle([](const battle_start& s) { return s.kind == 5; });
    turn_and_wait('3');
    // One point below the limit of 10 %. It is set after the ORC's attack, so that the attack does
    // not count against it.
    game_vars::player_hp = static_cast<float>(game_vars::player_max_hp * 0.1) - 1;
    drive::end_wait("press any key for your turn");
    expect_row_colour(3, 0x04);
    expect_row_colour(4, 0x07);
}

TEST(player_status, poison_hurts_at_every_drawing_of_the_screen_and_shows_green) {
    drive::start();
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 3000; });
    turn_and_wait('3');
    // Only the ELF's STING, which its rolls never reach, poisons the player: set the
    // status while the game waits for a key (it touches no strings while waiting).
    string_assign(game_vars::player_status, string_from_c_string("$"));
    game_vars::player_poison_damage = 500;
    // The ORC's attack came before the poison was set, so up to here only that attack has been
    // paid for.
    float hp = static_cast<float>(b.player_hp - double(b.demon_attack));
    drive::end_wait("press any key for your turn");
    hp = static_cast<float>(hp - 500.0);
    // The poison message takes row 3 and moves the hit points to row 4 and the choices one row
    // down.
    EXPECT_EQ(row(3), "you took damage for being poisoned");
    EXPECT_EQ(row(4), "Your HP:" + reference_number(hp));
    expect_row_colour(3, 0x07);
    expect_row_colour(4, 0x02);
    // slot 2 has no uses: the screen is drawn again and the poison hurts again
    drive::key('2');
    hp = static_cast<float>(hp - 500.0);
    drive::wait_text("Your HP:" + reference_number(hp) + " ");
    drive::settle();
    // An empty row under the choices shows that no turn was played: the loss came from the drawing
    // alone.
    EXPECT_EQ(row(7), "3 - attack");
    EXPECT_EQ(row(8), "");
    // with the hit points below 10 % the poison line turns red, the HP line stays green
    game_vars::player_hp = static_cast<float>(game_vars::player_max_hp * 0.1) - 1;
    // Even from the lowest start of 7500 this leaves 749 - 500 = 249, so the player is still
    // alive.
    float low = static_cast<float>(game_vars::player_hp - 500.0);
    drive::key('2');
    drive::wait_text("Your HP:" + reference_number(low) + " ");
    drive::settle();
    expect_row_colour(3, 0x04);
    expect_row_colour(4, 0x02);
}

}  // namespace
