// read_key: one entry per call, as one or two bytes, in typing order.
#include <string>
#include <vector>

#include "runtime/values/rt_string.h"
#include "tests/unit/display/keyboard_fixture.h"

namespace {
class read_key_test : public keyboard_test {
   protected:
    void SetUp() override {
        keyboard_test::SetUp();
        mark = temp_mark();
    }
    void TearDown() override {
        release_temporaries(mark);
        keyboard_test::TearDown();
    }
    // The next read as a byte string.
    static std::string next() {
        rt_string* s = read_key();
        EXPECT_TRUE(s->temporary);
        return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
    }
    uint32_t mark = 0;
};

TEST_F(read_key_test, empty_queue_gives_empty_text) {
    EXPECT_EQ(next(), "");
    EXPECT_EQ(low_memory[0x41A], 30);
}

TEST_F(read_key_test, keys_come_out_in_typing_order_one_per_call) {
    on_key_down('w', 0, 0);
    on_key_down(13, 0, 0);
    on_key_down(27, 0, 0);
    on_special_down(101, 0, 0);  // up arrow
    EXPECT_EQ(next(), "w");
    EXPECT_EQ(next(), "\r");
    EXPECT_EQ(next(), "\x1b");
    EXPECT_EQ(next(), std::string("\0\x48", 2));
    EXPECT_EQ(next(), "");
}

TEST_F(read_key_test, extended_key_gives_two_bytes_and_character_zero_one) {
    on_special_down(1, 0, 0);  // F1
    on_key_down('a', 0, 0);
    on_key_down(0, 0, 0);
    on_key_down(200, 0, 0);  // a character without a scan code
    EXPECT_EQ(next(), std::string("\0\x3b", 2));
    EXPECT_EQ(next(), "a");
    EXPECT_EQ(next(), std::string("\0", 1));
    EXPECT_EQ(next(), "\xc8");
}

TEST_F(read_key_test, ctrl_letter_gives_its_control_code) {
    key_press(100306);
    on_key_down(3, 0, 0);  // Ctrl+C
    EXPECT_EQ(next(), "\x03");
}

// The hook a front end follows the game's waits with: one call per empty look, after
// the look is noted, none for a look that takes a key.
std::vector<bool> hook_calls;
void note_hook_call(bool any_key) {
    hook_calls.push_back(any_key);
}

TEST_F(read_key_test, the_wait_hook_sees_every_empty_look_and_no_key_taken) {
    hook_calls.clear();
    key_wait_hook = note_hook_call;
    on_key_down('a', 0, 0);
    EXPECT_EQ(next(), "a");
    EXPECT_TRUE(hook_calls.empty());
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "");
    key_wait_hook = nullptr;
    EXPECT_EQ(hook_calls, (std::vector<bool>{false, false}));
}

TEST_F(read_key_test, pending_error_leaves_the_queue_alone) {
    on_key_down('a', 0, 0);
    pending_error.store(5);
    EXPECT_EQ(next(), "");
    pending_error.store(0);
    EXPECT_EQ(next(), "a");
}

TEST_F(read_key_test, order_is_kept_across_the_end_of_the_ring) {
    // 100 keys through a 16-slot ring, written and read in uneven batches.
    std::string typed, read;
    int c = 0;
    for (int round = 0; round < 20; ++round) {
        int batch = 1 + round % 7;
        for (int i = 0; i < batch; ++i, ++c) {
            char ch = static_cast<char>('a' + c % 26);
            typed += ch;
            on_key_down(static_cast<unsigned char>(ch), 0, 0);
        }
        int reads = 1 + (round * 5) % 9;
        for (int i = 0; i < reads; ++i) read += next();
        release_temporaries(mark);
    }
    for (std::string s = next(); !s.empty(); s = next()) read += s;
    EXPECT_EQ(read, typed);
}

TEST_F(read_key_test, full_queue_drops_only_the_newest) {
    for (int i = 0; i < 20; ++i) on_key_down(static_cast<unsigned char>('a' + i), 0, 0);
    std::string read;
    for (std::string s = next(); !s.empty(); s = next()) read += s;
    EXPECT_EQ(read, "abcdefghijklmno");
    on_key_down('z', 0, 0);
    EXPECT_EQ(next(), "z");
}
}  // namespace
