// The deny bits between two opens of one file: the first open's access and deny bits,
// the second's, and whether the second opens. One table for opens in one process and
// (POSIX) between processes.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/files/file_table.h"

inline const int32_t r = access_read, w = access_write, rw = access_read | access_write;
inline const int32_t none = 0, dr = deny_read_bit, dw = deny_write_bit, drw = deny_read_bit | deny_write_bit;

struct sharing_case {
    int32_t first_access, first_deny;
    int32_t second_access, second_deny;
    bool second_opens;
};

// clang-format off
inline const sharing_case sharing_cases[] = {
    // nobody denies anything
    {rw, none,  rw, none,  true},
    {r,  none,  w,  none,  true},
    // the first denies what the second wants
    {r,  dr,    r,  none,  false},
    {r,  dw,    w,  none,  false},
    {r,  dw,    rw, none,  false},
    {rw, drw,   r,  none,  false},
    {rw, drw,   w,  none,  false},
    {r,  dr,    w,  none,  true},   // denies reading only: writing is fine
    {w,  dw,    r,  none,  true},   // denies writing only: reading is fine
    // the second denies what the first holds
    {r,  none,  r,  dr,    false},
    {w,  none,  r,  dw,    false},
    {rw, none,  r,  dw,    false},
    {r,  none,  r,  dw,    true},   // nobody writes: denying writes is fine
    {w,  none,  w,  dr,    true},   // nobody reads: denying reads is fine
    // both deny
    {r,  dw,    r,  dw,    true},
    {r,  drw,   r,  drw,   false},
};
// clang-format on

inline std::string case_label(const sharing_case& c) {
    return "first " + std::to_string(c.first_access) + "/" + std::to_string(c.first_deny) + " second " +
           std::to_string(c.second_access) + "/" + std::to_string(c.second_deny);
}
