// The 24-bit linear congruential generator, its seeding, and the time of day in
// seconds with the granularity of a PC timer tick (1/18.2 s).
#include "runtime/values/random_clock.h"

#include <cmath>
#include <cstring>

#include "runtime/control/error_numbers.h"
#include "runtime/control/replay.h"
#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"

uint32_t random_state = 0x50000;
const uint32_t random_default_state = 0x50000;

namespace {
constexpr uint32_t random_multiplier = 0xFD43FD;
constexpr uint32_t random_increment = 0xC39EC3;
constexpr uint32_t random_mask = 0xFFFFFF;
constexpr uint32_t ms_per_day = 86400000;

float random_value() {
    return static_cast<float>(random_state) / 16777216.0f;
}

uint32_t float_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t folded_seed(double seed) {
    uint64_t bits;
    memcpy(&bits, &seed, sizeof bits);
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    return high ^ (high >> 16);
}

// Rounding to the nearest whole number with ties to even, whatever the rounding mode.
double round_half_even(double x) {
    double below = std::floor(x);
    double rest = x - below;
    if (rest > 0.5) return below + 1.0;
    if (rest < 0.5) return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}
}  // namespace

float random_single(float argument, bool argument_given) {
    if (pending_error.load() != 0) return 0.0f;
    if (!argument_given) argument = 1.0f;
    if (argument == 0.0f) return random_value();
    if (argument < 0.0f) {
        uint32_t b = float_bits(argument);
        random_state = (b & random_mask) + (b >> 24);
    }
    random_state = (random_state * random_multiplier + random_increment) & random_mask;
    return random_value();
}

void seed_random_given(double seed, int seed_kind) {
    if (pending_error.load() != 0) return;
    uint32_t m = folded_seed(seed);
    const uint32_t low_byte = seed_kind == 3 ? random_default_state & 0xFF : random_state & 0xFF;
    random_state = ((m & 0xFFFF) << 8) | low_byte;
}

void seed_random_typed(int32_t value) {
    random_state = ((static_cast<uint32_t>(value) & 0xFFFF) << 8) | (random_state & 0xFF);
}

double timer_seconds(double accuracy, bool accuracy_given) {
    if (pending_error.load() != 0) return 0.0;
    // The time since the start, as recorded or played back by a replay.
    uint32_t since_start = static_cast<uint32_t>(clock_ms()) - start_clock;
    if (replay_mode != replay_off) {
        since_start = replay_clock_read(since_start);
        if (replay_input_ended()) park_game_thread();  // nothing after the replay's last step is shown
    }
    uint32_t ms = (since_start + static_cast<uint32_t>(start_ms_of_day)) % ms_per_day;
    double s = ms / 1000.0;
    double f = 18.2;
    if (accuracy_given) {
        // A not-a-number accuracy is as illegal as a negative one.
        if (!(accuracy > 0.0)) {
            runtime_error(err_illegal_function_call);
            return 0.0;
        }
        f = 1.0 / accuracy;
    }
    s = round_half_even(s * f) / f;
    if (!accuracy_given) return static_cast<double>(static_cast<float>(s));
    return s;
}
