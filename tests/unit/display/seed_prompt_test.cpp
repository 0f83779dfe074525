// The asking form of seeding: the prompt goes to the text screen and the typed number
// (not folded like a given seed) becomes the upper 16 bits of the state.
#include "runtime/display/seed_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/control/low_memory.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/keyboard.h"
#include "runtime/screen/image_table.h"
#include "runtime/values/random_clock.h"
#include "tests/unit/values/values_test_util.h"

namespace {
std::string screen_row(int row) {
    std::string text;
    for (int column = 0; column < 80; ++column)
        text.push_back(
            static_cast<char>(low_memory[text_video_offset + static_cast<size_t>(row * 160 + column * 2)]));
    return text;
}

class seed_prompt : public fresh_strings {
   protected:
    void SetUp() override {
        fresh_strings::SetUp();
        screen_startup();
        keyboard_startup();
        random_state = 0x1234AB;
    }
    static void type(const std::string& keys) {
        for (char c : keys) {
            key_press(static_cast<unsigned char>(c));
            key_release(static_cast<unsigned char>(c));
        }
    }
};

struct typed_row {
    const char* keys;
    uint32_t state;
    const char* echoed;
};

TEST_F(seed_prompt, typed_numbers_become_the_upper_bits) {
    // clang-format off
    const typed_row rows[] = {
        {"-123\r",     0xFF85AB, "-123"},
        {"77\r",       0x004DAB, "77"},
        {"1x2\r",      0x000CAB, "12"},     // only digits are taken
        {"99999\r",    0x7FFFAB, "99999"},  // held to the range the prompt names
        {"-99999\r",   0x8000AB, "-99999"},
        {"5\b6\r",     0x0006AB, "56"},     // Backspace drops the digit, the echo stays
        {"\r",         0x0000AB, ""},
    };
    // clang-format on
    for (const typed_row& row : rows) {
        SCOPED_TRACE(row.keys);
        screen_startup();
        random_state = 0x1234AB;
        type(row.keys);
        seed_random(43200.0, 2);
        EXPECT_EQ(random_state, row.state);
        std::string expected = std::string("Random-number seed (-32768 to 32767)? ") + row.echoed;
        EXPECT_EQ(screen_row(0).substr(0, expected.size() + 1), expected + " ");
    }
    expect_storage_sound();
}

TEST_F(seed_prompt, reading_stops_on_an_error_or_a_stop_request) {
    int32_t value = 99;
    pending_error.store(62);
    type("5\r");
    EXPECT_FALSE(read_seed_from_user(&value));
    pending_error.store(0);
    stop_requested.store(1);
    EXPECT_FALSE(read_seed_from_user(&value));
    stop_requested.store(0);
    EXPECT_EQ(value, 99);
    EXPECT_TRUE(read_seed_from_user(&value));  // the keys typed before are still queued
    EXPECT_EQ(value, 5);
}
}  // namespace
