// The translation table against the rules its rows follow.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "runtime/display/key_translation.h"

namespace {
// Cell 0 of a row is the key's own code, cell 1 its scan code, and the cells from 2 on hold one
// value per modifier state.
const int32_t* row(int i) {
    return key_translation_table[i];
}
// The 2 skips the own code and the scan code, so a key_state_ value is an offset among the state
// cells, not a cell number of the whole row.
int32_t column(int i, int state) {
    return row(i)[2 + state];
}

// Rows 0 to 255 are indexed by character. Backspace, Tab, Enter, Escape and the 95 characters from
// 32 to 126 must have a scan code; the others, such as 3, 127 or 200, must have 0 there, so a
// stray entry fails as well as a missing one.
TEST(key_translation_table, only_typing_keys_have_scan_codes) {
    for (int c = 0; c < 256; ++c) {
        bool typing = c == 8 || c == 9 || c == 13 || c == 27 || (c >= 32 && c <= 126);
        EXPECT_EQ(row(c)[1] != 0, typing) << "character " << c;
    }
}

// The character arrives with Shift already applied, so the table must not shift it a second time:
// row 'a' gives 'a' and row 'A' gives 'A' in both columns.
TEST(key_translation_table, printable_characters_are_themselves_with_and_without_shift) {
    for (int c = 32; c <= 126; ++c) {
        EXPECT_EQ(column(c, key_state_none), c) << c;
        EXPECT_EQ(column(c, key_state_shift), c) << c;
    }
}

TEST(key_translation_table, letters_share_a_row_shape_in_both_cases) {
    const std::string us_rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // Scan codes run on by one along each letter row of the keyboard, so the first code and the
    // position give the rest. For 'e', at index 2 of the first row, that is 0x10 + 2 = 0x12, with
    // Ctrl value 5 and Alt value 0x1200.
    const int first_scan[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        for (size_t i = 0; i < us_rows[r].size(); ++i) {
            int lower = us_rows[r][i], upper = toupper(lower);
            int scan = first_scan[r] + static_cast<int>(i);
            for (int c : {lower, upper}) {
                // The own code is the lower-case letter in both rows, so 'A' and 'a' name the same
                // physical key.
                EXPECT_EQ(row(c)[0], lower) << c;
                EXPECT_EQ(row(c)[1], scan) << c;
                EXPECT_EQ(column(c, key_state_ctrl), lower - 'a' + 1) << c;
                // Alt gives no character: the scan code sits in the high byte and the low byte
                // stays 0.
                EXPECT_EQ(column(c, key_state_alt), scan << 8) << c;
            }
        }
    }
}

// Two characters on one key differ in their own code and in the plain and Shift columns, so only
// the scan code, Ctrl and Alt are compared. For "2@" both rows hold scan code 0x03, Ctrl 0x0300
// and Alt 0x7900.
TEST(key_translation_table, shifted_symbols_share_their_keys_row_values) {
    const char* pairs[] = {"1!", "2@", "3#", "4$", "5%",  "6^", "7&",  "8*", "9(", "0)", "-_",
                           "=+", "[{", "]}", ";:", "'\"", "`~", "\\|", ",<", ".>", "/?"};
    for (const char* p : pairs) {
        int a = static_cast<unsigned char>(p[0]), b = static_cast<unsigned char>(p[1]);
        EXPECT_EQ(row(a)[1], row(b)[1]) << p;
        EXPECT_EQ(column(a, key_state_ctrl), column(b, key_state_ctrl)) << p;
        EXPECT_EQ(column(a, key_state_alt), column(b, key_state_alt)) << p;
    }
}

TEST(key_translation_table, only_function_and_navigation_keys_have_extended_rows) {
    int with_values = 0;
    for (int nn = 0; nn < 256; ++nn) {
        // A 0 in the plain column marks a row without a key. Such rows are passed over here, and
        // the count after the loop keeps a lost key from going unnoticed.
        if (column(256 + nn, key_state_none) == 0) continue;
        ++with_values;
        // F1 to F10 are 0x3B to 0x44, while F11 and F12 stand apart at 0x85 and 0x86. The
        // navigation codes have gaps at 0x4A, 0x4C and 0x4E, which must stay empty in these rows.
        bool function_key = (nn >= 0x3B && nn <= 0x44) || nn == 0x85 || nn == 0x86;
        bool navigation = nn == 0x47 || nn == 0x48 || nn == 0x49 || nn == 0x4B || nn == 0x4D || nn == 0x4F ||
                          (nn >= 0x50 && nn <= 0x53);
        EXPECT_TRUE(function_key || navigation) << nn;
        // The plain value repeats the row's code in the high byte: row 256 + 0x48, the up arrow,
        // holds 0x4800.
        EXPECT_EQ(column(256 + nn, key_state_none), nn << 8) << nn;
    }
    // 12 function keys and 10 navigation keys. Without this total, a table with every extended row
    // empty would pass the loop.
    EXPECT_EQ(with_values, 22);
}

TEST(key_translation_table, keypad_digits_swap_navigation_and_digit_with_num_lock) {
    const char* keys = "0123456789.";
    for (int i = 0; i < 11; ++i) {
        // Rows 512 to 522 follow the order of the string above: the digits 0 to 9, then the point.
        // Their key codes run in step, so '7' is row 519 with own code 100263.
        int r = 512 + i;
        EXPECT_EQ(row(r)[0], 100256 + i);
        // Without Num Lock the key navigates, and its value is built from its scan code: for '7',
        // 0x47 becomes 0x4700.
        EXPECT_EQ(column(r, key_state_none), row(r)[1] << 8) << i;
        EXPECT_EQ(column(r, key_state_shift), keys[i]) << i;
        EXPECT_EQ(column(r, key_state_num_lock), keys[i]) << i;
        // Shift and Num Lock each turn the key into its digit, and together they cancel out, back
        // to the navigation value. For '7' the four states give 0x4700, '7', '7' and 0x4700.
        EXPECT_EQ(column(r, key_state_num_lock_shift), column(r, key_state_none)) << i;
        // The Alt cell is empty for these eleven keys only; the other keypad keys, rows 523 to
        // 527, do have Alt values.
        EXPECT_EQ(column(r, key_state_alt), 0) << i;
        // This asks only for an extended code, one with a non-zero high byte, since the Ctrl
        // values follow no simple rule from the scan code: '7' has 0x7700 but '8' has 0x8D00. The
        // exact values are checked cell by cell further down.
        EXPECT_NE(column(r, key_state_ctrl) & 0xFF00, 0) << i;
    }
}

// Cells 7 and 8 lie between Num Lock and Num Lock with Shift. They must be 0 in every row, keypad
// rows included.
TEST(key_translation_table, unused_columns_are_empty) {
    for (int r = 0; r < key_translation_rows; ++r) {
        EXPECT_EQ(row(r)[7], 0) << r;
        EXPECT_EQ(row(r)[8], 0) << r;
    }
}

// Every cell of the table against values typed from the key layout itself (US keyboard,
// scan code set 1, BIOS extended codes), not from the generator: a slip in the script
// that keeps a row's shape still shows here.
struct expected_row {
    // The index into key_translation_table: the character itself, 256 + code for an extended key,
    // or 512 and up for the keypad.
    int row;
    // A value with a code in the high byte and 0 in the low byte is an extended key, such as
    // 0x5400 for Shift+F1. Values below 256 are single characters, such as 127 for Ctrl+Backspace.
    int32_t cells[key_translation_columns];  // own code, scan, none, Shift, Ctrl, Alt, Num, -, -, Num+Shift
};

// clang-format off
const expected_row expected_rows[] = {
    // control keys and space
    {8, {8, 0x0E, 8, 8, 127, 0x0E00, 0, 0, 0, 0}},
    {9, {9, 0x0F, 9, 0x0F00, 0x9400, 0, 0, 0, 0, 0}},
    {13, {13, 0x1C, 13, 13, 10, 0, 0, 0, 0, 0}},
    {27, {27, 0x01, 27, 27, 27, 0, 0, 0, 0, 0}},
    {' ', {' ', 0x39, ' ', ' ', 32, 0, 0, 0, 0, 0}},
    // digits and symbols
    {'!', {'!', 0x02, '!', '!', 0, 0x7800, 0, 0, 0, 0}},
    {'"', {'"', 0x28, '"', '"', 0, 0x2800, 0, 0, 0, 0}},
    {'#', {'#', 0x04, '#', '#', 0, 0x7A00, 0, 0, 0, 0}},
    {'$', {'$', 0x05, '$', '$', 0, 0x7B00, 0, 0, 0, 0}},
    {'%', {'%', 0x06, '%', '%', 0, 0x7C00, 0, 0, 0, 0}},
    {'&', {'&', 0x08, '&', '&', 0, 0x7E00, 0, 0, 0, 0}},
    {'\'', {'\'', 0x28, '\'', '\'', 0, 0x2800, 0, 0, 0, 0}},
    {'(', {'(', 0x0A, '(', '(', 0, 0x8000, 0, 0, 0, 0}},
    {')', {')', 0x0B, ')', ')', 0, 0x8100, 0, 0, 0, 0}},
    {'*', {'*', 0x09, '*', '*', 0, 0x7F00, 0, 0, 0, 0}},
    {'+', {'+', 0x0D, '+', '+', 0, 0x8300, 0, 0, 0, 0}},
    {',', {',', 0x33, ',', ',', 0, 0x3300, 0, 0, 0, 0}},
    {'-', {'-', 0x0C, '-', '-', 31, 0x8200, 0, 0, 0, 0}},
    {'.', {'.', 0x34, '.', '.', 0, 0x3400, 0, 0, 0, 0}},
    {'/', {'/', 0x35, '/', '/', 0, 0x3500, 0, 0, 0, 0}},
    {'0', {'0', 0x0B, '0', '0', 0, 0x8100, 0, 0, 0, 0}},
    {'1', {'1', 0x02, '1', '1', 0, 0x7800, 0, 0, 0, 0}},
    {'2', {'2', 0x03, '2', '2', 0x0300, 0x7900, 0, 0, 0, 0}},
    {'3', {'3', 0x04, '3', '3', 0, 0x7A00, 0, 0, 0, 0}},
    {'4', {'4', 0x05, '4', '4', 0, 0x7B00, 0, 0, 0, 0}},
    {'5', {'5', 0x06, '5', '5', 0, 0x7C00, 0, 0, 0, 0}},
    {'6', {'6', 0x07, '6', '6', 30, 0x7D00, 0, 0, 0, 0}},
    {'7', {'7', 0x08, '7', '7', 0, 0x7E00, 0, 0, 0, 0}},
    {'8', {'8', 0x09, '8', '8', 0, 0x7F00, 0, 0, 0, 0}},
    {'9', {'9', 0x0A, '9', '9', 0, 0x8000, 0, 0, 0, 0}},
    {':', {':', 0x27, ':', ':', 0, 0x2700, 0, 0, 0, 0}},
    {';', {';', 0x27, ';', ';', 0, 0x2700, 0, 0, 0, 0}},
    {'<', {'<', 0x33, '<', '<', 0, 0x3300, 0, 0, 0, 0}},
    {'=', {'=', 0x0D, '=', '=', 0, 0x8300, 0, 0, 0, 0}},
    {'>', {'>', 0x34, '>', '>', 0, 0x3400, 0, 0, 0, 0}},
    {'?', {'?', 0x35, '?', '?', 0, 0x3500, 0, 0, 0, 0}},
    {'@', {'@', 0x03, '@', '@', 0x0300, 0x7900, 0, 0, 0, 0}},
    {'[', {'[', 0x1A, '[', '[', 27, 0x1A00, 0, 0, 0, 0}},
    {'\\', {'\\', 0x2B, '\\', '\\', 28, 0x2B00, 0, 0, 0, 0}},
    {']', {']', 0x1B, ']', ']', 29, 0x1B00, 0, 0, 0, 0}},
    {'^', {'^', 0x07, '^', '^', 30, 0x7D00, 0, 0, 0, 0}},
    {'_', {'_', 0x0C, '_', '_', 31, 0x8200, 0, 0, 0, 0}},
    {'`', {'`', 0x29, '`', '`', 0, 0x2900, 0, 0, 0, 0}},
    {'{', {'{', 0x1A, '{', '{', 27, 0x1A00, 0, 0, 0, 0}},
    {'|', {'|', 0x2B, '|', '|', 28, 0x2B00, 0, 0, 0, 0}},
    {'}', {'}', 0x1B, '}', '}', 29, 0x1B00, 0, 0, 0, 0}},
    {'~', {'~', 0x29, '~', '~', 0, 0x2900, 0, 0, 0, 0}},
    // letters: own code in lower case
    {'A', {'a', 0x1E, 'A', 'A', 1, 0x1E00, 0, 0, 0, 0}},  {'a', {'a', 0x1E, 'a', 'a', 1, 0x1E00, 0, 0, 0, 0}},
    {'B', {'b', 0x30, 'B', 'B', 2, 0x3000, 0, 0, 0, 0}},  {'b', {'b', 0x30, 'b', 'b', 2, 0x3000, 0, 0, 0, 0}},
    {'C', {'c', 0x2E, 'C', 'C', 3, 0x2E00, 0, 0, 0, 0}},  {'c', {'c', 0x2E, 'c', 'c', 3, 0x2E00, 0, 0, 0, 0}},
    {'D', {'d', 0x20, 'D', 'D', 4, 0x2000, 0, 0, 0, 0}},  {'d', {'d', 0x20, 'd', 'd', 4, 0x2000, 0, 0, 0, 0}},
    {'E', {'e', 0x12, 'E', 'E', 5, 0x1200, 0, 0, 0, 0}},  {'e', {'e', 0x12, 'e', 'e', 5, 0x1200, 0, 0, 0, 0}},
    {'F', {'f', 0x21, 'F', 'F', 6, 0x2100, 0, 0, 0, 0}},  {'f', {'f', 0x21, 'f', 'f', 6, 0x2100, 0, 0, 0, 0}},
    {'G', {'g', 0x22, 'G', 'G', 7, 0x2200, 0, 0, 0, 0}},  {'g', {'g', 0x22, 'g', 'g', 7, 0x2200, 0, 0, 0, 0}},
    {'H', {'h', 0x23, 'H', 'H', 8, 0x2300, 0, 0, 0, 0}},  {'h', {'h', 0x23, 'h', 'h', 8, 0x2300, 0, 0, 0, 0}},
    {'I', {'i', 0x17, 'I', 'I', 9, 0x1700, 0, 0, 0, 0}},  {'i', {'i', 0x17, 'i', 'i', 9, 0x1700, 0, 0, 0, 0}},
    {'J', {'j', 0x24, 'J', 'J', 10, 0x2400, 0, 0, 0, 0}}, {'j', {'j', 0x24, 'j', 'j', 10, 0x2400, 0, 0, 0, 0}},
    {'K', {'k', 0x25, 'K', 'K', 11, 0x2500, 0, 0, 0, 0}}, {'k', {'k', 0x25, 'k', 'k', 11, 0x2500, 0, 0, 0, 0}},
    {'L', {'l', 0x26, 'L', 'L', 12, 0x2600, 0, 0, 0, 0}}, {'l', {'l', 0x26, 'l', 'l', 12, 0x2600, 0, 0, 0, 0}},
    {'M', {'m', 0x32, 'M', 'M', 13, 0x3200, 0, 0, 0, 0}}, {'m', {'m', 0x32, 'm', 'm', 13, 0x3200, 0, 0, 0, 0}},
    {'N', {'n', 0x31, 'N', 'N', 14, 0x3100, 0, 0, 0, 0}}, {'n', {'n', 0x31, 'n', 'n', 14, 0x3100, 0, 0, 0, 0}},
    {'O', {'o', 0x18, 'O', 'O', 15, 0x1800, 0, 0, 0, 0}}, {'o', {'o', 0x18, 'o', 'o', 15, 0x1800, 0, 0, 0, 0}},
    {'P', {'p', 0x19, 'P', 'P', 16, 0x1900, 0, 0, 0, 0}}, {'p', {'p', 0x19, 'p', 'p', 16, 0x1900, 0, 0, 0, 0}},
    {'Q', {'q', 0x10, 'Q', 'Q', 17, 0x1000, 0, 0, 0, 0}}, {'q', {'q', 0x10, 'q', 'q', 17, 0x1000, 0, 0, 0, 0}},
    {'R', {'r', 0x13, 'R', 'R', 18, 0x1300, 0, 0, 0, 0}}, {'r', {'r', 0x13, 'r', 'r', 18, 0x1300, 0, 0, 0, 0}},
    {'S', {'s', 0x1F, 'S', 'S', 19, 0x1F00, 0, 0, 0, 0}}, {'s', {'s', 0x1F, 's', 's', 19, 0x1F00, 0, 0, 0, 0}},
    {'T', {'t', 0x14, 'T', 'T', 20, 0x1400, 0, 0, 0, 0}}, {'t', {'t', 0x14, 't', 't', 20, 0x1400, 0, 0, 0, 0}},
    {'U', {'u', 0x16, 'U', 'U', 21, 0x1600, 0, 0, 0, 0}}, {'u', {'u', 0x16, 'u', 'u', 21, 0x1600, 0, 0, 0, 0}},
    {'V', {'v', 0x2F, 'V', 'V', 22, 0x2F00, 0, 0, 0, 0}}, {'v', {'v', 0x2F, 'v', 'v', 22, 0x2F00, 0, 0, 0, 0}},
    {'W', {'w', 0x11, 'W', 'W', 23, 0x1100, 0, 0, 0, 0}}, {'w', {'w', 0x11, 'w', 'w', 23, 0x1100, 0, 0, 0, 0}},
    {'X', {'x', 0x2D, 'X', 'X', 24, 0x2D00, 0, 0, 0, 0}}, {'x', {'x', 0x2D, 'x', 'x', 24, 0x2D00, 0, 0, 0, 0}},
    {'Y', {'y', 0x15, 'Y', 'Y', 25, 0x1500, 0, 0, 0, 0}}, {'y', {'y', 0x15, 'y', 'y', 25, 0x1500, 0, 0, 0, 0}},
    {'Z', {'z', 0x2C, 'Z', 'Z', 26, 0x2C00, 0, 0, 0, 0}}, {'z', {'z', 0x2C, 'z', 'z', 26, 0x2C00, 0, 0, 0, 0}},
    // extended keys, row 256 + code: F1-F12, then the navigation keys
    {256 + 0x3B, {0x3B00, 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800, 0, 0, 0, 0}},
    {256 + 0x3C, {0x3C00, 0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900, 0, 0, 0, 0}},
    {256 + 0x3D, {0x3D00, 0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00, 0, 0, 0, 0}},
    {256 + 0x3E, {0x3E00, 0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00, 0, 0, 0, 0}},
    {256 + 0x3F, {0x3F00, 0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00, 0, 0, 0, 0}},
    {256 + 0x40, {0x4000, 0x40, 0x4000, 0x5900, 0x6300, 0x6D00, 0, 0, 0, 0}},
    {256 + 0x41, {0x4100, 0x41, 0x4100, 0x5A00, 0x6400, 0x6E00, 0, 0, 0, 0}},
    {256 + 0x42, {0x4200, 0x42, 0x4200, 0x5B00, 0x6500, 0x6F00, 0, 0, 0, 0}},
    {256 + 0x43, {0x4300, 0x43, 0x4300, 0x5C00, 0x6600, 0x7000, 0, 0, 0, 0}},
    {256 + 0x44, {0x4400, 0x44, 0x4400, 0x5D00, 0x6700, 0x7100, 0, 0, 0, 0}},
    {256 + 0x85, {0x8500, 0x57, 0x8500, 0x8500, 0x8900, 0x8B00, 0, 0, 0, 0}},
    {256 + 0x86, {0x8600, 0x58, 0x8600, 0x8600, 0x8A00, 0x8C00, 0, 0, 0, 0}},
    {256 + 0x47, {0x4700, 0x47, 0x4700, 0x4700, 0x7700, 0x9700, 0, 0, 0, 0}},
    {256 + 0x48, {0x4800, 0x48, 0x4800, 0x4800, 0x8D00, 0x9800, 0, 0, 0, 0}},
    {256 + 0x49, {0x4900, 0x49, 0x4900, 0x4900, 0x8400, 0x9900, 0, 0, 0, 0}},
    {256 + 0x4B, {0x4B00, 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00, 0, 0, 0, 0}},
    {256 + 0x4D, {0x4D00, 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00, 0, 0, 0, 0}},
    {256 + 0x4F, {0x4F00, 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00, 0, 0, 0, 0}},
    {256 + 0x50, {0x5000, 0x50, 0x5000, 0x5000, 0x9100, 0xA000, 0, 0, 0, 0}},
    {256 + 0x51, {0x5100, 0x51, 0x5100, 0x5100, 0x7600, 0xA100, 0, 0, 0, 0}},
    {256 + 0x52, {0x5200, 0x52, 0x5200, 0x5200, 0x9200, 0xA200, 0, 0, 0, 0}},
    {256 + 0x53, {0x5300, 0x53, 0x5300, 0x5300, 0x9300, 0xA300, 0, 0, 0, 0}},
    // keypad 0-9 and "." (key codes 100256-100266), then "/", "*", "-", "+", Enter
    {512, {100256, 0x52, 0x5200, '0', 0x9200, 0, '0', 0, 0, 0x5200}},
    {513, {100257, 0x4F, 0x4F00, '1', 0x7500, 0, '1', 0, 0, 0x4F00}},
    {514, {100258, 0x50, 0x5000, '2', 0x9100, 0, '2', 0, 0, 0x5000}},
    {515, {100259, 0x51, 0x5100, '3', 0x7600, 0, '3', 0, 0, 0x5100}},
    {516, {100260, 0x4B, 0x4B00, '4', 0x7300, 0, '4', 0, 0, 0x4B00}},
    {517, {100261, 0x4C, 0x4C00, '5', 0x8F00, 0, '5', 0, 0, 0x4C00}},
    {518, {100262, 0x4D, 0x4D00, '6', 0x7400, 0, '6', 0, 0, 0x4D00}},
    {519, {100263, 0x47, 0x4700, '7', 0x7700, 0, '7', 0, 0, 0x4700}},
    {520, {100264, 0x48, 0x4800, '8', 0x8D00, 0, '8', 0, 0, 0x4800}},
    {521, {100265, 0x49, 0x4900, '9', 0x8400, 0, '9', 0, 0, 0x4900}},
    {522, {100266, 0x53, 0x5300, '.', 0x9300, 0, '.', 0, 0, 0x5300}},
    {523, {100267, 0x35, '/', '/', 0x9500, 0xA400, '/', 0, 0, '/'}},
    {524, {100268, 0x37, '*', '*', 0x9600, 0x3700, '*', 0, 0, '*'}},
    {525, {100269, 0x4A, '-', '-', 0x8E00, 0x4A00, '-', 0, 0, '-'}},
    {526, {100270, 0x4E, '+', '+', 0x9000, 0x4E00, '+', 0, 0, '+'}},
    {527, {100271, 0x1C, 13, 13, 10, 0xA600, 13, 0, 0, 13}},
};
// clang-format on

TEST(key_translation_table, every_cell_has_its_value) {
    // Rows not listed above carry only their own code: the character itself, or the
    // extended code 0xNN00 for row 256 + NN.
    int32_t expected[key_translation_rows][key_translation_columns] = {};
    // Marks the rows taken from the list, to catch a row given twice and a keypad row left out.
    bool listed[key_translation_rows] = {};
    // Row 200 gets own code 200 and row 256 + 0x3B gets 0x3B00; their other cells stay 0 from the
    // initializer. The listed rows then replace these defaults, which is how row 'A' comes to have
    // 'a' as its own code.
    for (int r = 0; r < 512; ++r) expected[r][0] = r < 256 ? r : (r - 256) << 8;
    for (const expected_row& e : expected_rows) {
        // A second entry would silently overwrite the first, and a typing slip in one of them
        // could stay hidden.
        ASSERT_FALSE(listed[e.row]) << "row " << e.row << " listed twice";
        listed[e.row] = true;
        for (int c = 0; c < key_translation_columns; ++c) expected[e.row][c] = e.cells[c];
    }
    // Keypad rows get no default own code above, so each one has to come from the list. A row
    // added to the table without an entry here stops the test with its number, before the cell
    // comparison.
    for (int r = 512; r < key_translation_rows; ++r) ASSERT_TRUE(listed[r]) << "keypad row " << r;
    for (int r = 0; r < key_translation_rows; ++r)
        for (int c = 0; c < key_translation_columns; ++c)
            EXPECT_EQ(key_translation_table[r][c], expected[r][c]) << "row " << r << " column " << c;
}

TEST(key_translation, rows_for_key_codes) {
    // Starting from true shows that the first call really writes the flag, since the check after
    // it expects false.
    bool digit = true;
    EXPECT_EQ(key_translation_row(0x3B00, &digit), 256 + 0x3B);
    EXPECT_FALSE(digit);
    // 100266 is 10 past 100256, so it lands on row 512 + 10 = 522, the keypad point, which counts
    // as a digit key. The next code, 100267, is the keypad slash: the following row, but no digit.
    EXPECT_EQ(key_translation_row(100266, &digit), 522);
    EXPECT_TRUE(digit);
    EXPECT_EQ(key_translation_row(100267, &digit), 523);
    EXPECT_FALSE(digit);
    // 200010 shares row 522 with 100266 yet must not report a digit key, so the row number alone
    // does not tell the two apart. Callers need the flag as well.
    EXPECT_EQ(key_translation_row(200010, &digit), 522);
    EXPECT_FALSE(digit);
    // Codes without a row give -1, which must not be used as an index. 100304 is left Shift,
    // 200011 is one past the last code checked above, and 65536 is 0x100 << 8, just beyond the
    // extended codes that end at 0xFF00.
    EXPECT_EQ(key_translation_row(100304, &digit), -1);
    EXPECT_EQ(key_translation_row(200011, &digit), -1);
    EXPECT_EQ(key_translation_row(65536, &digit), -1);
}
}  // namespace
