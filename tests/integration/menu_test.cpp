// The spell menu: its first screen, choosing and placing spells, the skill they cost,
// and the keys it ignores.
#include <gtest/gtest.h>

#include "game/game_variables.h"
#include "tests/integration/game_driver.h"
#include "tests/support/headless.h"

namespace {

// Entry r - 1 is the text of screen row r, so the array must keep exactly 16 entries in screen
// order. SORE is listed with a capital J although its key is the lower-case j.
const char* const first_menu[] = {
    "PLAYER WINS 0 TIMES!!",
    "HIGHEST WIN SCORE: 0 ",
    "Choose 2 spells, spell skill left: 33 ",
    "life left: 1700 ",
    "q - HEAL          i - SING",
    "w - HEALMORE      J - SORE",
    "e - HURT          k - MIND",
    "r - HURTMORE      l - PSYCHIC",
    "t - HELL",
    "y - STING",
    "u - STINGMORE",
    "---spell selected: --------------------",
    "1 - Set as spell 1 | 2 - set as spell 2",
    "spell 1: |uses left: 0 ",
    "spell 2: |uses left: 0 ",
    "press x when done",
};

// Fills a row with blanks to the full 80 columns. The text must not be longer than 80: the count
// is unsigned and would wrap to a huge number.
std::string padded(const std::string& s) {
    return s + std::string(80 - s.size(), ' ');
}

// Rows 1 to 16 must match to the last column and rows 17 to 25 must be blank, so leftovers
// anywhere on the page fail too.
TEST(menu, first_menu_is_exact_and_light_grey) {
    drive::start();
    for (int r = 1; r <= 16; ++r) EXPECT_EQ(drive::row80(r), padded(first_menu[r - 1])) << "row " << r;
    for (int r = 17; r <= 25; ++r) EXPECT_EQ(drive::row80(r), std::string(80, ' ')) << "row " << r;
    for (int r = 1; r <= 25; ++r) {
        // ASSERT stops at the first wrong cell; a wrong colour would otherwise report up to 2000
        // failures.
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(headless_attr(c, r), 0x07) << "cell " << c << "," << r;
    }
}

// One spell as the menu should store it. Name and uses can be checked on the screen, type and
// power only in the game's variables.
struct spell_case {
    char key;
    const char* name;
    const char* type;
    float power;
    int uses;
};
// clang-format off
const spell_case spell_table[] = {
    {'q', "HEAL",      "+", 1000, 9},
    {'e', "HURT",      "-", 2000, 7},
    {'w', "HEALMORE",  "+", 4000, 1},
    {'r', "HURTMORE",  "-", 5000, 2},
    {'t', "HELL",      "-", 8000, 1},
    {'y', "STING",     "$", 110,  7},
    {'u', "STINGMORE", "$", 600,  3},
    {'i', "SING",      "@", 0,    4},
    {'j', "SORE",      "@", 600,  2},
    {'k', "MIND",      "&", 25,   5},
    {'l', "PSYCHIC",   "&", 750,  2},
};
// clang-format on

std::string text_of(const rt_string* s) {
    // The stored length bounds the copy, so the bytes need no terminating zero.
    return std::string(reinterpret_cast<const char*>(s->data), s->length);
}

// Walks through all eleven spells in one menu, alternating the slots, so each placement from the
// third on also overwrites an older spell. The skill goes from 33 down to 22.
TEST(menu, every_spell_key_selects_its_row_and_placing_costs_one_skill_point) {
    drive::start();
    int skill = 33;
    int n = 0;
    for (const spell_case& s : spell_table) {
        char slot = (n++ % 2 == 0) ? '1' : '2';
        drive::menu_key(s.key, std::string("---spell selected: ") + s.name + "--------------------");
        // Checked between the two keys: choosing a spell must cost nothing, only placing it does.
        EXPECT_EQ(drive::row(3), "Choose 2 spells, spell skill left: " + std::to_string(skill));
        drive::key(slot);
        --skill;
        drive::wait_text("spell skill left: " + std::to_string(skill) + " ");
        // The skill stands on row 3, above the slots, so seeing the new number does not yet prove
        // that rows 14 and 15 are drawn.
        drive::settle();
        int slot_row = slot == '1' ? 14 : 15;
        EXPECT_EQ(drive::row(slot_row),
                  std::string("spell ") + slot + ": " + s.name + "|uses left: " + std::to_string(s.uses))
            << s.name;
        // placing keeps the selection
        EXPECT_EQ(drive::row(12), std::string("---spell selected: ") + s.name + "--------------------");
        // the type and power are not shown; they went into the slot with the name
        const rt_string* type = slot == '1' ? game_vars::spell1_type : game_vars::spell2_type;
        float power = slot == '1' ? game_vars::spell1_power : game_vars::spell2_power;
        EXPECT_EQ(text_of(type), s.type) << s.name;
        EXPECT_EQ(power, s.power) << s.name;
    }
}

// Four placements take the skill from 33 to 29, whether the selection is empty, new to the slot or
// already in the other one.
TEST(menu, empty_selection_placement_and_same_spell_in_both_slots) {
    drive::start();
    // Nothing is selected yet, and still the placement costs a point; the slot keeps its empty
    // name and 0 uses.
    drive::menu_key('1', "spell skill left: 32 ");
    EXPECT_EQ(drive::row(14), "spell 1: |uses left: 0");
    // The dash after the name ends it, so that HEALMORE cannot pass for HEAL.
    drive::menu_key('q', "spell selected: HEAL-");
    drive::menu_key('1', "spell skill left: 31 ");
    drive::menu_key('2', "spell skill left: 30 ");
    EXPECT_EQ(drive::row(14), "spell 1: HEAL|uses left: 9");
    EXPECT_EQ(drive::row(15), "spell 2: HEAL|uses left: 9");
    // a placement over a full slot overwrites it and costs again
    drive::menu_key('t', "spell selected: HELL-");
    drive::menu_key('1', "spell skill left: 29 ");
    EXPECT_EQ(drive::row(14), "spell 1: HELL|uses left: 1");
    EXPECT_EQ(drive::row(15), "spell 2: HEAL|uses left: 9");
}

TEST(menu, capital_j_and_other_keys_select_nothing) {
    drive::start();
    // The capitals check that case matters, and '3' is the first digit past the two slots.
    for (char c : {'J', 'Q', 'z', '3', ' '}) drive::key(c);
    // the keys are read in order: once "1" has placed the selection, the others were seen
    drive::menu_key('1', "spell skill left: 32 ");
    EXPECT_EQ(drive::row(12), "---spell selected: --------------------");
    EXPECT_EQ(drive::row(14), "spell 1: |uses left: 0");
    drive::menu_key('j', "spell selected: SORE-");
}

// Keys that do nothing leave no trace to wait for, so the test sends 1 and 2 and then waits for
// the effect of a later key.
TEST(menu, with_no_skill_left_slots_cannot_be_set_but_spells_can_be_chosen) {
    drive::start();
    drive::spend_skill(33, 33);
    EXPECT_EQ(drive::row(3), "Choose 2 spells, spell skill left: 0");
    drive::menu_key('q', "spell selected: HEAL-");
    drive::key('1');
    drive::key('2');
    // Once HEALMORE shows as selected, the two slot keys before it have been read, and the rows
    // below can be checked for no change.
    drive::menu_key('w', "spell selected: HEALMORE-");
    EXPECT_EQ(drive::row(14), "spell 1: |uses left: 0");
    EXPECT_EQ(drive::row(15), "spell 2: |uses left: 0");
    EXPECT_EQ(drive::row(3), "Choose 2 spells, spell skill left: 0");
    // "x" still starts a battle, and it costs a life point
    drive::start_battle([](const battle_start&) { return true; });
    // The game starts with 1700 life points, and one battle has been started.
    EXPECT_EQ(game_vars::life, 1699.0f);
}

struct life_case {
    float life;
    bool warning;
};

// GoogleTest finds this overload through the parameter's type, so it must stay in the same
// namespace as life_case. Without it a failure would show the raw bytes.
void PrintTo(const life_case& c, std::ostream* os) {
    *os << "life " << c.life;
}

class menu_life : public testing::TestWithParam<life_case> {};

TEST_P(menu_life, warning_lines_appear_only_below_400) {
    drive::start();
    // A life this low takes over a thousand battles to reach; set it while the menu
    // loop polls for keys (it reads life only on "x"), then redraw with a spell key.
    game_vars::life = GetParam().life;
    drive::menu_key('q', "spell selected: HEAL-");
    // No blank follows the colon because reference_number supplies the sign place: 400 gives "
    // 400" and -3 gives "-3".
    EXPECT_EQ(drive::row(4), "life left:" + reference_number(GetParam().life));
    // The warning takes rows 5 and 6 and pushes the spell list down to row 7, so the closing line
    // moves from row 16 to row 18.
    int spells_row = 5;
    if (GetParam().warning) {
        EXPECT_EQ(drive::row(5), "life level too low. you are no longer");
        EXPECT_EQ(drive::row(6), "protected by magic!");
        spells_row = 7;
    }
    EXPECT_EQ(drive::row(spells_row), "q - HEAL          i - SING");
    EXPECT_EQ(drive::row(spells_row + 11), "press x when done");
}

// 400 and 399 lie on either side of the limit, -3 checks a negative number, and 1700 is the value
// a new game starts with.
INSTANTIATE_TEST_SUITE_P(levels, menu_life,
                         testing::Values(life_case{400, false}, life_case{399, true}, life_case{-3, true},
                                         life_case{1700, false}));

}  // namespace
