// Number text for arbitrary bit patterns: every float and double form stays within its
// longest length, keeps the sign place, never ends in "." or in a zero after the point,
// never shows "0" before the point, and reads back as the value to the digits it shows.
// The integer forms match the plain decimal text of their value.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "runtime/values/number_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// Turns raw input bytes into numbers, passes each to the runtime's number-to-text functions and
// checks the text that comes back. Each round of the main loop picks one kind of number: a raw
// float or double pattern, a neighbour of a power of ten, or an integer group. text_of verifies
// the returned string and copies it out. Float texts then go to check_float_text, which tests the
// shape and reads the number back, while integer texts are compared with plain_decimal in
// check_integer. The texts are temporaries that pile up during an input, so one mark is taken
// before the loop and released after it.
std::string text_of(const rt_string* s) {
    FUZZ_CHECK(s != nullptr, "conversion returned null");
    FUZZ_CHECK(s->length >= 0, "negative length %d", s->length);
    FUZZ_CHECK(s->temporary == 1, "result is not a temporary");
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

// Checks one float form. `max_length` 13 or 23; `letter` 'E' or 'D'; `digits` 7 or 16.
void check_float_text(const std::string& t, double value, size_t max_length, char letter, int digits,
                      double tolerance) {
    // The shortest form is a sign place and one digit, as in " 5". The checks below read t[0] and
    // t[1], so the length has to be settled first.
    const char* v = t.c_str();
    FUZZ_CHECK(t.size() >= 2 && t.size() <= max_length, "\"%s\" (value %.17g) has length %zu", v, value,
               t.size());
    // The sign bit of a not-a-number must not show: the text has a space either way. The word
    // forms return early because the digit checks below would refuse their letters.
    if (std::isnan(value)) {
        FUZZ_CHECK(t == " NaN", "not-a-number gave \"%s\"", v);
        return;
    }
    if (std::isinf(value)) {
        FUZZ_CHECK(t == (value < 0 ? "-Inf" : " Inf"), "infinity gave \"%s\"", v);
        return;
    }
    // Negative zero also compares equal to 0, so it must give " 0" without a minus. It has to
    // return here, since the check for a 0 after the sign would refuse it.
    if (value == 0) {
        FUZZ_CHECK(t == " 0", "zero gave \"%s\"", v);
        return;
    }
    FUZZ_CHECK(t[0] == (value < 0 ? '-' : ' '), "\"%s\" has the wrong sign place for %.17g", v, value);
    // One half must read " .5" and not " 0.5".
    FUZZ_CHECK(t[1] != '0', "\"%s\" shows a 0 after the sign", v);
    FUZZ_CHECK(t.back() != '.', "\"%s\" ends with a point", v);

    // When the letter is absent, find gives npos and substr then takes the whole text, so a fixed
    // form is handled as a mantissa without an exponent.
    size_t letter_at = t.find(letter);
    std::string mantissa = t.substr(0, letter_at);
    FUZZ_CHECK(t.find_first_not_of(std::string(" -.0123456789+") + letter) == std::string::npos,
               "\"%s\" has a stray character", v);
    size_t point = mantissa.find('.');
    if (point != std::string::npos) {
        FUZZ_CHECK(mantissa.back() != '0' && mantissa.back() != '.', "\"%s\" has a trailing zero or point", v);
        FUZZ_CHECK(mantissa.find('.', point + 1) == std::string::npos, "\"%s\" has two points", v);
    }
    int significant = 0;
    // Zeros before the first other digit only place the point and do not count: " .00125" has 3
    // significant digits, while " 1.005" has 4.
    bool leading = true;
    for (size_t i = 1; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.') continue;
        if (leading && mantissa[i] == '0') continue;
        leading = false;
        ++significant;
    }
    if (letter_at != std::string::npos) {
        // Exponent form: one digit, optional point and digits, letter, sign, 2 or 3 digits.
        FUZZ_CHECK(letter_at >= 2 && (letter_at == 2 || mantissa[2] == '.'), "\"%s\" has a malformed mantissa", v);
        std::string exponent = t.substr(letter_at + 1);
        FUZZ_CHECK(exponent.size() == 3 || exponent.size() == 4, "\"%s\" has a malformed exponent", v);
        FUZZ_CHECK(exponent[0] == '+' || exponent[0] == '-', "\"%s\" has no exponent sign", v);
        // The size includes the sign, so "+05" has size 3 and passes, while "+005" has size 4 and
        // is refused for its padding.
        if (exponent.size() == 4) FUZZ_CHECK(exponent[1] != '0', "\"%s\" pads its exponent to 3 digits", v);
        FUZZ_CHECK(significant <= digits, "\"%s\" shows %d significant digits", v, significant);
    } else {
        // Fixed form never shows more digits than the exponent text had.
        FUZZ_CHECK(significant <= digits || point == std::string::npos,
                   "\"%s\" shows %d significant digits after a point", v, significant);
    }

    // Read it back: the text is the value rounded to the digits it shows.
    std::string readable = t;
    // strtold knows E but not D as an exponent letter. Without the swap, " 1.5D+20" would be read
    // as 1.5.
    if (letter_at != std::string::npos) readable[letter_at] = 'E';
    // Long double: the rounded text of the largest doubles lies beyond the double range.
    long double back = std::strtold(readable.c_str(), nullptr);
    // The error is measured relative to the value. The worst case is a mantissa near 1: with 7
    // digits, half a unit in the last place of 1.000000 is 5e-7, which is the float tolerance
    // without its small slack.
    long double error = std::fabs(back - static_cast<long double>(value));
    FUZZ_CHECK(error <= static_cast<long double>(tolerance) * std::fabs(static_cast<long double>(value)),
               "\"%s\" reads back as %.20Lg for %.17g", v, back, value);
}

template <typename T>
std::string plain_decimal(T value, bool space_before_non_negative) {
    char text[40];
    // to_chars writes no terminating zero, so the end of the text comes from result.ptr. The
    // longest 64-bit value takes 20 characters, well inside the 40.
    auto result = std::to_chars(text, text + sizeof text, value);
    std::string digits(text, result.ptr);
    // Signed callers ask for the space that stands in for a minus: 42 gives " 42" and -42 gives
    // "-42". Unsigned callers pass false and put the space in front themselves.
    if (space_before_non_negative && value >= 0) digits.insert(digits.begin(), ' ');
    return digits;
}

void check_integer(rt_string* s, const std::string& expected, size_t max_length) {
    std::string t = text_of(s);
    FUZZ_CHECK(t == expected, "integer text \"%s\", expected \"%s\"", t.c_str(), expected.c_str());
    FUZZ_CHECK(t.size() <= max_length, "integer text \"%s\" too long", t.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_headless_platform();
    strings_startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Taken before the first conversion, so the release at the end covers the texts of all rounds.
    const uint32_t mark = temp_mark();
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: {
                uint32_t bits = in.ConsumeIntegral<uint32_t>();
                float f;
                // Copying the bits instead of converting a number lets the input reach subnormals,
                // infinities, negative zero and every not-a-number pattern.
                std::memcpy(&f, &bits, sizeof f);
                std::string t = text_of(number_to_text(f));
                // 7 digits shown: half a unit in the 7th digit, plus the float-to-text rounding.
                check_float_text(t, static_cast<double>(f), 13, 'E', 7, 5.0000001e-7);
                // Whole floats of up to 7 digits must come out as plain integers, so 1200000 gives
                // " 1200000" and no exponent. The limit also keeps the cast to int32_t in range.
                if (std::isfinite(f) && f == std::floor(f) && std::fabs(f) <= 9999999.0f) {
                    std::string expected = plain_decimal(static_cast<int32_t>(f), true);
                    FUZZ_CHECK(t == expected || (f == 0 && t == " 0"), "whole float %g gave \"%s\"",
                               static_cast<double>(f), t.c_str());
                }
                break;
            }
            case 1: {
                uint64_t bits = in.ConsumeIntegral<uint64_t>();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                std::string t = text_of(double_to_text(d));
                // 16 digits, or 15 when the 16th was a 9.
                check_float_text(t, d, 23, 'D', 16, 5.000001e-15);
                // Below 1e15 a whole number has at most 15 digits and fits a double exactly (2^53
                // is about 9.007e15), so the text must equal the integer's digit for digit.
                if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
                    std::string expected = plain_decimal(static_cast<int64_t>(d), true);
                    FUZZ_CHECK(t == expected, "whole double %.17g gave \"%s\"", d, t.c_str());
                }
                break;
            }
            case 2: {
                // Values near round numbers, where carries and the 16th-digit rule act.
                int exponent = in.ConsumeIntegralInRange<int>(-330, 310);
                int64_t steps = in.ConsumeIntegralInRange<int64_t>(-64, 64);
                // The exponents run past both ends of the double range: 10^-330 becomes 0 and
                // 10^310 becomes infinity. Stepping down from infinity starts at the largest
                // finite double.
                double d = std::pow(10.0, exponent);
                for (int64_t i = 0; i < (steps < 0 ? -steps : steps); ++i)
                    d = std::nextafter(d, steps < 0 ? 0.0 : INFINITY);
                if (in.ConsumeBool()) d = -d;
                check_float_text(text_of(double_to_text(d)), d, 23, 'D', 16, 5.000001e-15);
                float f = static_cast<float>(d);
                check_float_text(text_of(number_to_text(f)), static_cast<double>(f), 13, 'E', 7, 5.0000001e-7);
                break;
            }
            case 3: {
                // One pattern serves three widths, each cast keeping the low bits: 0x0000FF80 is
                // -128 as 8 and as 16 bits, but 65408 as 32 bits. The limits 4, 6 and 11 are the
                // lengths of "-128", "-32768" and "-2147483648".
                int32_t v = in.ConsumeIntegral<int32_t>();
                check_integer(int8_to_text(static_cast<int8_t>(v)), plain_decimal(static_cast<int8_t>(v), true), 4);
                check_integer(int16_to_text(static_cast<int16_t>(v)), plain_decimal(static_cast<int16_t>(v), true), 6);
                check_integer(int32_to_text(v), plain_decimal(v, true), 11);
                break;
            }
            case 4: {
                uint32_t v = in.ConsumeIntegral<uint32_t>();
                // The full 32-bit value is passed on purpose: the conversion must use the low 8
                // bits alone, so 300 has to give " 44".
                check_integer(uint8_to_text(v), " " + plain_decimal(v & 0xFFu, false), 4);
                check_integer(uint16_to_text(static_cast<uint16_t>(v)),
                              " " + plain_decimal(static_cast<uint16_t>(v), false), 6);
                check_integer(uint32_to_text(v), " " + plain_decimal(v, false), 11);
                break;
            }
            default: {
                uint64_t v = in.ConsumeIntegral<uint64_t>();
                check_integer(int64_to_text(static_cast<int64_t>(v)), plain_decimal(static_cast<int64_t>(v), true), 20);
                // The largest value, 18446744073709551615, has 20 digits, which with the leading
                // space makes 21. The signed minimum has 19 digits and a minus, hence 20 above.
                check_integer(uint64_to_text(v), " " + plain_decimal(v, false), 21);
                break;
            }
        }
    }
    release_temporaries(mark);
    return 0;
}
