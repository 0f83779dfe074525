/*
 * Checks how numbers become text: a sign place (a space or a minus), then the shortest digits, in
 * plain or exponent form. Floats and doubles are tested in two stages, first the fixed-width
 * exponent text with its digit count and exponent, then the finished string built from the same
 * value. Integers and non-finite values are checked on the finished string. Tables hold the worked
 * values, and a run over random bit patterns checks the general rules of the float form.
 */
#include "runtime/values/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tests/unit/values/values_test_util.h"

namespace {
// Adds nothing to its base; it gives these tests a suite name of their own.
class number_text : public fresh_strings {};

// One float and both stages of its text. Plain form needs at most 7 digits on either side of the
// point; the digits after it number count - exponent - 1 for values below one. So 0.0000001 (1 + 7
// - 1 = 7) stays plain, while 0.00000015 (2 + 7 - 1 = 8) becomes 1.5E-07.
struct float_row {
    float value;
    const char* intermediate;
    // Significant digits left once trailing zeros are dropped: 1700 has 2, and zero has 0.
    int count;
    // Power of ten of the first digit, so 97.5 has 1 and 0.5 has -1.
    int exponent;
    const char* result;
};

// clang-format off
const float_row float_rows[] = {
    {0.0f,        " 0.000000E+000", 0,  0, " 0"},
    {33.0f,       " 3.300000E+001", 2,  1, " 33"},
    {1700.0f,     " 1.700000E+003", 2,  3, " 1700"},
    {-5.0f,       "-5.000000E+000", 1,  0, "-5"},
    {0.5f,        " 5.000000E-001", 1, -1, " .5"},
    {-0.25f,      "-2.500000E-001", 2, -1, "-.25"},
    {97.5f,       " 9.750000E+001", 3,  1, " 97.5"},
    {0.1f,        " 1.000000E-001", 1, -1, " .1"},
    {1.0f / 3.0f, " 3.333333E-001", 7, -1, " .3333333"},
    {9999999.0f,  " 9.999999E+006", 7,  6, " 9999999"},
    {10000000.0f, " 1.000000E+007", 1,  7, " 1E+07"},
    {16777216.0f, " 1.677722E+007", 7,  7, " 1.677722E+07"},
    {0.0000001f,  " 1.000000E-007", 1, -7, " .0000001"},
    {0.00000015f, " 1.500000E-007", 2, -7, " 1.5E-07"},
    {0.00000001f, " 1.000000E-008", 1, -8, " 1E-08"},
    {-1.5E+10f,   "-1.500000E+010", 2, 10, "-1.5E+10"},
    // the 7-digit limit and the switch to exponent form
    {1234567.0f,  " 1.234567E+006", 7,  6, " 1234567"},
    {12345678.0f, " 1.234568E+007", 7,  7, " 1.234568E+07"},
    {-0.0f,       "-0.000000E+000", 0,  0, " 0"},
    {0.012345f,   " 1.234500E-002", 5, -2, " .012345"},
    {0.0999999f,  " 9.999990E-002", 6, -2, " .0999999"},
    {0.09999999f, " 9.999999E-002", 7, -2, " 9.999999E-02"},
    {FLT_MAX,     " 3.402823E+038", 7, 38, " 3.402823E+38"},
    {-1.234567E+38f, "-1.234567E+038", 7, 38, "-1.234567E+38"},
    {1.0E-40f,    " 9.999946E-041", 7, -41, " 9.999946E-41"},
};

// The same columns for a double, whose limit is 16 digits and whose exponent letter is D.
struct double_row {
    double value;
    const char* intermediate;
    int count;
    int exponent;
    const char* result;
};

// In the 0.09999999999999999 row, 16 digits give 9.999999999999999 with exponent -2. The last
// digit is 9, so 15 digits are taken instead, which carries to 1.0 with exponent -1.
// 9999999999999998 ends in 8 and keeps all 16.
const double_row double_rows[] = {
    {1E+16,                 " 1.000000000000000D+016",  1,  16, " 1D+16"},
    {1.0 / 3.0,             " 3.333333333333333D-001", 16,  -1, " .3333333333333333"},
    {1E+100,                " 1.000000000000000D+100",  1, 100, " 1D+100"},
    {0.0,                   " 0.000000000000000D+000",  0,   0, " 0"},
    {0.1,                   " 1.000000000000000D-001",  1,  -1, " .1"},
    {-2.5,                  "-2.500000000000000D+000",  2,   0, "-2.5"},
    {9999999999999998.0,    " 9.999999999999998D+015", 16,  15, " 9999999999999998"},
    {1E-100,                " 1.000000000000000D-100",  1, -100, " 1D-100"},
    // a 16th digit of 9 is written again with 15 digits; a carry moves the exponent
    {0.09999999999999999,   " 1.000000000000000D-001",  1,  -1, " .1"},
    {9.999999999999999E+20, " 1.000000000000000D+021",  1,  21, " 1D+21"},
    {1.234567890123459,     " 1.234567890123460D+000", 15,   0, " 1.23456789012346"},
    {-0.5,                  "-5.000000000000000D-001",  1,  -1, "-.5"},
};
// clang-format on

TEST_F(number_text, single_worked_values) {
    for (const float_row& row : float_rows) {
        SCOPED_TRACE(row.result);
        exponent_text_info info;
        ASSERT_TRUE(float_exponent_text(static_cast<double>(row.value), false, &info));
        // Building the string from info.length checks the reported length along with the
        // characters.
        EXPECT_EQ(std::string(info.text, static_cast<size_t>(info.length)), row.intermediate);
        EXPECT_EQ(info.count, row.count);
        // Zero has no significant digits, so its exponent is not compared. Negative zero keeps its
        // minus in the intermediate text but loses it in the result.
        if (row.count != 0) {
            EXPECT_EQ(info.exponent, row.exponent);
        }
        rt_string* s = number_to_text(row.value);
        EXPECT_EQ(text_of(s), row.result);
        EXPECT_TRUE(s->temporary);
        EXPECT_FALSE(s->in_segment);
    }
    expect_storage_sound();
}

TEST_F(number_text, double_worked_values) {
    for (const double_row& row : double_rows) {
        SCOPED_TRACE(row.result);
        exponent_text_info info;
        ASSERT_TRUE(float_exponent_text(row.value, true, &info));
        EXPECT_EQ(std::string(info.text, static_cast<size_t>(info.length)), row.intermediate);
        EXPECT_EQ(info.count, row.count);
        if (row.count != 0) {
            EXPECT_EQ(info.exponent, row.exponent);
        }
        EXPECT_EQ(text_of(double_to_text(row.value)), row.result);
    }
}

TEST_F(number_text, two_digit_exponents_are_widened) {
    // The text is widened in place, so the buffer needs room for one more character: 13 becomes 14
    // here.
    char single[32] = " 3.300000E+01";
    EXPECT_EQ(normalise_exponent_text(single, 13, false), 14);
    EXPECT_STREQ(single, " 3.300000E+001");
    // Three exponent digits already: text and length stay as they are.
    char already[32] = " 3.300000E+001";
    EXPECT_EQ(normalise_exponent_text(already, 14, false), 14);
    EXPECT_STREQ(already, " 3.300000E+001");
    // The double flag does not change the letter here: E stays E.
    char wide[32] = "-1.500000000000000E-07";
    EXPECT_EQ(normalise_exponent_text(wide, 22, true), 23);
    EXPECT_STREQ(wide, "-1.500000000000000E-007");
}

TEST_F(number_text, non_finite_values_get_a_sign_place_and_a_word) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(text_of(number_to_text(inf)), " Inf");
    EXPECT_EQ(text_of(number_to_text(-inf)), "-Inf");
    EXPECT_EQ(text_of(number_to_text(nan)), " NaN");
    // The sign of a NaN is not shown, unlike that of an infinity.
    EXPECT_EQ(text_of(number_to_text(-nan)), " NaN");
    EXPECT_EQ(text_of(double_to_text(static_cast<double>(inf))), " Inf");
    EXPECT_EQ(text_of(double_to_text(-static_cast<double>(inf))), "-Inf");
    EXPECT_EQ(text_of(double_to_text(std::numeric_limits<double>::quiet_NaN())), " NaN");
    exponent_text_info info;
    // False means there are no digits to lay out.
    EXPECT_FALSE(float_exponent_text(static_cast<double>(inf), false, &info));
    EXPECT_FALSE(float_exponent_text(std::numeric_limits<double>::quiet_NaN(), true, &info));
    expect_storage_sound();
}

// The conversion is held as a function, so it runs inside the test and not while the table is
// being initialised. Each row can then call a converter of a different width. Arguments are cut to
// that width: 300 given to the 8-bit unsigned form leaves 300 - 256 = 44.
struct integer_row {
    rt_string* (*convert)();
    const char* result;
};

// clang-format off
const integer_row integer_rows[] = {
    {[] { return int8_to_text(0); },                                   " 0"},
    {[] { return int8_to_text(-128); },                                "-128"},
    {[] { return int8_to_text(127); },                                 " 127"},
    {[] { return int16_to_text(-32768); },                             "-32768"},
    {[] { return int16_to_text(32767); },                              " 32767"},
    {[] { return int32_to_text(7); },                                  " 7"},
    {[] { return int32_to_text(-7); },                                 "-7"},
    {[] { return int32_to_text(INT32_MIN); },                          "-2147483648"},
    {[] { return int64_to_text(INT64_MIN); },                          "-9223372036854775808"},
    {[] { return int64_to_text(INT64_MAX); },                          " 9223372036854775807"},
    {[] { return uint8_to_text(300); },                                " 44"},
    {[] { return uint8_to_text(255); },                                " 255"},
    {[] { return uint16_to_text(65535); },                             " 65535"},
    {[] { return uint32_to_text(4294967295u); },                       " 4294967295"},
    {[] { return uint32_to_text(0); },                                 " 0"},
    {[] { return uint64_to_text(UINT64_MAX); },                        " 18446744073709551615"},
};
// clang-format on

TEST_F(number_text, integer_forms) {
    for (const integer_row& row : integer_rows) {
        rt_string* s = row.convert();
        EXPECT_EQ(text_of(s), row.result);
        EXPECT_TRUE(s->temporary);
    }
}

// Over many floats: the text reads back as the 7-digit value, never ends in "." or in a
// zero after the point, never shows "0." before the point, and its exponent has two
// digits unless it needs three.
TEST_F(number_text, texts_are_short_and_faithful_over_random_floats) {
    // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    // Drawing raw bits instead of values spreads the floats over all exponents, subnormals
    // included.
    std::uniform_int_distribution<uint32_t> bits(0, 0xFFFFFFFFu);
    for (int i = 0; i < 20000; ++i) {
        uint32_t b = bits(rng);
        float x;
        memcpy(&x, &b, sizeof x);
        // Infinities and NaNs also come up among the patterns, and they have no digits to check.
        if (!std::isfinite(x)) continue;
        // The text is copied into a std::string before the release, so temporaries do not pile up
        // over the 20000 rounds.
        uint32_t mark = temp_mark();
        std::string text = text_of(number_to_text(x));
        release_temporaries(mark);
        SCOPED_TRACE(text);
        ASSERT_GE(text.size(), 2u);
        ASSERT_TRUE(text[0] == ' ' || text[0] == '-');
        char seven[32];
        // Seven digits cannot identify every float, so the text is compared with x rounded to
        // seven digits, not with x itself. 16777216, for instance, reads back as 16777220.
        snprintf(seven, sizeof seven, "%.6E", static_cast<double>(x));
        EXPECT_EQ(strtod(text.c_str(), nullptr), strtod(seven, nullptr));
        size_t e = text.find('E');
        // Without an E, find gives npos and the whole text is the mantissa.
        std::string mantissa = text.substr(0, e);
        // Whole numbers such as 1700 may end in zeros, so only a mantissa with a point is checked.
        if (mantissa.find('.') != std::string::npos) {
            EXPECT_NE(mantissa.back(), '0');
            EXPECT_NE(mantissa.back(), '.');
        }
        if (text != " 0") {
            EXPECT_NE(text[1], '0') << "leading zero";
        }
        if (e != std::string::npos) {
            // Skips the E and the exponent's sign. A float's exponent never needs a third digit.
            std::string digits = text.substr(e + 2);
            EXPECT_EQ(digits.size(), 2u);
        }
    }
    expect_storage_sound();
}
}  // namespace
