// Numbers as text. The float forms go through an exponent text of fixed layout
// (" d.ddddddE+eee"), count the significant digits in it, and then choose between
// exponent form and a fixed form with just enough decimals.
#include "runtime/values/number_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
rt_string* text_result(const char* text, size_t length) {
    rt_string* s = string_new(static_cast<uint32_t>(length), true);
    memcpy(s->data, text, length);
    return s;
}

// The layout of the exponent text for one float width.
struct float_layout {
    int digits;        // significant digits written ("% .6E" writes 7)
    int length;        // characters with a three-digit exponent
    int letter;        // position of the exponent letter
    int max_fixed_exponent;
    int min_small_exponent;  // exponent form when e - count is below this
};

constexpr float_layout single_layout{7, 14, 9, 6, -8};
constexpr float_layout double_layout{16, 23, 18, 15, -17};

// Infinities and not-a-number values have no exponent text: a sign place and a word.
rt_string* non_finite_text(double value) {
    if (std::isnan(value)) return text_result(" NaN", 4);
    return value < 0 ? text_result("-Inf", 4) : text_result(" Inf", 4);
}

rt_string* float_text(double value, bool double_width) {
    const float_layout& layout = double_width ? double_layout : single_layout;
    exponent_text_info info;
    if (!float_exponent_text(value, double_width, &info)) return non_finite_text(value);
    if (info.count == 0) return text_result(" 0", 2);

    const char* text = info.text;
    int sign_at = layout.letter + 1;
    int exponent = info.exponent;
    char result[48];
    size_t length = 0;
    if (exponent > layout.max_fixed_exponent || exponent - info.count < layout.min_small_exponent) {
        size_t mantissa = info.count == 1 ? 2 : static_cast<size_t>(info.count) + 2;
        memcpy(result, text, mantissa);
        length = mantissa;
        result[length++] = text[layout.letter];
        result[length++] = text[sign_at];
        int from = (exponent >= 100 || exponent <= -100) ? sign_at + 1 : sign_at + 2;
        for (int i = from; i <= sign_at + 3; ++i) result[length++] = text[i];
        return text_result(result, length);
    }

    // Fixed form; the exponent test above keeps the decimals at 7 (16) or fewer.
    int decimals = info.count - exponent - 1;
    if (decimals < 0) decimals = 0;
    char format[16];
    if (double_width)
        snprintf(format, sizeof format, "%% .%02df", decimals);
    else
        snprintf(format, sizeof format, "%% .%df", decimals);
    int n = snprintf(result, sizeof result, format, value);
    if (n < 2 || static_cast<size_t>(n) >= sizeof result) return non_finite_text(value);
    length = static_cast<size_t>(n);
    if (result[1] == '0' && length > 2) {
        // " 0.5" is shown as " .5"
        memmove(result + 1, result + 2, length - 2);
        --length;
    }
    return text_result(result, length);
}

rt_string* formatted(const char* format, auto value) {
    char text[32];
    int n = snprintf(text, sizeof text, format, value);
    return text_result(text, n < 0 ? 0 : static_cast<size_t>(n));
}
}  // namespace

int normalise_exponent_text(char* text, int written, bool double_width) {
    // Some libraries write a two-digit exponent when it fits; widen it to three digits.
    int length = double_width ? 23 : 14;
    if (written != length - 1) return written;
    text[length] = 0;
    text[length - 1] = text[length - 2];
    text[length - 2] = text[length - 3];
    text[length - 3] = '0';
    return length;
}

bool float_exponent_text(double value, bool double_width, exponent_text_info* info) {
    const float_layout& layout = double_width ? double_layout : single_layout;
    char* text = info->text;
    int written = snprintf(text, sizeof info->text, "% .*E", layout.digits - 1, value);
    written = normalise_exponent_text(text, written, double_width);
    info->length = written;
    info->count = 0;
    info->exponent = 0;
    if (written != layout.length) return false;  // infinity or not-a-number

    int last_digit = layout.letter - 1;
    if (double_width && text[last_digit] == '9') {
        // A 16th digit of 9 is mostly noise of the binary value: write 15 digits instead
        // (a carry may move the exponent) and pad back to the 23-character layout.
        char shorter[32];
        int n = snprintf(shorter, sizeof shorter, "% .14E", value);
        if (n == 21) {
            shorter[22] = 0;
            shorter[21] = shorter[20];
            shorter[20] = shorter[19];
            shorter[19] = '0';
            n = 22;
        }
        if (n != 22) return false;
        memcpy(text, shorter, 17);
        text[17] = '0';
        memcpy(text + 18, shorter + 17, 5);
        text[23] = 0;
    }
    if (double_width) text[layout.letter] = 'D';

    int count = layout.digits;
    for (int i = last_digit; i >= 1; --i) {
        if (text[i] == '0')
            --count;
        else if (text[i] != '.')
            break;
    }
    int sign_at = layout.letter + 1;
    int exponent = (text[sign_at + 1] - '0') * 100 + (text[sign_at + 2] - '0') * 10 + (text[sign_at + 3] - '0');
    if (text[sign_at] == '-') exponent = -exponent;
    info->count = count;
    info->exponent = exponent;
    return true;
}

rt_string* number_to_text(float value) { return float_text(static_cast<double>(value), false); }

rt_string* double_to_text(double value) { return float_text(value, true); }

rt_string* int8_to_text(int8_t value) { return formatted("% i", static_cast<int>(value)); }
rt_string* int16_to_text(int16_t value) { return formatted("% i", static_cast<int>(value)); }
rt_string* int32_to_text(int32_t value) { return formatted("% i", static_cast<int>(value)); }
rt_string* int64_to_text(int64_t value) { return formatted("% " PRIi64, value); }
rt_string* uint8_to_text(uint32_t value) { return formatted(" %u", static_cast<unsigned>(value & 0xFF)); }
rt_string* uint16_to_text(uint16_t value) { return formatted(" %u", static_cast<unsigned>(value)); }
rt_string* uint32_to_text(uint32_t value) { return formatted(" %u", static_cast<unsigned>(value)); }
rt_string* uint64_to_text(uint64_t value) { return formatted(" %" PRIu64, value); }
