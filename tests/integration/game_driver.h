// Drives the real game routine headless: starts it in a fresh folder, sets the
// injected clock so that the reference model predicts the draws, presses keys and
// reads text page 0. A wait that times out ends the test process with a failure and
// the screen printed, since each test runs in a process of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/integration/reference_game.h"

namespace drive {

struct start_options {
    enum file_kind { no_file, file_bytes, directory } hiwins = no_file;
    std::vector<uint8_t> bytes;
};

// Starts the game in a new temporary folder and waits for the first menu.
void start(const start_options& options = {});
const std::filesystem::path& folder();
// Removes the folder of the run (called once the tests are done).
void remove_folder();
std::vector<uint8_t> read_hiwins();

// The reference generator, kept in step with the game's draws by the tests.
reference_generator& generator();
uint64_t clock();
void set_clock(uint64_t ms);
double timer();  // the reference clock value for the current clock
// Sets the clock, and if need be the generator's low byte, so that `accept` holds on a
// copy of the generator at that clock value: the first of the next ticks (stepping
// 55 ms) with the generator as it is, else with another low byte. Successive draws
// within one tick are strongly tied (the clock fixes bits 8-23 at every reseed), so
// some outcomes need a different history; the low byte stands for that history and is
// set in the game's generator and the reference alike, while the game waits for a key.
void choose_clock(const std::function<bool(reference_generator, double)>& accept);

// Screen: a row without its trailing spaces, the whole screen, waiting for text.
std::string row(int r);
std::string row80(int r);
std::string screen();
void wait_text(const std::string& needle, int row = 0);
void wait_gone(const std::string& needle);
void settle();

// A key read by a key loop: the buffer keeps it, so no timing is needed.
void key(char c);
// A key in the menu, then wait for `expect` on the screen.
void menu_key(char c, const std::string& expect);
// Waits until the game is inside a wait_key (its loop has slept since the call).
void wait_in_key_wait();
// Press a key once to end the wait_key the game is in (announced by `prompt` on screen);
// fails when the screen does not change.
void end_wait(const std::string& prompt, char c = ' ');

// Fatal: report and end the test process.
[[noreturn]] void fail(const std::string& what);

// Battle helpers built on the above.
// In the menu: sets the clock so that the next battle's start satisfies `accept`,
// presses x and waits for the battle screen. Returns the predicted start.
battle_start start_battle(const std::function<bool(const battle_start&)>& accept);
// Places the selected spell of key `spell` into slot `slot` ('1' or '2').
void place_spell(char spell, char slot, const std::string& name);
// Presses "1" `count` times in the menu, paying skill down.
void spend_skill(int from, int count);

// A battle against an ORC that one plain attack defeats, from the menu back to the
// menu (or to whatever follows the victory). Returns the battle's start.
battle_start win_quick_battle();

// A battle against the DEVIL lost in two turns of plain attacks, the DEVIL casting HELL
// each turn; ends with the defeat lines on screen. Returns the player's predicted life.
float lose_devil_battle();

// The clock for the next demon turn: the first whose predicted action passes `accept`.
// `turn` is called on a copy of the generator and must make the turn's draws.
template <typename turn_fn, typename accept_fn>
void choose_turn_clock(turn_fn turn, accept_fn accept) {
    choose_clock([&](reference_generator g, double t) { return accept(turn(g, t)); });
}

}  // namespace drive
