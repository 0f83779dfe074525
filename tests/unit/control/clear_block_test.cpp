// clear_block: every byte of the block ends zero, wherever the one set byte was (the word
// part, the tail after the last whole word, a block not starting on a word), and nothing
// outside the block is touched.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/control/low_memory.h"

namespace {
struct clear_case {
    size_t start;  // offset of the block in the buffer
    size_t size;
    size_t set_at;  // offset in the block of the one non-zero byte
};

TEST(clear_block_test, a_single_set_byte_anywhere_is_cleared) {
    const clear_case cases[] = {
        {0, 8192, 0},    {0, 8192, 4095}, {0, 8192, 4096},   {0, 8192, 8191},  {0, 4103, 4102},
        {0, 4103, 4097}, {3, 4096, 0},    {3, 4096, 4095},   {5, 13, 12},      {5, 13, 8},
        {1, 7, 6},       {0, 1, 0},       {0, 12291, 12290}, {7, 12291, 8200},
    };
    for (const clear_case& c : cases) {
        std::vector<uint8_t> buffer(c.start + c.size + 16, 0);
        buffer[c.start + c.set_at] = 0x40;
        if (c.start > 0) buffer[c.start - 1] = 0x11;  // just before the block
        buffer[c.start + c.size] = 0x22;              // just after it
        clear_block(buffer.data() + c.start, c.size);
        for (size_t i = 0; i < c.size; ++i) {
            ASSERT_EQ(buffer[c.start + i], 0) << "start " << c.start << " size " << c.size << " set at "
                                              << c.set_at << ": byte " << i << " left set";
        }
        if (c.start > 0) {
            EXPECT_EQ(buffer[c.start - 1], 0x11) << "the byte before the block changed";
        }
        EXPECT_EQ(buffer[c.start + c.size], 0x22) << "the byte after the block changed";
    }
}

TEST(clear_block_test, every_byte_set_is_cleared) {
    std::vector<uint8_t> buffer(10003, 0xFF);
    clear_block(buffer.data() + 1, 10001);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[10002], 0xFF);
    for (size_t i = 1; i <= 10001; ++i) {
        ASSERT_EQ(buffer[i], 0) << "byte " << i;
    }
}
}  // namespace
