// An independent model of the game's random draws for the tests: the 24-bit generator
// with its clock seeding, the clock in ticks, the battle set-up and the demons' rolls,
// written from the game's rules rather than from the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct reference_generator {
    uint32_t state = 0x50000;
    // seed kind 1: the folded high word of the seed replaces bits 8-23
    void seed(double seconds);
    float next();
    // the game's random integer below n: reseed from `seconds`, then floor(next * n)
    float below(double seconds, double n);
};

// The clock the game reseeds from, for an injected clock reading (ms since start).
double reference_timer_seconds(uint64_t clock_ms, uint32_t start_clock_ms, int32_t start_ms_of_day);

struct demon_row {
    const char* name;
    int hp_below, hp_from, attack_below, attack_from;
};
extern const demon_row demon_rows[6];

struct battle_start {
    float player_hp = 0;
    int kind = -1;
    float demon_hp = 0;
    float demon_attack = 0;
    int draws = 0;     // all draws, rejected ones included
    int hp_draws = 0;  // draws of the demon's hit points
};
battle_start reference_battle_start(reference_generator& g, double seconds);

// The demon's own action (its status already handled): printed lines and effects.
struct demon_action {
    std::vector<std::string> lines;
    float player_hp = 0;  // after the action
    float demon_hp = 0;   // after the action
    bool player_sleeps = false;
};
demon_action reference_demon_action(reference_generator& g, double seconds, int kind, float attack,
                                    float player_hp, float demon_hp);

// The confused demon's roll: 0-3 missed, 4-7 hurts itself, 8 acts normally.
int reference_confusion_roll(reference_generator& g, double seconds);

// A 32-bit float as the game prints it, for the values the game shows (below 1E+07):
// a sign place, up to 7 significant digits, no trailing zeros, no "0" before the point.
std::string reference_number(float value);
