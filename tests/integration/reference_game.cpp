/*
 * Predicts what the game will draw, do and print, so that a test can compute a turn and compare it
 * with the screen. Each random number goes through below, which reseeds the caller's generator
 * from the given seconds and then steps it once. Reseeding keeps the low byte of the state, so at
 * a fixed clock successive draws still differ, and a result depends on how many draws came before.
 * A caller must therefore make the same draws in the same order as the game.
 */
#include "tests/integration/reference_game.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The lower half of the double is ignored. For 43200.0 the high word is 0x40E51800; 0x1800 xor
// 0x40E5 gives 0x58E5, so a fresh generator gets the state 0x58E500.
void reference_generator::seed(double seconds) {
    uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    uint32_t folded = high ^ (high >> 16);
    state = ((folded & 0xFFFFu) << 8) | (state & 0xFFu);
}

float reference_generator::next() {
    // The product may overflow 32 bits without harm, since the mask keeps only the low 24 bits.
    state = (state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    // A 24-bit state fits a float exactly, so the division loses nothing and the result stays
    // below 1.
    return static_cast<float>(state) / 16777216.0f;
}

float reference_generator::below(double seconds, double n) {
    seed(seconds);
    // The product is rounded to a float before the floor. A fresh generator at 43200 seconds draws
    // 0.5505335, which gives 3 for n = 6.
    float product = static_cast<float>(static_cast<double>(next()) * n);
    return std::floor(product);
}

double reference_timer_seconds(uint64_t clock_ms, uint32_t start_clock_ms, int32_t start_ms_of_day) {
    // Unsigned subtraction stays right when the 32-bit clock wraps, and the remainder starts a new
    // day at midnight.
    uint32_t ms =
        (static_cast<uint32_t>(clock_ms) - start_clock_ms + static_cast<uint32_t>(start_ms_of_day)) %
        86400000u;
    // At 28 ms past noon this is 786240.51, rounded to tick 786241; at 27 ms it is 786240.49 and
    // the tick stays 786240.
    double ticks = std::nearbyint(ms / 1000.0 * 18.2);  // ties to even
    return static_cast<float>(ticks / 18.2);
}

// The index is the demon's kind, which the cases in reference_demon_action rely on. Lower bounds
// are included and upper ones are not: a DRAGON has 2000 to 14999 hit points.
const demon_row demon_rows[6] = {
    {"DRAGON", 15000, 2000, 600, 200}, {"GHOST", 20000, 5000, 900, 25}, {"MAGE", 20000, 5000, 700, 100},
    {"DEVIL", 10999, 8000, 900, 225},  {"ELF", 17500, 750, 600, 75},    {"ORC", 9000, 350, 800, 250},
};

battle_start reference_battle_start(reference_generator& g, double seconds) {
    battle_start b;
    // Values too low are drawn again, not raised to the minimum, and each rejected draw still
    // moves the generator on. A fresh generator at 43200 seconds first gets 6606 and has to
    // repeat.
    do {
        b.player_hp = g.below(seconds, 12000);
        ++b.draws;
    } while (b.player_hp < 7500);
    b.kind = static_cast<int>(g.below(seconds, 6));
    ++b.draws;
    const demon_row& row = demon_rows[b.kind];
    do {
        b.demon_hp = g.below(seconds, row.hp_below);
        ++b.draws;
        ++b.hp_draws;
    } while (b.demon_hp < row.hp_from);
    do {
        b.demon_attack = g.below(seconds, row.attack_below);
        ++b.draws;
    } while (b.demon_attack < row.attack_from);
    return b;
}

demon_action reference_demon_action(reference_generator& g, double seconds, int kind, float attack,
                                    float player_hp, float demon_hp) {
    demon_action a;
    a.player_hp = player_hp;
    a.demon_hp = demon_hp;
    // Subtracts in double and rounds to a float after each hit. Nothing stops at zero, so hit
    // points may end up negative.
    auto hit = [&](double damage) { a.player_hp = static_cast<float>(a.player_hp - damage); };
    switch (kind) {
        case 0:
            if (g.below(seconds, 4) == 3) {
                a.lines.push_back("DRAGON used fire");
                hit(static_cast<float>(double(attack) + attack));
            } else {
                a.lines.push_back("DRAGON attacks");
                hit(attack);
            }
            break;
        case 1:
            if (g.below(seconds, 10) == 9) {
                a.lines.push_back("GHOST casts SLEEP");
                a.player_sleeps = true;
            }
            a.lines.push_back("GHOST attacks");
            hit(attack);
            break;
        case 2:
            if (g.below(seconds, 10) == 9) {
                // This second draw happens only after a 9, so the number of draws in a turn
                // varies. The attack below follows either spell.
                float spell = g.below(seconds, 5);
                if (spell < 4) {
                    a.lines.push_back("MAGE casts HEAL");
                    a.demon_hp = static_cast<float>(a.demon_hp + 2500.0);
                } else {
                    a.lines.push_back("MAGE casts HELL");
                    hit(5000);
                }
            }
            a.lines.push_back("MAGE attacks");
            hit(attack);
            break;
        case 3:
            if (g.below(seconds, 5) == 4) {
                float spell = g.below(seconds, 5);
                if (spell < 4) {
                    a.lines.push_back("DEVIL casts HURT");
                    hit(2500);
                } else {
                    a.lines.push_back("DEVIL casts HELL");
                    hit(6000);
                }
            }
            a.lines.push_back("DEVIL attacks");
            hit(attack);
            break;
        case 4:
            // Leaving this draw out would put the generator one step behind for what follows.
            g.below(seconds, 3);  // drawn, but no value of it leads to a spell
            a.lines.push_back("ELF attacks");
            hit(attack);
            break;
        default:
            a.lines.push_back("ORC attacks");
            hit(attack);
            break;
    }
    return a;
}

int reference_confusion_roll(reference_generator& g, double seconds) {
    return static_cast<int>(g.below(seconds, 9));
}

std::string reference_number(float value) {
    if (value == 0) return " 0";  // -0 as well
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    std::string text = buffer;
    // rfind with position 0 tests for a prefix, so 0.5 becomes ".5" while 10.5 keeps its zero.
    if (text.rfind("0.", 0) == 0) text.erase(0, 1);
    if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
    return value >= 0 ? " " + text : text;
}
