// The blend and alpha tables of 32-bit drawing, checked entry by entry against the
// defining arithmetic done another way (long double sums, library rounding).
#include "runtime/screen/blend_tables.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "runtime/screen/image_table.h"

namespace {

// Checks two lookup tables entry by entry against values worked out again here, then checks that a
// second build leaves the blend table where it was. The blend table is indexed by alpha, new value
// and old value, the alpha table by two alphas. Each test calls ensure_blend_tables() before it
// reads a table.
uint8_t blend_reference(int a, int n, int o) {
    const float x = static_cast<float>(a / 255.0L);
    const long double sum = static_cast<long double>(x) * n + (1.0L - x) * o;
    return static_cast<uint8_t>(std::nearbyint(static_cast<float>(sum)));
}

// The volatile floats force each step to be rounded to float, so extra precision cannot shift a
// result. For i = j = 128 the value is about 191.75, which rounds to 192.
uint8_t alpha_reference(int i, int j) {
    volatile float fi = static_cast<float>(i) / 255.0f;
    volatile float fj = static_cast<float>(j) / 255.0f;
    volatile float ki = 1.0f - fi;
    volatile float kj = 1.0f - fj;
    volatile float product = ki * kj;
    volatile float rest = 1.0f - product;
    volatile float value = rest * 255.0f;
    return static_cast<uint8_t>(std::nearbyint(value));
}

TEST(blend_tables, every_blend_entry_matches_the_defining_arithmetic) {
    // nearbyint() follows the current rounding mode, so the reference values hold only under
    // round-to-nearest.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    ensure_blend_tables();
    ASSERT_TRUE(blend_tables_built());
    ASSERT_NE(blend_table, nullptr);
    // Counts all wrong entries, while the test below it reports just the first four, so a broken
    // table does not flood the log.
    long mismatches = 0;
    for (int a = 0; a < 256; ++a)
        for (int n = 0; n < 256; ++n)
            for (int o = 0; o < 256; ++o)
                if (blend_table[(a * 256 + n) * 256 + o] != blend_reference(a, n, o) && ++mismatches < 5)
                    ADD_FAILURE() << "a=" << a << " n=" << n << " o=" << o;
    EXPECT_EQ(mismatches, 0);
}

TEST(blend_tables, full_alpha_takes_the_new_colour_and_zero_alpha_keeps_the_old) {
    ensure_blend_tables();
    for (int n = 0; n < 256; n += 5) {
        for (int o = 0; o < 256; o += 3) {
            EXPECT_EQ(blend_table[(255 * 256 + n) * 256 + o], n);
            EXPECT_EQ(blend_table[(0 * 256 + n) * 256 + o], o);
        }
    }
}

TEST(blend_tables, alpha_table_matches_float_arithmetic_and_its_row_pointers) {
    ensure_blend_tables();
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(alpha_table[i * 256 + j], alpha_reference(i, j)) << i << "," << j;
    EXPECT_EQ(alpha_row_127, alpha_table + 127 * 256);
    EXPECT_EQ(alpha_row_128, alpha_table + 128 * 256);
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(alpha_table[j], j);                // nothing over j gives j
        EXPECT_EQ(alpha_table[255 * 256 + j], 255);  // opaque over anything is opaque
    }
}

TEST(blend_tables, building_twice_keeps_the_same_tables) {
    ensure_blend_tables();
    // A rebuild must not move the table, or pointers already taken from it would go stale.
    uint8_t* first = blend_table;
    build_blend_tables();
    EXPECT_EQ(blend_table, first);
}

}  // namespace
