// The spell-battle game: one routine of numbered statements, run on game_thread.
// Each statement names its line number, which the statement hook reports in error
// dialogs; labels are the game's jump targets, named after their numbers.
//
//   DO(line, work)   one statement: its work, then release temporaries and the hook
//   IF(line, cond)   a test statement; true also when its evaluation left an error
//   PRINT(line, ...) a printing statement, piece by piece
//   LABEL(line)      a label statement: only the hook when an event is pending
#include "game/game_routine.h"

#include <cstdint>

#include "game/game_variables.h"
#include "game/statement_contract.h"
#include "runtime/control/error_numbers.h"
#include "runtime/control/runtime_error.h"
#include "runtime/display/keyboard.h"
#include "runtime/files/file_open.h"
#include "runtime/files/file_values.h"
#include "runtime/platform/platform_fpu.h"
#include "runtime/screen/console.h"
#include "runtime/startup/program_end.h"
#include "runtime/values/string_ops.h"

namespace game_vars {
// These live at namespace scope, so the numbers start at zero and the text pointers at null. Wins
// and win_streak are not set at the routine's start and rely on that zero. The same zero in
// spell1_uses and spell2_uses makes a slot that was never filled count as having no uses left.
float spell_skill, life, high_wins, wins, win_streak;
rt_string *selected_spell_name, *selected_spell_type;
float selected_spell_power, selected_spell_uses;
rt_string *spell1_name, *spell1_type;
float spell1_power, spell1_uses;
rt_string *spell2_name, *spell2_type;
float spell2_power, spell2_uses;
rt_string* key_text;
float player_hp, player_max_hp, player_attack;
rt_string* player_status;
float player_sleep_turns, player_poison_damage, player_low_line;
float demon_kind;
rt_string* demon_name;
float demon_hp, demon_max_hp, demon_attack;
rt_string* demon_status;
float demon_poison_damage, demon_sleep_turns, demon_confusion_turns, demon_low_line;
float ghost_weakened;
float confusion_roll, dragon_roll, fire_damage, action_roll, spell_roll;
}  // namespace game_vars

namespace {
// Guards the one-time work at entry: if the routine is entered again, the text variables keep
// their descriptors and the precision is not set a second time.
bool variables_created = false;
bool precision_set = false;

// The handler takes no argument, so whatever exception the platform passes on here is reported as
// division by zero.
void on_fpu_exception() {
    runtime_error(err_division_by_zero);
}

// Must run before the first statement that touches a text variable, as the pointers are null until
// then.
void create_variables() {
    using namespace game_vars;
    // The list holds the addresses of the pointers, so the loop can fill in the variables
    // themselves. A new text variable of the game has to be added here too.
    for (rt_string** text :
         {&selected_spell_name, &selected_spell_type, &spell1_name, &spell1_type, &spell2_name, &spell2_type,
          &key_text, &player_status, &demon_name, &demon_status}) {
        *text = string_new(0, false);
    }
    // the numbers are zero from program load
}

// The spell rows of the menu: what a spell key puts into the selection.
void select_spell(unsigned line, const char* name, const char* type, float power, float uses) {
    using namespace game_vars;
    // The four assignments are four statements sharing one number, so temporaries are released and
    // the hook runs after each of them, and an error in any of them is reported under the menu
    // key's number.
    string_assign(selected_spell_name, literal(name));
    end_statement(line);
    string_assign(selected_spell_type, literal(type));
    end_statement(line);
    selected_spell_power = power;
    end_statement(line);
    selected_spell_uses = uses;
    end_statement(line);
}

// Refers to the variable itself and not to a copy, which lets get_value fill it and put_value read
// it. The 4 is the size of a float in bytes.
value_reference reference_to(float& variable) {
    return value_reference{&variable, 4};
}
}  // namespace

// Variadic so that the work may contain bare commas. The do/while(0) wrapper makes the expansion
// one statement, so DO can be the unbraced body of an IF.
#define DO(line, ...)        \
    do {                     \
        __VA_ARGS__;         \
        end_statement(line); \
    } while (0)
// Expands to a plain if, so an else can follow it. The condition is evaluated before
// test_statement is entered, and the body must end its own statements with DO or PRINT.
#define IF(line, condition) if (test_statement(line, (condition)))
// The braces turn the pieces into one list, which is how texts, text variables and numbers can be
// mixed in a single call.
#define PRINT(line, ...) print_statement(line, {__VA_ARGS__})
#define LABEL(line) end_statement(line)

namespace {
// "Set as spell 1/2" at the menu (all on `line`): the selected spell goes into the slot.
void place_in_slot(unsigned line, rt_string*& name, rt_string*& type, float& power, float& uses) {
    using namespace game_vars;
    // The slot's variables come in by reference, so one function serves both slots. Whatever the
    // slot held is replaced, uses included: putting HURT over a HURT with 2 uses left brings it
    // back to 7.
    DO(line, string_assign(name, selected_spell_name));
    DO(line, string_assign(type, selected_spell_type));
    DO(line, power = selected_spell_power);
    DO(line, uses = selected_spell_uses);
    // The menu lets nobody in here with a skill of 0, so the count goes from 33 down to exactly 0
    // in steps of one. As in the other sums of the game, the operand is widened first so that the
    // arithmetic is done in double before the result goes back into a float.
    DO(line, spell_skill = stored(double(spell_skill) - 1));
}

// Tells game_routine where to go on, since its labels cannot be jumped to from another function.
enum slot_cast_result { slot_has_no_uses, devil_cannot_sleep, slot_cast };

// Casting the spell in one slot, on lines first .. first + 12 (slot 1 from 193, slot 2
// from 208): the uses left, the DEVIL that cannot sleep, then the spell's effect.
slot_cast_result cast_from_slot(unsigned first, rt_string* type, float power, float& uses) {
    using namespace game_vars;
    // Tested before anything else, so an empty slot changes nothing; the caller returns to L5000
    // and the player chooses again.
    IF(first, uses == 0) return slot_has_no_uses;
    // The DEVIL test comes before any effect and before the count of uses, so a refused sleep
    // spell costs no use. The caller then carries on with the plain attack, so the player's turn
    // is not lost.
    IF(first + 1, text_is(type, "@")) {
        IF(first + 2, text_is(demon_name, "DEVIL")) {
            PRINT(first + 3, "the DEVIL cannot sleep");
            return devil_cannot_sleep;
        }
    }
    // A spell has a single type mark, so only one of these tests matches. The offsets skip from 3
    // to 7 to keep each statement's own number in error dialogs.
    IF(first + 7, text_is(type, "-")) DO(first + 7, demon_hp = stored(double(demon_hp) - power));
    // There is no upper limit: healing can lift player_hp above player_max_hp.
    IF(first + 8, text_is(type, "+")) DO(first + 8, player_hp = stored(double(power) + player_hp));
    IF(first + 9, text_is(type, "$")) {
        // demon_status holds one mark at a time, so a new poison, sleep or confusion spell
        // replaces the one in effect.
        DO(first + 9, string_assign(demon_status, literal("$")));
        // The damage per turn comes from the demon's full HP and not from the spell's power: a
        // demon that began with 10000 loses 500 each turn.
        DO(first + 9, demon_poison_damage = stored(double(demon_max_hp) * 0.05));
    }
    IF(first + 10, text_is(type, "@")) {
        DO(first + 10, string_assign(demon_status, literal("@")));
        // The demon's turn tests for 0 before it counts down, so 7 means seven turns slept
        // through, the first right after the cast; on the eighth the mark is cleared and the demon
        // acts.
        DO(first + 10, demon_sleep_turns = 7);
        // SING has power 0 and only puts the demon to sleep, while SORE also takes 600 HP.
        DO(first + 10, demon_hp = stored(double(demon_hp) - power));
    }
    IF(first + 11, text_is(type, "&")) {
        DO(first + 11, string_assign(demon_status, literal("&")));
        // Counted like the sleep turns: nine confused turns, then the mark is cleared.
        DO(first + 11, demon_confusion_turns = 9);
        DO(first + 11, demon_hp = stored(double(demon_hp) - power));
    }
    // uses refers to the slot's own variable, so the next battle screen shows the lower number.
    DO(first + 12, uses = stored(double(uses) - 1));
    return slot_cast;
}
}  // namespace

// clang-format off
void game_routine() {
    using namespace game_vars;

    // ---- entry --------------------------------------------------------------------
    if (!precision_set) {
        // Done ahead of all arithmetic, so that every statement of the game computes under the
        // same setting.
        platform_set_extended_precision();
        precision_set = true;
    }
    // Not guarded by a flag, so the handler is installed again at each entry, before the first
    // statement can raise an exception.
    platform_on_fpu_exception(on_fpu_exception);
    statement_contract_enter();
    // Creating the strings a second time would lose the pointers to the first set.
    if (!variables_created) {
        create_variables();
        variables_created = true;
    }
    // (no chain-resume check: this program is never started by another)

    // ---- start: the record from HIWINS.DAT ------------------------------------------
    DO(1, spell_skill = 33);
    DO(2, life = 1700);
    DO(3, open_file(literal("HIWINS.DAT"), file_mode_binary, 0, 0, 1, 0, false));
    // Read before the menu is first drawn, because the menu prints high_wins.
    DO(4, get_value(1, 4, reference_to(high_wins), true));
    DO(5, close_file(1, true));

    // ---- continue check -------------------------------------------------------------
L100:
    // Reached at the start and after every battle, won or lost; the only place that decides
    // whether the game goes on.
    LABEL(6);
    // Skill that runs out in the menu does not end the game at once: the player can still press x
    // and fight with the slots as filled, and the game ends on the return here.
    IF(7, spell_skill == 0) goto L600;
    IF(8, life == 0) goto L600;
    goto L101;

    // ---- game over and the record -----------------------------------------------------
L600:
    LABEL(10);
    PRINT(11, "you are out of spell learning skill or life....");
    PRINT(12, "---------------- GAME OVER --------------------");
    DO(13, open_file(literal("HIWINS.DAT"), file_mode_binary, 0, 0, 1, 0, false));
    // Read again just before the comparison, so that wins is measured against what the file holds
    // now.
    DO(14, get_value(1, 4, reference_to(high_wins), true));
    // Strictly greater: equalling the record neither prints the message nor writes the file.
    IF(15, wins > high_wins) {
        PRINT(15, "new HI WINS SCORE!!", wins);
        // Uses the same leading arguments as the reads around it, so the new record lands where
        // the next read looks for it.
        DO(15, put_value(1, 4, reference_to(wins), true));
    }
    DO(16, get_value(1, 4, reference_to(high_wins), true));
    DO(17, close_file(1, true));
    // Control must not come back from here, as the next statement is the spell menu.
    program_end();  // line 18

    // ---- spell menu ---------------------------------------------------------------------
L101:
    // Jumped to whenever the selection or a slot has changed, to draw the menu with the new
    // values. Keys that change nothing go back to L38 and leave the screen alone.
    LABEL(19);
    DO(20, clear_screen(0, 0, 0));
    PRINT(21, "PLAYER WINS", wins, "TIMES!!");
    PRINT(22, "HIGHEST WIN SCORE:", high_wins);
    PRINT(23, "Choose 2 spells, spell skill left:", spell_skill);
    PRINT(24, "life left:", life);
    // The same limit of 400 is used in the plain attack, which costs a point of life below it.
    IF(25, life < 400) {
        PRINT(25, "life level too low. you are no longer");
        PRINT(25, "protected by magic!");
    }
    PRINT(26, "q - HEAL          i - SING");
    PRINT(27, "w - HEALMORE      J - SORE");
    PRINT(28, "e - HURT          k - MIND");
    PRINT(29, "r - HURTMORE      l - PSYCHIC");
    PRINT(30, "t - HELL");
    PRINT(31, "y - STING");
    PRINT(32, "u - STINGMORE");
    PRINT(33, "---spell selected: ", selected_spell_name, "--------------------");
    PRINT(34, "1 - Set as spell 1 | 2 - set as spell 2");
    PRINT(35, "spell 1: ", spell1_name, "|uses left:", spell1_uses);
    PRINT(36, "spell 2: ", spell2_name, "|uses left:", spell2_uses);
    PRINT(37, "press x when done");
L38:
    // Polling loop: while no key is waiting key_text is empty, matches none of the tests below and
    // comes back here through the else of the x test.
    LABEL(38);
    // The key is kept in a variable because the temporaries are released at the end of the
    // statement, and the tests below still need it.
    DO(39, string_assign(key_text, read_key()));
    // Choosing a spell only fills the selection and costs nothing; skill is spent when the
    // selection is put into a slot. The type marks are interpreted in cast_from_slot.
    IF(40, text_is(key_text, "q")) { select_spell(40, "HEAL",      "+", 1000, 9); goto L101; }
    IF(41, text_is(key_text, "e")) { select_spell(41, "HURT",      "-", 2000, 7); goto L101; }
    IF(42, text_is(key_text, "w")) { select_spell(42, "HEALMORE",  "+", 4000, 1); goto L101; }
    IF(43, text_is(key_text, "r")) { select_spell(43, "HURTMORE",  "-", 5000, 2); goto L101; }
    IF(44, text_is(key_text, "t")) { select_spell(44, "HELL",      "-", 8000, 1); goto L101; }
    IF(45, text_is(key_text, "y")) { select_spell(45, "STING",     "$", 110,  7); goto L101; }
    IF(46, text_is(key_text, "u")) { select_spell(46, "STINGMORE", "$", 600,  3); goto L101; }
    IF(47, text_is(key_text, "i")) { select_spell(47, "SING",      "@", 0,    4); goto L101; }
    IF(48, text_is(key_text, "j")) { select_spell(48, "SORE",      "@", 600,  2); goto L101; }
    IF(49, text_is(key_text, "k")) { select_spell(49, "MIND",      "&", 25,   5); goto L101; }
    IF(50, text_is(key_text, "l")) { select_spell(50, "PSYCHIC",   "&", 750,  2); goto L101; }
    // With no skill left the keys 1 and 2 are passed over, so the slots stay as they are, but x
    // still works.
    IF(51, spell_skill == 0) goto L1222;
    IF(52, text_is(key_text, "1")) {
        place_in_slot(52, spell1_name, spell1_type, spell1_power, spell1_uses);
        goto L101;
    }
    IF(53, text_is(key_text, "2")) {
        place_in_slot(53, spell2_name, spell2_type, spell2_power, spell2_uses);
        goto L101;
    }
L1222:
    LABEL(54);
    IF(55, text_is(key_text, "x")) {
        // Every battle costs one life, taken before it starts. Control then falls through to L900.
        DO(55, life = stored(double(life) - 1));
    } else {
        goto L38;
    }

    // ---- battle set-up: the player --------------------------------------------------------
L900:
    // Draws again until the value is high enough: 3000 comes back here, 8000 is kept. The player
    // therefore starts with at least 7500 and less than 12000 HP.
    LABEL(57);
    DO(58, reseed_from_clock());
    DO(59, player_hp = random_below(12000));
    IF(60, player_hp < 7500) goto L900;
    // Set anew for each battle because a fight with the GHOST cuts it down.
    DO(61, player_attack = 650);
    // Taken only after the loop has accepted a value, and left alone for the rest of the battle.
    DO(62, player_max_hp = player_hp);

    // ---- battle set-up: the demon ----------------------------------------------------------
    LABEL(63);  // label 1000 (no jump reaches it)
    DO(64, clear_screen(0, 0, 0));
    DO(65, reseed_from_clock());
    // The six blocks below compare with 0 to 5, so the draw must be a whole number in that range;
    // otherwise the name, HP and attack of the previous demon would stay in place.
    DO(66, demon_kind = random_below(6));
    IF(67, demon_kind == 0) {
        DO(68, string_assign(demon_name, literal("DRAGON")));
// Each demon's block has two retry loops of this shape, one for HP and one for the attack. For the
// DRAGON they give HP from 2000 to below 15000 and an attack from 200 to below 600.
L1001:  LABEL(69);
        DO(70, reseed_from_clock());
        DO(71, demon_hp = random_below(15000));
        IF(72, demon_hp < 2000) goto L1001;
L1002:  LABEL(74);
        DO(75, reseed_from_clock());
        DO(76, demon_attack = random_below(600));
        IF(77, demon_attack < 200) goto L1002;
    }
    IF(79, demon_kind == 1) {
        DO(80, string_assign(demon_name, literal("GHOST")));
L1003:  LABEL(81);
        DO(82, reseed_from_clock());
        DO(83, demon_hp = random_below(20000));
        IF(84, demon_hp < 5000) goto L1003;
L1004:  LABEL(86);
        DO(87, reseed_from_clock());
        DO(88, demon_attack = random_below(900));
        IF(89, demon_attack < 25) goto L1004;
    }
    IF(91, demon_kind == 2) {
        DO(92, string_assign(demon_name, literal("MAGE")));
L1005:  LABEL(93);
        DO(94, reseed_from_clock());
        DO(95, demon_hp = random_below(20000));
        IF(96, demon_hp < 5000) goto L1005;
L1006:  LABEL(98);
        DO(99, reseed_from_clock());
        DO(100, demon_attack = random_below(700));
        IF(101, demon_attack < 100) goto L1006;
    }
    IF(103, demon_kind == 3) {
        DO(104, string_assign(demon_name, literal("DEVIL")));
L1007:  LABEL(105);
        DO(106, reseed_from_clock());
        DO(107, demon_hp = random_below(10999));
        IF(108, demon_hp < 8000) goto L1007;
L1008:  LABEL(110);
        DO(111, reseed_from_clock());
        DO(112, demon_attack = random_below(900));
        IF(113, demon_attack < 225) goto L1008;
    }
    IF(115, demon_kind == 4) {
        DO(116, string_assign(demon_name, literal("ELF")));
L1009:  LABEL(117);
        DO(118, reseed_from_clock());
        DO(119, demon_hp = random_below(17500));
        IF(120, demon_hp < 750) goto L1009;
L1011:  LABEL(122);
        DO(123, reseed_from_clock());
        DO(124, demon_attack = random_below(600));
        IF(125, demon_attack < 75) goto L1011;
    }
    IF(127, demon_kind == 5) {
        DO(128, string_assign(demon_name, literal("ORC")));
L1012:  LABEL(129);
        DO(130, reseed_from_clock());
        DO(131, demon_hp = random_below(9000));
        IF(132, demon_hp < 350) goto L1012;
L1013:  LABEL(134);
        DO(135, reseed_from_clock());
        DO(136, demon_attack = random_below(800));
        IF(137, demon_attack < 250) goto L1013;
    }
    // The full HP is kept for the low-HP colour and the poison damage, both of which are fractions
    // of it.
    DO(139, demon_max_hp = demon_hp);

    // ---- the player's turn: victory, or the battle screen ----------------------------------
L5000:
    // The player's turn starts here, and also starts over here after an empty slot or on waking
    // up. Victory is tested only at this point, so a demon brought to 0 by the player still takes
    // its turn first, and a player who falls in that turn has lost.
    LABEL(141);
    IF(142, demon_hp <= 0) {
        PRINT(143, "demon defeated!!");
        DO(144, wins = stored(double(wins) + 1));
        PRINT(145, "press any key to return to spell menu");
        DO(146, wait_key(0, 0));
        DO(147, win_streak = stored(double(win_streak) + 1));
        // Twenty wins in a row earn 150 life, and the count restarts. A defeat sets it back to 0
        // as well.
        IF(148, win_streak == 20) {
            DO(148, life = stored(double(life) + 150));
            DO(148, win_streak = 0);
        }
        DO(149, string_assign(player_status, literal("")));
        // The mark would otherwise pass to the next demon, as the battle set-up does not touch it.
        DO(150, string_assign(demon_status, literal("")));
        // Goes together with the attack being set back to 650 in the set-up: with the flag left at
        // 1, the next GHOST would not weaken the player.
        DO(151, ghost_weakened = 0);
        goto L100;
    }
    DO(155, clear_screen(0, 0, 0));
    DO(156, set_color(7, 0, 0, colour_foreground_given));
    PRINT(157, "------------------------------------------------------------");
    // The colour has to be set before the demon's name is printed. Without a mark, the 7 set above
    // stays in force.
    IF(158, text_is(demon_status, "@")) DO(158, set_color(3, 0, 0, colour_foreground_given));
    IF(159, text_is(demon_status, "$")) DO(159, set_color(2, 0, 0, colour_foreground_given));
    IF(160, text_is(demon_status, "&")) DO(160, set_color(5, 0, 0, colour_foreground_given));
    DO(161, demon_low_line = stored(double(demon_max_hp) * 0.1));
    // Comes after the status colours and so wins over them: with a full HP of 9000 the limit is
    // 900, and a sleeping demon at 850 is shown in colour 4, not 3.
    IF(162, demon_hp < demon_low_line) DO(162, set_color(4, 0, 0, colour_foreground_given));
    PRINT(163, "Demon:", demon_name);
    // Ends the demon's colour, so that it does not run on into the player's lines.
    DO(164, set_color(7, 0, 0, colour_foreground_given));
    DO(165, player_low_line = stored(double(player_max_hp) * 0.1));
    IF(166, player_hp < player_low_line) DO(166, set_color(4, 0, 0, colour_foreground_given));
    IF(167, text_is(player_status, "$")) {
        PRINT(168, "you took damage for being poisoned");
        DO(169, player_hp = stored(double(player_hp) - player_poison_damage));
    }
    // Here the order is the other way round than for the demon: the status is tested after the low
    // HP, so a sleeping player's HP appears in colour 3 even when low.
    IF(172, text_is(player_status, "@")) DO(172, set_color(3, 0, 0, colour_foreground_given));
    IF(173, text_is(player_status, "$")) DO(173, set_color(2, 0, 0, colour_foreground_given));
    PRINT(175, "Your HP:", player_hp);
    DO(176, set_color(7, 0, 0, colour_foreground_given));
    PRINT(177, "1 - use spell 1:", spell1_name, "|uses left:", spell1_uses);
    PRINT(178, "2 - use spell 2:", spell2_name, "|uses left:", spell2_uses);
    PRINT(179, "3 - attack");

    // ---- the player's sleep ---------------------------------------------------------------
    IF(180, text_is(player_status, "@")) {
        // Counted like the demon's sleep: seven turns lost, then the mark is cleared and the
        // screen drawn again without its colour.
        IF(181, player_sleep_turns == 0) {
            DO(181, string_assign(player_status, literal("")));
            goto L5000;
        }
        PRINT(182, "you are sleeping. press any key to continue");
        DO(182, wait_key(0, 0));
        DO(183, player_sleep_turns = stored(double(player_sleep_turns) - 1));
        // The player's choice is skipped, and the demon takes its turn.
        goto L6500;
    }

    // ---- the player's choice -------------------------------------------------------------
L186:
    // Polls without drawing; any key other than 1, 2 and 3 is ignored.
    LABEL(186);
    DO(187, string_assign(key_text, read_key()));
    IF(188, text_is(key_text, "1")) goto L5100;
    IF(189, text_is(key_text, "2")) goto L5300;
    IF(190, text_is(key_text, "3")) goto L6000;
    goto L186;

    // ---- spell 1 ------------------------------------------------------------------------
L5100:
    LABEL(192);
    // Every result leads to a jump, so control does not run on into the code for spell 2.
    switch (cast_from_slot(193, spell1_type, spell1_power, spell1_uses)) {
        case slot_has_no_uses: goto L5000;
        // The refused sleep spell turns into a plain attack.
        case devil_cannot_sleep: goto L6000;
        case slot_cast: goto L6500;
    }

    // ---- spell 2 ------------------------------------------------------------------------
L5300:
    LABEL(207);
    // The same function as for slot 1; only the first statement number and the slot's variables
    // differ.
    switch (cast_from_slot(208, spell2_type, spell2_power, spell2_uses)) {
        case slot_has_no_uses: goto L5000;
        case devil_cannot_sleep: goto L6000;
        case slot_cast: goto L6500;
    }

    // ---- the plain attack ---------------------------------------------------------------
L6000:
    LABEL(222);
    // The attack is cut once per battle. Without this test each blow at the GHOST would shrink it
    // again: 650 to 97.5, then to about 14.6.
    IF(223, ghost_weakened == 1) goto L6001;
    IF(224, text_is(demon_name, "GHOST")) {
        DO(224, player_attack = stored(double(player_attack) * 0.15));
        DO(224, ghost_weakened = 1);
    }
L6001:
    LABEL(225);
    DO(226, demon_hp = stored(double(demon_hp) - player_attack));
    // Only this path charges life during a battle; spells that take effect do not pass through it.
    IF(227, life < 400) DO(227, life = stored(double(life) - 1));
    goto L6500;

    // ---- the demon's turn: its status ----------------------------------------------------
L6500:
    // Also jumped to when sleep or confusion has just run out. The mark is empty by then, so the
    // second pass goes straight to the demon's action and the demon acts in the same turn.
    LABEL(228);
    IF(229, text_is(demon_status, "$")) {
        PRINT(230, "demon is hurt by poison");
        // Poison has no turn count: it works until another status spell replaces the mark or the
        // battle ends. A poisoned demon still acts.
        DO(231, demon_hp = stored(double(demon_hp) - demon_poison_damage));
    }
    IF(233, text_is(demon_status, "@")) {
        IF(234, demon_sleep_turns == 0) {
            DO(234, string_assign(demon_status, literal("")));
            goto L6500;
        }
        PRINT(235, "demon is sleeping it won't fight");
        DO(236, wait_key(0, 0));
        DO(237, demon_sleep_turns = stored(double(demon_sleep_turns) - 1));
        // A sleeping demon skips its action, but the player's HP is still checked at L7000.
        goto L7000;
    }
    IF(240, text_is_not(demon_status, "&")) goto L6777;
    IF(241, demon_confusion_turns == 0) {
        DO(241, string_assign(demon_status, literal("")));
        goto L6500;
    }
    // Counted down before the roll, so a turn in which the demon acts normally also uses up one of
    // the nine.
    DO(242, demon_confusion_turns = stored(double(demon_confusion_turns) - 1));
    DO(243, reseed_from_clock());
    DO(244, confusion_roll = random_below(9));
    // Of the nine rolls, 0 to 3 make the demon miss, 4 to 7 cost it 250 HP, and 8 falls through to
    // its normal action.
    IF(245, confusion_roll >= 0 && confusion_roll <= 3) {
        PRINT(246, "demon missed");
        goto L7000;
    }
    IF(251, confusion_roll >= 4 && confusion_roll <= 7) {
        PRINT(253, "demon hurts itself");
        DO(254, demon_hp = stored(double(demon_hp) - 250));
        goto L7000;
    }
    // a roll of 8 (line 258): the demon acts normally

    // ---- the demon's action --------------------------------------------------------------
L6777:
    // Exactly one block below runs, chosen by name, so the texts must match those assigned in the
    // battle set-up.
    LABEL(260);
    IF(261, text_is(demon_name, "DRAGON")) {
        DO(262, reseed_from_clock());
        DO(263, dragon_roll = random_below(4));
        // One roll in four doubles the blow: an attack of 300 takes 600 HP. Unlike the spells of
        // the other demons, the fire replaces the normal attack.
        IF(264, dragon_roll == 3) {
            PRINT(265, "DRAGON used fire");
            DO(266, fire_damage = stored(double(demon_attack) + demon_attack));
            DO(266, player_hp = stored(double(player_hp) - fire_damage));
        } else {
            PRINT(268, "DRAGON attacks");
            DO(269, player_hp = stored(double(player_hp) - demon_attack));
        }
    }
    IF(272, text_is(demon_name, "GHOST")) {
        DO(273, reseed_from_clock());
        DO(274, action_roll = random_below(10));
        // The sleep comes on top of the attack below. Cast on a player who already sleeps, it sets
        // the count back to 7.
        IF(275, action_roll == 9) {
            PRINT(276, "GHOST casts SLEEP");
            DO(277, player_sleep_turns = 7);
            DO(278, string_assign(player_status, literal("@")));
        }
        PRINT(280, "GHOST attacks");
        DO(281, player_hp = stored(double(player_hp) - demon_attack));
    }
    IF(283, text_is(demon_name, "MAGE")) {
        DO(284, reseed_from_clock());
        DO(285, action_roll = random_below(10));
        // Nine rolls in ten go straight to the attack. After a spell, control runs on into L300,
        // so the MAGE attacks in either case.
        IF(286, action_roll != 9) goto L300;
        DO(287, reseed_from_clock());
        DO(288, spell_roll = random_below(5));
        IF(289, spell_roll >= 0 && spell_roll < 4) {
            PRINT(291, "MAGE casts HEAL");
            // Not limited by demon_max_hp, which keeps its value, so the low-HP limit and the
            // poison damage do not change.
            DO(292, demon_hp = stored(double(demon_hp) + 2500));
        }
        IF(295, spell_roll == 4) {
            PRINT(296, "MAGE casts HELL");
            DO(297, player_hp = stored(double(player_hp) - 5000));
        }
L300:
        PRINT(300, "MAGE attacks");
        DO(301, player_hp = stored(double(player_hp) - demon_attack));
    }
    IF(303, text_is(demon_name, "DEVIL")) {
        DO(304, reseed_from_clock());
        DO(305, action_roll = random_below(5));
        // Built like the MAGE's turn, with a spell in one roll out of five. The spell's damage
        // adds to the blow: HURT with an attack of 300 takes 2800 HP.
        IF(306, action_roll != 4) goto L320;
        DO(307, reseed_from_clock());
        DO(308, spell_roll = random_below(5));
        IF(309, spell_roll >= 0 && spell_roll < 4) {
            PRINT(311, "DEVIL casts HURT");
            DO(312, player_hp = stored(double(player_hp) - 2500));
        }
        IF(315, spell_roll == 4) {
            PRINT(316, "DEVIL casts HELL");
            DO(317, player_hp = stored(double(player_hp) - 6000));
        }
L320:
        PRINT(320, "DEVIL attacks");
        DO(321, player_hp = stored(double(player_hp) - demon_attack));
    }
    IF(323, text_is(demon_name, "ELF")) {
        DO(324, reseed_from_clock());
        DO(325, action_roll = random_below(3));
        // a roll below 3 never equals 4: the ELF's spells are never cast
        IF(326, action_roll != 4) goto L341;
        DO(327, reseed_from_clock());
        DO(328, spell_roll = random_below(5));
        IF(329, spell_roll >= 0 && spell_roll < 2) {
            PRINT(331, "ELF casts HURT");
            DO(332, player_hp = stored(double(player_hp) - 2500));
        }
        IF(335, spell_roll == 2) {
            PRINT(336, "ELF casts STING");
            DO(337, string_assign(player_status, literal("$")));
            DO(338, player_poison_damage = stored(double(player_max_hp) * 0.05));
        }
L341:
        PRINT(341, "ELF attacks");
        DO(342, player_hp = stored(double(player_hp) - demon_attack));
    }
    IF(344, text_is(demon_name, "ORC")) {
        PRINT(345, "ORC attacks");
        DO(346, player_hp = stored(double(player_hp) - demon_attack));
    }

    // ---- end of the demon's turn: defeat, or back to the player ----------------------------
L7000:
    // All the ways through the demon's turn meet here, including those where it slept, missed or
    // hurt itself.
    LABEL(348);
    IF(349, player_hp <= 0) {
        PRINT(350, "you have lost!!");
        PRINT(351, "press any key to return to spell menu");
        DO(352, wait_key(0, 0));
        DO(353, win_streak = 0);
        DO(354, string_assign(demon_status, literal("")));
        // As after a victory, the flag is cleared so that the next GHOST weakens the attack again.
        DO(355, ghost_weakened = 0);
        goto L100;
    }
    PRINT(358, "press any key for your turn");
    // Holds the messages of this turn on the screen, as L5000 clears it when the battle goes on.
    DO(359, wait_key(0, 0));
    goto L5000;
}
// clang-format on
