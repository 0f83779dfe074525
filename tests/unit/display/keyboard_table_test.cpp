// The translation table against the rules its rows follow.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "runtime/display/key_translation.h"

namespace {
const int32_t* row(int i) {
    return key_translation_table[i];
}
int32_t column(int i, int state) {
    return row(i)[2 + state];
}

TEST(key_translation_table, only_typing_keys_have_scan_codes) {
    for (int c = 0; c < 256; ++c) {
        bool typing = c == 8 || c == 9 || c == 13 || c == 27 || (c >= 32 && c <= 126);
        EXPECT_EQ(row(c)[1] != 0, typing) << "character " << c;
    }
}

TEST(key_translation_table, printable_characters_are_themselves_with_and_without_shift) {
    for (int c = 32; c <= 126; ++c) {
        EXPECT_EQ(column(c, key_state_none), c) << c;
        EXPECT_EQ(column(c, key_state_shift), c) << c;
    }
}

TEST(key_translation_table, letters_share_a_row_shape_in_both_cases) {
    const std::string us_rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int first_scan[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r) {
        for (size_t i = 0; i < us_rows[r].size(); ++i) {
            int lower = us_rows[r][i], upper = toupper(lower);
            int scan = first_scan[r] + static_cast<int>(i);
            for (int c : {lower, upper}) {
                EXPECT_EQ(row(c)[0], lower) << c;
                EXPECT_EQ(row(c)[1], scan) << c;
                EXPECT_EQ(column(c, key_state_ctrl), lower - 'a' + 1) << c;
                EXPECT_EQ(column(c, key_state_alt), scan << 8) << c;
            }
        }
    }
}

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
        if (column(256 + nn, key_state_none) == 0) continue;
        ++with_values;
        bool function_key = (nn >= 0x3B && nn <= 0x44) || nn == 0x85 || nn == 0x86;
        bool navigation = nn == 0x47 || nn == 0x48 || nn == 0x49 || nn == 0x4B || nn == 0x4D || nn == 0x4F ||
                          (nn >= 0x50 && nn <= 0x53);
        EXPECT_TRUE(function_key || navigation) << nn;
        EXPECT_EQ(column(256 + nn, key_state_none), nn << 8) << nn;
    }
    EXPECT_EQ(with_values, 22);
}

TEST(key_translation_table, keypad_digits_swap_navigation_and_digit_with_num_lock) {
    const char* keys = "0123456789.";
    for (int i = 0; i < 11; ++i) {
        int r = 512 + i;
        EXPECT_EQ(row(r)[0], 100256 + i);
        EXPECT_EQ(column(r, key_state_none), row(r)[1] << 8) << i;
        EXPECT_EQ(column(r, key_state_shift), keys[i]) << i;
        EXPECT_EQ(column(r, key_state_num_lock), keys[i]) << i;
        EXPECT_EQ(column(r, key_state_num_lock_shift), column(r, key_state_none)) << i;
        EXPECT_EQ(column(r, key_state_alt), 0) << i;
        EXPECT_NE(column(r, key_state_ctrl) & 0xFF00, 0) << i;
    }
}

TEST(key_translation_table, unused_columns_are_empty) {
    for (int r = 0; r < key_translation_rows; ++r) {
        EXPECT_EQ(row(r)[7], 0) << r;
        EXPECT_EQ(row(r)[8], 0) << r;
    }
}

TEST(key_translation, rows_for_key_codes) {
    bool digit = true;
    EXPECT_EQ(key_translation_row(0x3B00, &digit), 256 + 0x3B);
    EXPECT_FALSE(digit);
    EXPECT_EQ(key_translation_row(100266, &digit), 522);
    EXPECT_TRUE(digit);
    EXPECT_EQ(key_translation_row(100267, &digit), 523);
    EXPECT_FALSE(digit);
    EXPECT_EQ(key_translation_row(200010, &digit), 522);
    EXPECT_FALSE(digit);
    EXPECT_EQ(key_translation_row(100304, &digit), -1);
    EXPECT_EQ(key_translation_row(200011, &digit), -1);
    EXPECT_EQ(key_translation_row(65536, &digit), -1);
}
}  // namespace
