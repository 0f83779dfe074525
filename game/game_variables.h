// The game's variables: numbers are 32-bit floats (each stored value is the result of
// an expression evaluated in double precision and rounded once), texts are runtime
// strings. They live for the whole run and start at 0 or the empty text.
#pragma once

#include "runtime/values/rt_string.h"

namespace game_vars {
extern float spell_skill, life, high_wins, wins, win_streak;
extern rt_string *selected_spell_name, *selected_spell_type;
extern float selected_spell_power, selected_spell_uses;
extern rt_string *spell1_name, *spell1_type;
extern float spell1_power, spell1_uses;
extern rt_string *spell2_name, *spell2_type;
extern float spell2_power, spell2_uses;
extern rt_string* key_text;
extern float player_hp, player_max_hp, player_attack;
extern rt_string* player_status;
extern float player_sleep_turns, player_poison_damage, player_low_line;
extern float demon_kind;
extern rt_string* demon_name;
extern float demon_hp, demon_max_hp, demon_attack;
extern rt_string* demon_status;
extern float demon_poison_damage, demon_sleep_turns, demon_confusion_turns, demon_low_line;
extern float ghost_weakened;
extern float confusion_roll, dragon_roll, fire_damage, action_roll, spell_roll;
}  // namespace game_vars
