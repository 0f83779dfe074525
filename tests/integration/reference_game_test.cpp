// The tests' reference model against the generator's worked values, so that a wrong
// model cannot make the game tests agree with a wrong game.
#include "tests/integration/reference_game.h"

#include <gtest/gtest.h>

namespace {

TEST(reference_model, generator_steps_from_the_start_state) {
    reference_generator g;
    const uint32_t states[] = {0xB49EC3, 0x888E7A, 0x945B55, 0x4A20C4};
    const float values[] = {0.7055475f, 0.533424f, 0.5795186f, 0.2895625f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(g.next(), values[i], 1e-7);
        EXPECT_EQ(g.state, states[i]);
    }
}

TEST(reference_model, seeding_keeps_the_low_byte) {
    reference_generator g;
    g.seed(43200.0);
    EXPECT_EQ(g.state, 0x58E500u);
    EXPECT_NEAR(g.next(), 0.5505335f, 1e-7);
    EXPECT_EQ(g.state, 0x8CEFC3u);
}

TEST(reference_model, clock_in_ticks) {
    // start at 12:00:00.000 with the clock at 0
    EXPECT_EQ(reference_timer_seconds(0, 0, 43200000), 43200.0);
    EXPECT_EQ(reference_timer_seconds(27, 0, 43200000), 43200.0);
    EXPECT_EQ(reference_timer_seconds(28, 0, 43200000), 43200.0546875);
}

TEST(reference_model, numbers_as_the_game_prints_them) {
    struct {
        float value;
        const char* text;
    } const cases[] = {{0, " 0"},     {33, " 33"},      {1700, " 1700"},  {-5, "-5"},
                       {0.5f, " .5"}, {-0.25f, "-.25"}, {97.5f, " 97.5"}, {9999999, " 9999999"}};
    for (const auto& c : cases) EXPECT_EQ(reference_number(c.value), c.text) << c.value;
}

}  // namespace
