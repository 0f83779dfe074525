/*
 * Checks a 24-bit pseudo-random generator and a seconds-since-midnight timer, both of which keep
 * their state in globals. One fixture sets random_state to 0x50000, so exact states can be
 * compared after a known number of draws. The other swaps the platform's millisecond clock for a
 * variable, so time moves when a test writes fake_ms, and puts the real clock back afterwards. The
 * last test joins the two halves by seeding the generator from the timer.
 */
#include "runtime/values/random_clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/control/shared_flags.h"
#include "runtime/display/seed_prompt.h"
#include "runtime/platform/platform.h"

namespace {
class random_numbers : public ::testing::Test {
   protected:
    void SetUp() override {
        pending_error.store(0);
        event_pending.store(0);
        random_state = 0x50000;
    }
    // The flag is global, and a pending error makes random_single return 0, so one left set would
    // spoil later tests.
    void TearDown() override { pending_error.store(0); }
};

struct draw_row {
    uint32_t state;
    float value;
};

// The rows are consecutive draws from 0x50000, so their order matters and one wrong step makes the
// later rows fail too.
TEST_F(random_numbers, first_draws_from_the_start_state) {
    // clang-format off
    const draw_row rows[] = {
        {0xB49EC3, 0.7055475f},
        {0x888E7A, 0.533424f},
        {0x945B55, 0.5795186f},
        {0x4A20C4, 0.2895625f},
    };
    // clang-format on
    for (const draw_row& row : rows) {
        float v = random_single();
        EXPECT_EQ(random_state, row.state);
        EXPECT_FLOAT_EQ(v, row.value);
        // Exact comparison works because a 24-bit state fits a float's significand and dividing by
        // a power of two loses nothing.
        EXPECT_EQ(v, static_cast<float>(row.state) / 16777216.0f);  // exact multiple of 2^-24
    }
}

TEST_F(random_numbers, zero_argument_repeats_without_stepping) {
    // Zero reads the current state without advancing it: 0x50000 / 2^24 = 327680 / 16777216 =
    // 0.01953125.
    EXPECT_EQ(random_single(0.0f, true), 0.01953125f);
    EXPECT_EQ(random_state, 0x50000u);
    float first = random_single();
    EXPECT_EQ(random_single(0.0f, true), first);
    EXPECT_EQ(random_single(-0.0f, true), first);
    EXPECT_EQ(random_state, 0xB49EC3u);
}

TEST_F(random_numbers, positive_and_nan_arguments_step) {
    random_single(5.0f, true);
    EXPECT_EQ(random_state, 0xB49EC3u);
    random_single(std::nanf(""), true);
    EXPECT_EQ(random_state, 0x888E7Au);
}

TEST_F(random_numbers, negative_argument_sets_the_state_first) {
    float v = random_single(-1.0f, true);
    EXPECT_EQ(random_state, 0x395886u);
    EXPECT_FLOAT_EQ(v, 0.2240070f);
    // This extra draw moves the state on, so the equal result below shows that a negative argument
    // ignores the previous state.
    random_single();
    EXPECT_EQ(random_single(-1.0f, true), v);  // always the same value
}

TEST_F(random_numbers, seeding_from_noon) {
    seed_random(43200.0, 1);
    // The high word of 43200.0 is 0x40E51800. Its halves give 0x40E5 ^ 0x1800 = 0x58E5, which
    // lands in the upper 16 bits above the kept low byte 00.
    EXPECT_EQ(random_state, 0x58E500u);
    float v = random_single();
    EXPECT_EQ(random_state, 0x8CEFC3u);
    EXPECT_FLOAT_EQ(v, 0.5505335f);
}

TEST_F(random_numbers, seed_kind_one_keeps_the_low_byte) {
    random_state = 0x1234AB;
    seed_random(43200.0, 1);
    EXPECT_EQ(random_state, 0x58E5ABu);
    random_state = 0x123456;
    seed_random(43200.0, 1);
    EXPECT_EQ(random_state, 0x58E556u);  // same upper 16 bits, different low byte
}

TEST_F(random_numbers, only_the_high_word_of_the_seed_counts) {
    double a = 43200.0;
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    bits ^= 0xDEADBEEFull;  // change only the low 32 bits
    double b;
    memcpy(&b, &bits, sizeof b);
    ASSERT_NE(a, b);
    seed_random(a, 1);
    uint32_t from_a = random_state;
    random_state = 0x50000;
    seed_random(b, 1);
    EXPECT_EQ(random_state, from_a);
}

TEST_F(random_numbers, seed_kind_three_restarts_the_same_sequence) {
    random_state = 0xABCDEF;
    seed_random(1234.5, 3);
    uint32_t seeded = random_state;
    // Kind 3 takes the low byte from the default state, not the current one, so the same seed
    // gives the same sequence whatever was drawn before.
    EXPECT_EQ(seeded & 0xFF, random_default_state & 0xFF);
    float a1 = random_single(), a2 = random_single(), a3 = random_single();
    random_state = 0x777777;
    seed_random(1234.5, 3);
    EXPECT_EQ(random_state, seeded);
    EXPECT_EQ(random_single(), a1);
    EXPECT_EQ(random_single(), a2);
    EXPECT_EQ(random_single(), a3);
}

TEST_F(random_numbers, pending_error_leaves_the_generator_alone) {
    pending_error.store(62);
    EXPECT_EQ(random_single(), 0.0f);
    EXPECT_EQ(random_single(-1.0f, true), 0.0f);
    seed_random(43200.0, 1);
    seed_random(43200.0, 3);
    seed_random(43200.0, 2);  // would ask; an error is pending, so it does not
    EXPECT_EQ(random_state, 0x50000u);
}

// ---- the clock ------------------------------------------------------------------

uint64_t fake_ms = 0;
uint64_t fake_clock() {
    return fake_ms;
}

class clock_seconds : public ::testing::Test {
   protected:
    void SetUp() override {
        saved = platform.clock_ms;
        platform.clock_ms = fake_clock;
        pending_error.store(0);
        event_pending.store(0);
        start_clock = 5000;
        // Time of day is this value plus the milliseconds elapsed since start_clock, so fake_ms =
        // 5000 + n means n ms after noon.
        start_ms_of_day = 12 * 3600 * 1000;  // noon at clock 5000
        fake_ms = 5000;
    }
    void TearDown() override {
        platform.clock_ms = saved;
        pending_error.store(0);
        event_pending.store(0);
    }
    uint64_t (*saved)() = nullptr;
};

struct tick_row {
    uint32_t ms_after_noon;
    double seconds;
};

TEST_F(clock_seconds, noon_ticks) {
    // clang-format off
    const tick_row rows[] = {
        {0,  43200.0},
        {27, 43200.0},         // 786240.4914 rounds down
        {28, 43200.0546875},   // 786241 / 18.2 narrowed to a 32-bit float
    };
    // clang-format on
    for (const tick_row& row : rows) {
        fake_ms = 5000 + row.ms_after_noon;
        EXPECT_EQ(timer_seconds(), row.seconds) << row.ms_after_noon;
    }
    fake_ms = 5028;
    EXPECT_EQ(timer_seconds(), static_cast<double>(static_cast<float>(786241.0 / 18.2)));
}

TEST_F(clock_seconds, default_form_moves_in_timer_ticks) {
    double last = timer_seconds();
    int changes = 0;
    for (uint32_t ms = 1; ms <= 2000; ++ms) {
        fake_ms = 5000 + ms;
        double now = timer_seconds();
        // Recovers the whole tick number. Floats near 43200 are 1/256 s apart, so narrowing shifts
        // the product by well under half a tick and rounding finds the right integer.
        double ticks = std::nearbyint(static_cast<double>(static_cast<float>(now)) * 18.2);
        EXPECT_EQ(now, static_cast<double>(static_cast<float>(ticks / 18.2)));
        if (now != last) {
            ++changes;
            EXPECT_NEAR(now - last, 1 / 18.2, 0.01);
        }
        last = now;
    }
    // 2000 ms is 36.4 ticks. The value changes at each half tick from 0.5 to 35.5, which makes 36
    // changes.
    EXPECT_EQ(changes, 36);  // 2 s at 18.2 ticks per second, from a tick boundary
}

TEST_F(clock_seconds, with_accuracy_in_milliseconds) {
    fake_ms = 5027;
    EXPECT_DOUBLE_EQ(timer_seconds(0.001, true), 43200.027);
    fake_ms = 5028;
    EXPECT_DOUBLE_EQ(timer_seconds(0.001, true), 43200.028);
    EXPECT_DOUBLE_EQ(timer_seconds(0.5, true), 43200.0);
    fake_ms = 5250;  // a tie: 86400.5 rounds to the even 86400
    EXPECT_DOUBLE_EQ(timer_seconds(0.5, true), 43200.0);
    fake_ms = 5750;  // 86401.5 rounds to 86402
    EXPECT_DOUBLE_EQ(timer_seconds(0.5, true), 43201.0);
}

TEST_F(clock_seconds, wraps_at_midnight) {
    start_ms_of_day = 86400000 - 1;
    fake_ms = 5000;
    EXPECT_DOUBLE_EQ(timer_seconds(0.001, true), 86399.999);
    // 86399999 + 1 ms reaches 86400000, a full day, which must read as 0 and not as 86400.
    fake_ms = 5001;
    EXPECT_EQ(timer_seconds(0.001, true), 0.0);
    EXPECT_EQ(timer_seconds(), 0.0);
    fake_ms = 5000 + 1000;
    EXPECT_DOUBLE_EQ(timer_seconds(0.001, true), 0.999);
}

TEST_F(clock_seconds, millisecond_clock_wrapping_its_32_bits) {
    start_clock = 0xFFFFFF00u;
    start_ms_of_day = 0;
    fake_ms = 0x100000000ull + 0x100;  // 512 ms after start, across the 32-bit wrap
    EXPECT_DOUBLE_EQ(timer_seconds(0.001, true), 0.512);
}

TEST_F(clock_seconds, bad_accuracy_is_an_illegal_function_call) {
    EXPECT_EQ(timer_seconds(0.0, true), 0.0);
    EXPECT_EQ(pending_error.load(), 5u);
    EXPECT_EQ(event_pending.load(), 1);
    // Cleared between calls, since an error 5 left from the previous call would satisfy the next
    // check by itself.
    pending_error.store(0);
    EXPECT_EQ(timer_seconds(-1.0, true), 0.0);
    EXPECT_EQ(pending_error.load(), 5u);
    pending_error.store(0);
    EXPECT_EQ(timer_seconds(std::nan(""), true), 0.0);
    EXPECT_EQ(pending_error.load(), 5u);
}

TEST_F(clock_seconds, pending_error_gives_zero) {
    pending_error.store(70);
    EXPECT_EQ(timer_seconds(), 0.0);
    EXPECT_EQ(timer_seconds(0.001, true), 0.0);
    EXPECT_EQ(pending_error.load(), 70u);
}

TEST_F(clock_seconds, game_reseed_pattern_repeats_within_a_tick) {
    random_state = 0x50000;
    seed_random(timer_seconds(), 1);
    float a = random_single();
    fake_ms += 20;  // same tick
    // 20 ms is 0.364 of a tick and rounds back to the same one, so the seed is equal. The low byte
    // C3 left by the first draw makes the state 0x58E5C3 instead of 0x58E500.
    seed_random(timer_seconds(), 1);
    uint32_t before_second_draw = random_state;
    float b = random_single();
    // same upper 16 bits; the low byte came from the first draw
    EXPECT_EQ(before_second_draw >> 8, 0x58E5u);
    EXPECT_NE(a, b);
}
}  // namespace
