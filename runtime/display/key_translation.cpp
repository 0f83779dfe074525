// Selecting the row and column of the key translation table for a pressed key.
#include "runtime/display/key_translation.h"

int key_translation_row(int32_t key_code, bool* keypad_digit) {
    *keypad_digit = false;
    if (key_code >= 100256 && key_code <= 100271) {
        *keypad_digit = key_code <= 100266;
        return 512 + (key_code - 100256);
    }
    if (key_code >= 200000 && key_code <= 200010) return 512 + (key_code - 200000);
    if (key_code >= 256 && key_code <= 65535) return 256 + (key_code >> 8);
    return -1;
}

namespace {
bool entry_from_value(int32_t value, int32_t scan, key_entry* entry) {
    if (value == 0) return false;
    if (value & 0xFF00) {
        *entry = {0, static_cast<uint8_t>(value >> 8)};
    } else {
        *entry = {static_cast<uint8_t>(value), static_cast<uint8_t>(scan)};
    }
    return true;
}
}  // namespace

bool translate_key(int32_t key_code, bool shift, bool ctrl, bool alt, key_entry* entry) {
    if (key_code >= 0 && key_code <= 255) {
        const int32_t* row = key_translation_table[key_code];
        int32_t scan = row[1];
        if (scan == 0) {
            // A character without a scan code is queued as itself whatever the modifiers.
            *entry = {static_cast<uint8_t>(key_code), 0};
            return true;
        }
        int state = alt ? key_state_alt : ctrl ? key_state_ctrl : shift ? key_state_shift : key_state_none;
        return entry_from_value(row[2 + state], scan, entry);
    }
    bool keypad_digit = false;
    int row_index = key_translation_row(key_code, &keypad_digit);
    if (row_index < 0) return false;
    const int32_t* row = key_translation_table[row_index];
    if (row[2] == 0) {
        // An extended key without values in the table keeps its own code.
        *entry = {0, static_cast<uint8_t>(key_code >> 8)};
        return true;
    }
    int state = key_state_none;
    if (shift) state = key_state_shift;
    if (keypad_digit) state = shift ? key_state_num_lock_shift : key_state_num_lock;
    if (ctrl) state = key_state_ctrl;
    if (alt) state = key_state_alt;
    return entry_from_value(row[2 + state], row[1], entry);
}
