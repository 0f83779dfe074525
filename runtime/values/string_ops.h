// Operations on string values: assignment, concatenation, comparison, derived values.
// Temporary arguments are consumed (released or reused) by the operations that take them.
#pragma once

#include <cstdint>

#include "runtime/values/rt_string.h"

rt_string* string_assign(rt_string* target, rt_string* source);
rt_string* string_concat(rt_string* left, rt_string* right);
int32_t string_equal(rt_string* a, rt_string* b);      // -1 / 0; arguments not released
int32_t string_not_equal(rt_string* a, rt_string* b);  // -1 / 0; arguments not released
rt_string* string_upper(rt_string* s);
rt_string* string_lower(rt_string* s);
rt_string* string_left(rt_string* s, int32_t count);
rt_string* string_right(rt_string* s, int32_t count);
rt_string* string_mid(rt_string* s, int32_t start, int32_t count, bool count_given);
rt_string* string_ltrim(rt_string* s);
rt_string* string_rtrim(rt_string* s);
