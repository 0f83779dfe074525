/*
 * Plays the real game from the test's thread, steering its random draws by picking the clock value
 * at which they happen. A start call sets up the folder, the clock and the sleep hook, then
 * launches the routine; the other helpers assume it has run. The search for a clock tries outcomes
 * on copies of the reference generator, and the battle helpers then repeat the accepted prediction
 * on the reference itself before pressing the key that makes the game draw. Screen text is the
 * signal that a key has taken effect, and every polling loop gives up through the fatal exit.
 */
#include "tests/integration/game_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "game/game_routine.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/values/random_clock.h"
#include "tests/support/headless.h"

namespace drive {
namespace {
std::filesystem::path game_folder;
reference_generator reference;
uint64_t current_clock = 1000;
constexpr int wait_ms = 10000;
// Whether the game thread is inside a sleep of wait_key's loop: then it is past the point
// where earlier keys stop counting, and it sleeps until the next key.
std::atomic<int> in_wait_key_sleep{0};

void counting_wait_sleep(uint32_t ms) {
    in_wait_key_sleep.store(1);
    key_wait_default_sleep(ms);
    in_wait_key_sleep.store(0);
}

std::string right_trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
}  // namespace

// Ends the process without running static destructors, since the game's threads may still be using
// those objects. That exit need not flush buffered output, hence the explicit flushes.
void fail(const std::string& what) {
    ADD_FAILURE() << what << "\n--- screen ---\n" << headless_screen();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

void start(const start_options& options) {
    std::random_device random;
    game_folder = std::filesystem::temp_directory_path() /
                  ("sb_game_" + std::to_string(random()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(game_folder);
    std::filesystem::path file = game_folder / "HIWINS.DAT";
    if (options.hiwins == start_options::file_bytes) {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(options.bytes.data()),
                  static_cast<std::streamsize>(options.bytes.size()));
    } else if (options.hiwins == start_options::directory) {
        std::filesystem::create_directory(file);
    }
    headless_set_clock_ms(current_clock);
    // Installed before the routine starts, so even its first key wait goes through the flag.
    key_wait_sleep = counting_wait_sleep;
    headless_start(game_routine, game_folder.string());
    wait_text("press x when done");
    settle();
}

const std::filesystem::path& folder() {
    return game_folder;
}

// Does nothing if no game was started, and the error code overload keeps a failed removal from
// throwing.
void remove_folder() {
    std::error_code ignored;
    if (!game_folder.empty()) std::filesystem::remove_all(game_folder, ignored);
}

// A missing file and an empty one both give an empty vector; tell them apart through the folder.
std::vector<uint8_t> read_hiwins() {
    std::ifstream in(game_folder / "HIWINS.DAT", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

reference_generator& generator() {
    return reference;
}
uint64_t clock() {
    return current_clock;
}

void set_clock(uint64_t ms) {
    current_clock = ms;
    headless_set_clock_ms(ms);
}

double timer() {
    return reference_timer_seconds(current_clock, start_clock, start_ms_of_day);
}

void choose_clock(const std::function<bool(reference_generator, double)>& accept) {
    for (uint32_t low = 0; low < 256; ++low) {
        reference_generator g = reference;
        // Only the low byte varies, wrapping without a carry: state 0x1234FE with low 3 becomes
        // 0x123401.
        g.state = (g.state & 0xFFFF00u) | ((reference.state + low) & 0xFFu);
        // Starts one tick ahead, so the clock only moves forward. From 1000 the candidates are
        // 1055, 1110 and so on up to 220945.
        for (uint64_t c = current_clock + 55; c < current_clock + 55ull * 4000; c += 55) {
            // The predicate gets its own copy of g, so its draws leave g.state unchanged for the
            // assignments below.
            if (accept(g, reference_timer_seconds(c, start_clock, start_ms_of_day))) {
                if (low != 0) {
                    random_state = g.state;  // the game polls for keys and draws nothing now
                    reference.state = g.state;
                }
                set_clock(c);
                return;
            }
        }
    }
    fail("no clock gives the wanted draws");
}

std::string row(int r) {
    return right_trimmed(headless_row(r));
}
std::string row80(int r) {
    return headless_row(r);
}
std::string screen() {
    return headless_screen();
}

void wait_text(const std::string& needle, int r) {
    if (!headless_wait_for_text(needle, wait_ms, r)) fail("timed out waiting for \"" + needle + "\"");
}

void wait_gone(const std::string& needle) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (headless_screen().find(needle) != std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            fail("timed out waiting for \"" + needle + "\" to go");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void settle() {
    headless_settle(40);
}

void key(char c) {
    headless_type_char(static_cast<unsigned char>(c));
}

void menu_key(char c, const std::string& expect) {
    key(c);
    wait_text(expect);
    settle();
}

void wait_in_key_wait() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (in_wait_key_sleep.load() == 0) {
        if (std::chrono::steady_clock::now() > deadline) fail("the game is not waiting for a key");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void end_wait(const std::string& prompt, char c) {
    wait_text(prompt);
    settle();
    wait_in_key_wait();
    // Taken once the screen is quiet and before the key goes out, so that a later difference can
    // be put down to the key.
    std::string before = headless_screen();
    key(c);  // once: the wait must end on the first key pressed during it
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (headless_screen() == before) {
        if (std::chrono::steady_clock::now() > deadline) fail("the wait at \"" + prompt + "\" did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    settle();
}

battle_start start_battle(const std::function<bool(const battle_start&)>& accept) {
    choose_clock([&](reference_generator g, double t) { return accept(reference_battle_start(g, t)); });
    // Same clock and state as the accepted trial, but run on the reference itself so that it moves
    // along with the game's draws.
    battle_start b = reference_battle_start(reference, timer());
    key('x');
    wait_text("3 - attack");
    settle();
    return b;
}

void place_spell(char spell, char slot, const std::string& name) {
    menu_key(spell, "---spell selected: " + name + "-");
    // The closing bar marks the end of the name, so a longer name with the same beginning does not
    // match.
    std::string slot_text = std::string("spell ") + slot + ": " + name + "|";
    menu_key(slot, slot_text);
}

void spend_skill(int from, int count) {
    for (int i = 1; i <= count; ++i) {
        // The trailing space ends the number: waiting for 3 is not satisfied by a 32 still on
        // screen.
        menu_key('1', "spell skill left:" + reference_number(static_cast<float>(from - i)) + " ");
    }
}

battle_start win_quick_battle() {
    // A plain attack takes 650, so a demon at or below that falls in one turn.
    battle_start b = start_battle([](const battle_start& s) { return s.kind == 5 && s.demon_hp <= 650; });
    key('3');  // the ORC draws nothing on its turn
    end_wait("press any key for your turn");
    wait_text("demon defeated!!");
    end_wait("press any key to return to spell menu");
    return b;
}

float lose_devil_battle() {
    battle_start b = start_battle([](const battle_start& s) { return s.kind == 3; });
    float player_hp = b.player_hp;
    float demon_hp = b.demon_hp;
    for (int turn = 1; turn <= 2; ++turn) {
        // The player's attack lands before the demon acts, so the prediction needs the reduced
        // value.
        demon_hp = static_cast<float>(demon_hp - 650.0);
        // Captures by reference, so the second turn is predicted from the life left by the first.
        auto action = [&](reference_generator& g, double t) {
            return reference_demon_action(g, t, 3, b.demon_attack, player_hp, demon_hp);
        };
        choose_turn_clock(action, [](const demon_action& a) { return a.lines[0] == "DEVIL casts HELL"; });
        // Must follow the choice of clock and precede the key: it advances the reference by this
        // turn's draws and carries the player's life into the next turn.
        player_hp = action(generator(), timer()).player_hp;
        key('3');
        // The second turn ends in defeat, so its prompt differs and is left for the caller to
        // answer.
        if (turn == 1) end_wait("press any key for your turn");
    }
    return player_hp;
}

}  // namespace drive
