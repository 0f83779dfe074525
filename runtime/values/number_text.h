// Numbers as text: each returns a new temporary heap string.
#pragma once

#include <cstdint>

#include "runtime/values/rt_string.h"

rt_string* number_to_text(float value);
rt_string* double_to_text(double value);
rt_string* int8_to_text(int8_t value);
rt_string* int16_to_text(int16_t value);
rt_string* int32_to_text(int32_t value);
rt_string* int64_to_text(int64_t value);
rt_string* uint8_to_text(uint32_t value);
rt_string* uint16_to_text(uint16_t value);
rt_string* uint32_to_text(uint32_t value);
rt_string* uint64_to_text(uint64_t value);

// The intermediate exponent text of the float forms (" d.ddddddE+eee", 14 characters,
// or " d.dddddddddddddddD+eee", 23), its significant-digit count and its exponent.
// False for infinities and not-a-number values, which have no such text.
struct exponent_text_info {
    char text[32];
    int length;
    int count;
    int exponent;
};
bool float_exponent_text(double value, bool double_width, exponent_text_info* info);
// Widens a two-digit exponent (13 or 22 characters) to three digits; returns the length.
int normalise_exponent_text(char* text, int written, bool double_width);
