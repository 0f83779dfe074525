// Translation of a pressed key and the held modifiers into a BIOS keyboard-queue entry
// (ASCII code and scan code, or 0 and an extended code).
#pragma once

#include <cstdint>

constexpr int key_translation_rows = 528;
constexpr int key_translation_columns = 10;

// Columns after the row's own code (0) and scan code (1).
enum key_translation_state : int {
    key_state_none = 0,
    key_state_shift = 1,
    key_state_ctrl = 2,
    key_state_alt = 3,
    key_state_num_lock = 4,
    key_state_num_lock_shift = 7,
};

// Rows 0-255 character codes, 256-511 256 + extended scan code, 512-527 keypad keys.
extern const int32_t key_translation_table[key_translation_rows][key_translation_columns];

struct key_entry {
    uint8_t first;
    uint8_t second;
};

// The table row of a key code 256-65535, 100256-100271 or 200000-200010, or -1.
// Sets *keypad_digit for keypad digits and "." with Num Lock (100256-100266).
int key_translation_row(int32_t key_code, bool* keypad_digit);

// The queue entry for pressed key `key_code` (0-255, an extended code or a keypad code)
// under the held modifiers. Returns false when the key queues nothing (no value in the
// selected column, or a key code with no row such as a modifier or lock state).
bool translate_key(int32_t key_code, bool shift, bool ctrl, bool alt, key_entry* entry);
