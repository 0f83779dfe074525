// The edges of a battle: statuses running out or cast again, hit points exactly on a
// limit, the clean-up when a battle ends, both spell slots' branches, the ELF's draws
// and keys typed before a wait. Values that take many turns to reach are set while
// the game waits for a key (it touches no game variables while waiting).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_variables.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/page_lock.h"
#include "runtime/values/random_clock.h"
#include "runtime/values/string_ops.h"
#include "tests/integration/game_driver.h"
#include "tests/integration/screen_checks.h"
#include "tests/support/headless.h"

namespace {

using drive::row;

// Copies by the stored length, not up to a zero byte, so a string of length 0 gives an empty
// result.
std::string text_of(const rt_string* s) {
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

// Call this only while the game waits for a key, since it writes a variable that the game thread
// uses as well.
void set_text(rt_string* variable, const char* text) {
    string_assign(variable, string_from_c_string(text));
}

// Plays one turn that ends at the usual prompt. On return the prompt is up and the screen has
// settled, so the test may read or set game variables. A turn that stops at some other wait first,
// such as a sleeping demon or a defeat, needs its own waits instead.
void turn_and_wait(char choice) {
    drive::key(choice);
    drive::wait_text("press any key for your turn");
    drive::settle();
}

// The next confusion roll comes out in from..to.
void choose_confusion_roll(int from, int to) {
    // The generator is taken by value, so trying out clocks leaves the shared model where it was.
    drive::choose_clock([&](reference_generator g, double t) {
        int roll = reference_confusion_roll(g, t);
        return roll >= from && roll <= to;
    });
    // This roll is made on the shared generator and its result is dropped. It moves the model past
    // the draw that the game is about to make, so that later choices start from the same state.
    reference_confusion_roll(drive::generator(), drive::timer());
}

// The GHOST's next turn: the first clock whose action puts the player to sleep or not.
demon_action choose_ghost_turn(const battle_start& b, float player_hp, float demon_hp, bool sleep) {
    // The generator comes in by reference, so each call of this advances the one it is given. The
    // hit points passed in must be those the demon will see when it acts, after the player's own
    // move has been counted.
    auto turn = [&](reference_generator& g, double t) {
        return reference_demon_action(g, t, 1, b.demon_attack, player_hp, demon_hp);
    };
    drive::choose_turn_clock(turn, [&](const demon_action& a) { return a.player_sleeps == sleep; });
    // Runs the chosen turn once more on the shared generator, which both keeps the model in step
    // with the game and gives the caller the expected action.
    return turn(drive::generator(), drive::timer());
}

TEST(player_sleep, the_player_wakes_when_the_sleep_turns_run_out) {
    drive::start();
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 1 && s.demon_hp > 3000; });
    // The GHOST cuts the player's attack from 650 to 97.5, so a demon with 3500 hit points is left
    // with 3402.5. The sum is done in double and rounded to float once, because the expected value
    // has to equal the game variable exactly.
    float demon_hp = static_cast<float>(b.demon_hp - 97.5);
    demon_action a = choose_ghost_turn(b, b.player_hp, demon_hp, true);
    turn_and_wait('3');
    ASSERT_EQ(game_vars::player_sleep_turns, 7.0f);
    game_vars::player_sleep_turns = 1;  // the last of the seven turns
    // A sleeping player does not attack, so the demon's hit points stay as they were, while the
    // player's are carried on from the turn before.
    demon_action n = choose_ghost_turn(b, a.player_hp, demon_hp, false);
    drive::end_wait("press any key for your turn");
    // While the player sleeps, this wait stands where the choice of a move would be, so no move is
    // typed for this turn.
    drive::end_wait("you are sleeping. press any key to continue");
    drive::wait_text("press any key for your turn");
    drive::settle();
    EXPECT_EQ(game_vars::player_sleep_turns, 0.0f);
    EXPECT_EQ(game_vars::player_hp, n.player_hp);
    // no turns left: awake, the screen drawn again, and the player chooses
    drive::end_wait("press any key for your turn");
    EXPECT_EQ(row(3), "Your HP:" + reference_number(n.player_hp));
    expect_row_colour(3, 0x07);
    EXPECT_EQ(row(6), "3 - attack");
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(game_vars::player_status->length, 0);
    // The second blow takes 97.5 again: the attack is cut once per battle, not once per turn.
    demon_hp = static_cast<float>(demon_hp - 97.5);
    choose_ghost_turn(b, n.player_hp, demon_hp, false);
    turn_and_wait('3');
    EXPECT_EQ(game_vars::demon_hp, demon_hp);
}

TEST(battle_end, a_defeat_keeps_the_players_status_and_clears_the_rest) {
    drive::start();
    // A win comes first so that the streak stands at 1 and the defeat has something to reset.
    drive::win_quick_battle();
    drive::wait_text("PLAYER WINS 1 TIMES!!");
    drive::settle();
    ASSERT_EQ(game_vars::win_streak, 1.0f);
    drive::lose_devil_battle();
    drive::wait_text("press any key to return to spell menu");
    drive::settle();
    // The clean-up runs after the key that ends this prompt, so values planted here are what it
    // finds. The player's status and sleep turns should outlive it, the demon's status and the
    // GHOST's flag should not.
    set_text(game_vars::player_status, "@");
    game_vars::player_sleep_turns = 3;
    set_text(game_vars::demon_status, "&");
    game_vars::ghost_weakened = 1;
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("press x when done");
    drive::settle();
    // The row still shows 1 win although the current streak has gone back to 0, so the two are
    // separate numbers.
    EXPECT_EQ(row(1), "PLAYER WINS 1 TIMES!!");
    EXPECT_EQ(game_vars::win_streak, 0.0f);
    EXPECT_EQ(game_vars::demon_status->length, 0);
    EXPECT_EQ(game_vars::ghost_weakened, 0.0f);
    EXPECT_EQ(text_of(game_vars::player_status), "@");
    // the next battle starts with the player still asleep
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 2000; });
    drive::wait_text("you are sleeping. press any key to continue", 7);
    expect_row_colour(3, 0x03);
    drive::end_wait("you are sleeping. press any key to continue");
    drive::wait_text("press any key for your turn");
    drive::settle();
    // Of the 3 turns planted before the defeat, the first turn of the new battle uses one.
    EXPECT_EQ(game_vars::player_sleep_turns, 2.0f);
    // The player lost the turn to sleep, so the ORC's single attack is the only change to the hit
    // points.
    EXPECT_EQ(game_vars::player_hp, static_cast<float>(b.player_hp - double(b.demon_attack)));
}

TEST(battle_end, a_victory_clears_both_statuses_and_the_ghosts_cut) {
    drive::start();
    drive::place_spell('t', '1', "HELL");
    // The limit makes two moves enough: 97.5 from the attack and 8000 from HELL come to 8097.5, so
    // a GHOST with 8097 hit points ends at -0.5.
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 1 && s.demon_hp <= 8097; });
    float demon_hp = static_cast<float>(b.demon_hp - 97.5);
    demon_action a = choose_ghost_turn(b, b.player_hp, demon_hp, false);
    turn_and_wait('3');
    ASSERT_EQ(game_vars::ghost_weakened, 1.0f);
    drive::end_wait("press any key for your turn");
    demon_hp = static_cast<float>(demon_hp - 8000.0);
    ASSERT_LE(demon_hp, 0);
    // A demon at 0 or below still acts before it is found defeated, so this last turn needs a
    // chosen clock too.
    choose_ghost_turn(b, a.player_hp, demon_hp, false);
    turn_and_wait('1');
    // The killing turn ends at the ordinary prompt. The victory is announced only after this key.
    drive::end_wait("press any key for your turn");
    drive::wait_text("press any key to return to spell menu");
    drive::settle();
    // Both statuses are planted after the victory is announced and before the clean-up. Here the
    // player's status must go as well, unlike after a defeat.
    set_text(game_vars::player_status, "$");
    set_text(game_vars::demon_status, "@");
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("press x when done");
    drive::settle();
    EXPECT_EQ(game_vars::player_status->length, 0);
    EXPECT_EQ(game_vars::demon_status->length, 0);
    EXPECT_EQ(game_vars::ghost_weakened, 0.0f);
    // the next GHOST cuts the attack afresh
    battle_start c =
        drive::start_battle([](const battle_start& s) { return s.kind == 1 && s.demon_hp > 2000; });
    // The attack is back at its full 650 when the battle opens and drops to 97.5 with the first
    // blow, which shows that the cleared flag lets the cut happen again.
    EXPECT_EQ(game_vars::player_attack, 650.0f);
    float next_hp = static_cast<float>(c.demon_hp - 97.5);
    choose_ghost_turn(c, c.player_hp, next_hp, false);
    turn_and_wait('3');
    EXPECT_EQ(game_vars::demon_hp, next_hp);
    EXPECT_EQ(game_vars::player_attack, 97.5f);
}

TEST(demon_status, confusion_running_out_lets_the_demon_act_in_the_same_turn) {
    drive::start();
    drive::place_spell('k', '1', "MIND");
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 3000; });
    // A roll from 0 to 3 makes the confused demon miss, which keeps the player's hit points
    // unchanged in this turn.
    choose_confusion_roll(0, 3);
    turn_and_wait('1');
    expect_lines_from(7, {"demon missed", "press any key for your turn"});
    // The cast sets nine turns and the demon's move in the same turn already uses one, leaving 8.
    ASSERT_EQ(game_vars::demon_confusion_turns, 8.0f);
    // Only the count is set to 0. The status string still holds its mark, so the next turn has to
    // notice that the turns have run out, clear the mark and let the demon act.
    game_vars::demon_confusion_turns = 0;  // the last of the nine turns
    drive::end_wait("press any key for your turn");
    // The screen drawn after the key still shows the demon in the confused colour, because the
    // status is cleared only when its turn comes.
    expect_row_colour(2, 0x05);
    turn_and_wait('3');
    expect_lines_from(7, {"ORC attacks", "press any key for your turn"});
    EXPECT_EQ(game_vars::demon_status->length, 0);
    EXPECT_EQ(game_vars::demon_confusion_turns, 0.0f);
    // MIND takes 25 and the attack 650, with a rounding to float after each as the game stores the
    // result between turns. A demon with 5000 hit points goes to 4975 and then 4325.
    EXPECT_EQ(game_vars::demon_hp, static_cast<float>(static_cast<float>(b.demon_hp - 25.0) - 650.0));
    EXPECT_EQ(game_vars::player_hp, static_cast<float>(b.player_hp - double(b.demon_attack)));
    drive::end_wait("press any key for your turn");
    expect_row_colour(2, 0x07);
}

// Casting the status again restarts its count of turns.
struct recast_case {
    const char* label;
    char spell;
    const char* name;
    bool sleep;  // SING: sleep turns; MIND: confusion turns
};

// GoogleTest finds this overload by the parameter's type and prints the label in its messages in
// place of the raw bytes of the struct.
void PrintTo(const recast_case& c, std::ostream* os) {
    *os << c.label;
}

// The fixture holds nothing. Its name ties the TEST_P body to the list of cases instantiated
// below.
class recast : public testing::TestWithParam<recast_case> {};

TEST_P(recast, casting_again_resets_the_turns) {
    const recast_case& rc = GetParam();
    drive::start();
    drive::place_spell(rc.spell, '1', rc.name);
    // The high limit keeps the demon alive through two casts and an attack.
    drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 5000; });
    // Reads the game variable afresh at each call, so it must be called while the game waits.
    auto turns = [&] { return rc.sleep ? game_vars::demon_sleep_turns : game_vars::demon_confusion_turns; };
    auto demon_turn = [&](char choice) {
        // The roll has to be fixed before the key is sent, since the game draws as soon as it has
        // the choice. A sleeping demon makes no such roll but adds a wait of its own, which must
        // be ended before the turn's prompt appears.
        if (!rc.sleep) choose_confusion_roll(0, 3);
        drive::key(choice);
        if (rc.sleep) drive::end_wait("demon is sleeping it won't fight");
        drive::wait_text("press any key for your turn");
        drive::settle();
    };
    // For sleep the counts after the three turns are 6, 5 and 6: the second cast sets 7 again and
    // the turn uses one. If casts added up or were ignored, the last count would differ.
    float full = rc.sleep ? 7.0f : 9.0f;
    demon_turn('1');
    EXPECT_EQ(turns(), full - 1);
    drive::end_wait("press any key for your turn");
    demon_turn('3');
    EXPECT_EQ(turns(), full - 2);
    drive::end_wait("press any key for your turn");
    demon_turn('1');
    EXPECT_EQ(turns(), full - 1);
    EXPECT_EQ(game_vars::spell1_uses, rc.sleep ? 2.0f : 3.0f);
}

INSTANTIATE_TEST_SUITE_P(statuses, recast,
                         testing::Values(recast_case{"sleep", 'i', "SING", true},
                                         recast_case{"confusion", 'k', "MIND", false}),
                         [](const testing::TestParamInfo<recast_case>& p) {
                             // The label becomes part of the test's name, so it must be unique in
                             // the list and hold only letters, digits and underscores.
                             return std::string(p.param.label);
                         });

TEST(hit_points, exactly_on_the_ten_percent_line_is_not_low) {
    drive::start();
    drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 3000; });
    turn_and_wait('3');
    // Both values are set while the game waits and show up when the screen is drawn again after
    // the key. Exactly a tenth of the maximum must keep the normal colour.
    game_vars::player_hp = static_cast<float>(game_vars::player_max_hp * 0.1);
    game_vars::demon_hp = static_cast<float>(game_vars::demon_max_hp * 0.1);
    drive::end_wait("press any key for your turn");
    expect_row_colour(2, 0x07);
    expect_row_colour(3, 0x07);
    turn_and_wait('3');
    float line = static_cast<float>(game_vars::demon_max_hp * 0.1);
    // One float step below the line is the largest value that counts as low. Writing it here also
    // replaces what the last attack left, which may be below 0 and would end the battle at the
    // next key.
    game_vars::demon_hp = std::nextafter(line, 0.0f);
    drive::end_wait("press any key for your turn");
    expect_row_colour(2, 0x04);
}

TEST(hit_points, a_demon_at_exactly_zero_is_defeated) {
    drive::start();
    drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 2000; });
    turn_and_wait('3');
    // The check for defeat comes after the key that ends the prompt, so a value set during the
    // wait decides it. Zero itself counts as defeated.
    game_vars::demon_hp = 0;
    drive::end_wait("press any key for your turn");
    drive::wait_text("demon defeated!!");
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("PLAYER WINS 1 TIMES!!");
}

// A demon brought to 0 or below still takes its turn, and wins if that turn leaves the
// player at 0 or below.
struct last_turn_case {
    const char* label;
    // Hit points that each side should have after the last turn, not before it.
    float demon_left, player_left;
};

void PrintTo(const last_turn_case& c, std::ostream* os) {
    *os << c.label;
}

class last_turn : public testing::TestWithParam<last_turn_case> {};

TEST_P(last_turn, the_demons_last_turn_can_still_win) {
    const last_turn_case& lc = GetParam();
    drive::start();
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 2000; });
    turn_and_wait('3');
    // Works back from the wanted result: for -50 the demon is set to 600 and the attack of 650
    // does the rest. The player is set to the demon's attack plus what should be left.
    game_vars::demon_hp = static_cast<float>(650.0 + lc.demon_left);
    game_vars::player_hp = static_cast<float>(double(b.demon_attack) + lc.player_left);
    drive::end_wait("press any key for your turn");
    // The battle ends within this turn, so the game goes straight to the spell menu prompt and
    // turn_and_wait would wait for text that never comes.
    drive::key('3');
    drive::wait_text("press any key to return to spell menu");
    drive::settle();
    expect_lines_from(7, {"ORC attacks", "you have lost!!", "press any key to return to spell menu"});
    EXPECT_EQ(game_vars::demon_hp, lc.demon_left);
    EXPECT_EQ(game_vars::player_hp, lc.player_left);
    drive::end_wait("press any key to return to spell menu");
    drive::wait_text("press x when done");
    EXPECT_EQ(row(1), "PLAYER WINS 0 TIMES!!");
}

INSTANTIATE_TEST_SUITE_P(limits, last_turn,
                         testing::Values(last_turn_case{"both_at_zero", 0, 0},
                                         last_turn_case{"both_below_zero", -50, -1}),
                         [](const testing::TestParamInfo<last_turn_case>& p) {
                             return std::string(p.param.label);
                         });

// What each spell type does from either slot.
struct slot_case {
    const char* label;
    char spell;
    const char* name;
    char slot;
    int kind;
    std::vector<std::string> lines;  // the demon's turn, before the prompt
    // Both take effect before the demon acts.
    float demon_damage, player_heal;
    // The mark expected on the demon: "@" asleep, "&" confused, empty for neither.
    const char* status;
    // Uses left in the slot that was cast from, after one cast.
    float uses_after;
};

void PrintTo(const slot_case& c, std::ostream* os) {
    *os << c.label;
}

class slot_spell : public testing::TestWithParam<slot_case> {};

TEST_P(slot_spell, the_slot_casts_its_spell) {
    const slot_case& sc = GetParam();
    drive::start();
    drive::place_spell(sc.spell, sc.slot, sc.name);
    battle_start b =
        drive::start_battle([&](const battle_start& s) { return s.kind == sc.kind && s.demon_hp > 3000; });
    float demon_hp = static_cast<float>(b.demon_hp - double(sc.demon_damage));
    // The heal is added in full to the hit points at the start of the battle, before the demon's
    // attack is taken off.
    float player_hp = static_cast<float>(double(sc.player_heal) + b.player_hp);
    std::string status = sc.status;
    // From here the expected hit points follow what the demon does: the DEVIL's action comes from
    // the model, a confused demon misses, a sleeping one does nothing, and otherwise the ORC
    // attacks.
    if (sc.kind == 3) {
        auto turn = [&](reference_generator& g, double t) {
            return reference_demon_action(g, t, 3, b.demon_attack, player_hp, demon_hp);
        };
        // The DEVIL has several possible actions. One that prints a single line is wanted, because
        // the case lists just "DEVIL attacks" after the line about sleep.
        drive::choose_turn_clock(turn, [](const demon_action& a) { return a.lines.size() == 1; });
        player_hp = turn(drive::generator(), drive::timer()).player_hp;
    } else if (status == "&") {
        choose_confusion_roll(0, 3);
    } else if (status != "@") {
        player_hp = static_cast<float>(player_hp - double(b.demon_attack));  // the ORC attacks
    }
    drive::key(sc.slot);
    // A sleeping demon stops the game at its own wait before the turn's prompt, so that is the
    // last line on the screen at this point.
    std::string last = status == "@" ? "demon is sleeping it won't fight" : "press any key for your turn";
    drive::wait_text(last);
    drive::settle();
    std::vector<std::string> lines = sc.lines;
    lines.push_back(last);
    expect_lines_from(7, lines);
    EXPECT_EQ(game_vars::demon_hp, demon_hp);
    EXPECT_EQ(game_vars::player_hp, player_hp);
    EXPECT_EQ(text_of(game_vars::demon_status), status);
    EXPECT_EQ(sc.slot == '1' ? game_vars::spell1_uses : game_vars::spell2_uses, sc.uses_after);
    if (status == "@") {
        EXPECT_EQ(game_vars::demon_sleep_turns, 7.0f);  // counted down after the wait
    }
    if (status == "&") {
        EXPECT_EQ(game_vars::demon_confusion_turns, 8.0f);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    slots, slot_spell,
    testing::Values(
        slot_case{"slot1_heal",     'q', "HEAL",    '1', 5, {"ORC attacks"},  0,    1000, "",  8},
        slot_case{"slot2_hurt",     'e', "HURT",    '2', 5, {"ORC attacks"},  2000, 0,    "",  6},
        slot_case{"slot2_sleep",    'j', "SORE",    '2', 5, {},               600,  0,    "@", 1},
        slot_case{"slot2_confuse",  'l', "PSYCHIC", '2', 5, {"demon missed"}, 750,  0,    "&", 1},
        slot_case{"slot2_devil",    'i', "SING",    '2', 3, {"the DEVIL cannot sleep", "DEVIL attacks"},
                  650, 0, "", 4}),
    [](const testing::TestParamInfo<slot_case>& p) { return std::string(p.param.label); });
// clang-format on

TEST(elf, every_turn_draws_below_three_and_never_casts) {
    drive::start();
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 4 && s.demon_hp > 5000; });
    // The expected hit points are carried through all three turns and rounded after each attack,
    // as the game variable is.
    float player_hp = b.player_hp;
    for (int wanted = 0; wanted < 3; ++wanted) {
        // The trial draws use a copy of the generator. The next statement makes the same draw on
        // the shared one, so the model ends where the game should.
        drive::choose_clock([&](reference_generator g, double t) { return g.below(t, 3) == wanted; });
        drive::generator().below(drive::timer(), 3);
        player_hp = static_cast<float>(player_hp - double(b.demon_attack));
        turn_and_wait('3');
        expect_lines_from(7, {"ELF attacks", "press any key for your turn"});
        // Each of the three possible rolls leads to the same plain attack, so the roll itself is
        // checked to show that the draw was made.
        EXPECT_EQ(game_vars::action_roll, static_cast<float>(wanted));
        // reseeded from the clock, then one step: the generator is where the model is
        EXPECT_EQ(random_state, drive::generator().state) << "roll " << wanted;
        EXPECT_EQ(game_vars::player_hp, player_hp);
        EXPECT_EQ(game_vars::player_status->length, 0);
        drive::end_wait("press any key for your turn");
    }
}

TEST(key_waits, keys_typed_before_a_wait_do_not_end_it_and_stay_queued) {
    drive::start();
    battle_start b =
        drive::start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp > 2000; });
    // Both keys go in before the game can print its turn: it stops at the page lock.
    page_lock();
    drive::key('3');
    drive::key('3');  // still queued when the turn's wait begins
    // The game cannot print its turn until the lock is released, so this has to come before the
    // wait for the prompt.
    page_unlock();
    drive::wait_text("press any key for your turn");
    drive::settle();
    drive::wait_in_key_wait();
    drive::wait_in_key_wait();
    expect_lines_from(7, {"ORC attacks", "press any key for your turn"});
    // One attack of 650 so far: the second "3" has neither ended the wait nor been played.
    EXPECT_EQ(game_vars::demon_hp, static_cast<float>(b.demon_hp - 650.0));
    // a new key ends the wait; the queued "3" is then the player's choice
    drive::end_wait("press any key for your turn");
    drive::wait_text("press any key for your turn");
    drive::settle();
    expect_lines_from(7, {"ORC attacks", "press any key for your turn"});
    // Two attacks, 1300 in all, though no new choice was typed: the second came from the queued
    // key. The key that ended the wait was not taken as a move.
    EXPECT_EQ(game_vars::demon_hp, static_cast<float>(b.demon_hp - 1300.0));
}

}  // namespace
