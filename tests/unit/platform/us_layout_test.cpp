// The US layout's character of each key by its scan code, with and without Shift: what the
// window front ends give for a key whose layout's character the game has no key for.
#include "runtime/platform/us_layout.h"

#include <gtest/gtest.h>

namespace {
struct place_case {
    unsigned scan_code;
    int plain, shifted;  // -1: no character
};

// clang-format off
const place_case cases[] = {
    {0x01, -1, -1},     // Esc
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},
    {0x0E, -1, -1},     // Backspace
    {0x0F, -1, -1},     // Tab
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},
    {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'},
    {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x1C, -1, -1},     // Enter
    {0x1D, -1, -1},     // Ctrl
    {0x1E, 'a', 'A'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'},
    {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2A, -1, -1},     // left Shift
    {0x2B, '\\', '|'},
    {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x32, 'm', 'M'},
    {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
    {0x36, -1, -1},     // right Shift
    {0x37, -1, -1},     // keypad *
    {0x38, -1, -1},     // Alt
    {0x39, ' ', ' '},
    {0x3A, -1, -1},     // Caps Lock
    {0x3B, -1, -1},     // F1
    {0x56, -1, -1},     // the key beside the left Shift on European keyboards
    {0x00, -1, -1}, {0xFF, -1, -1}, {0x110, -1, -1},
};
// clang-format on

TEST(UsLayout, EachKeyByItsPlace) {
    for (const place_case& c : cases) {
        EXPECT_EQ(us_layout_character(c.scan_code, false), c.plain)
            << "scan code " << std::hex << c.scan_code;
        EXPECT_EQ(us_layout_character(c.scan_code, true), c.shifted)
            << "scan code " << std::hex << c.scan_code << " with Shift";
    }
}
}  // namespace
