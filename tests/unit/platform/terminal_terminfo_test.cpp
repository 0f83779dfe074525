// The terminal's key strings as terminfo gives them, modified keys (user-defined
// capabilities) included, through to the keys the decoder makes of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/display/terminal_display.h"
#include "runtime/platform/platform_terminal.h"

namespace {
std::vector<terminal_key> decoded;
void record_key(const terminal_key& k) {
    decoded.push_back(k);
}

TEST(TerminalTerminfo, XtermModifiedKeysComeFromTheExtendedNames) {
    // xterm's entry is in Debian's base system (ncurses-base).
    setenv("TERM", "xterm-256color", 1);
    ASSERT_TRUE(platform_terminal_load());
    terminal_keys_load(platform_terminal_string);
    const struct {
        const char* capability;
        int32_t code;
        int mods;
    } cases[] = {
        {"kcuu1", 0x4800, 0},
        {"kUP5", 0x4800, key_mod_ctrl},
        {"kDN5", 0x5000, key_mod_ctrl},
        {"kLFT5", 0x4B00, key_mod_ctrl},
        {"kRIT5", 0x4D00, key_mod_ctrl},
        {"kUP3", 0x4800, key_mod_alt},
        {"kUP", 0x4800, key_mod_shift},
        {"kLFT", 0x4B00, key_mod_shift},
        {"kDC5", 0x5300, key_mod_ctrl},
        {"kf13", 0x3B00, key_mod_shift},
        {"kf25", 0x3B00, key_mod_ctrl},
        {"kf52", 0x3E00, key_mod_alt},
    };
    for (const auto& c : cases) {
        const char* text = platform_terminal_string(c.capability);
        ASSERT_NE(text, nullptr) << c.capability;
        decoded.clear();
        const size_t n = strlen(text);
        EXPECT_EQ(terminal_decode_keys(reinterpret_cast<const uint8_t*>(text), n, true, record_key), n)
            << c.capability;
        ASSERT_EQ(decoded.size(), 1u) << c.capability;
        EXPECT_EQ(decoded[0].code, c.code) << c.capability;
        EXPECT_EQ(decoded[0].mods, c.mods) << c.capability;
    }
}

const char* no_strings(const char*) {
    return nullptr;
}

// Every key string xterm's entry lists gives the same key when the entry is not read
// (as under a TERM whose entry lacks it): terminfo and xterm's convention agree.
TEST(TerminalTerminfo, XtermsConventionGivesTheKeysOfXtermsEntry) {
    setenv("TERM", "xterm-256color", 1);
    ASSERT_TRUE(platform_terminal_load());
    // The modified keys are in the entry, so they are compared too.
    ASSERT_NE(platform_terminal_string("kUP5"), nullptr);
    ASSERT_NE(platform_terminal_string("kf63"), nullptr);
    // Not kb2: the entry names the keypad's SS3 u its middle key, while xterm's keypad
    // convention (SS3 p-y, as PuTTY sends the digits) reads it as the 5; the entry wins.
    std::vector<std::string> names = {"kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",
                                      "kpp",   "knp",   "kich1", "kdch1", "kcbt",  "kent"};
    for (int i = 1; i <= 63; ++i) names.push_back("kf" + std::to_string(i));
    for (const char* stem : {"kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"})
        for (const char* suffix : {"", "3", "4", "5", "6", "7", "8"})
            names.push_back(std::string(stem) + suffix);
    for (const std::string& name : names) {
        const char* text = platform_terminal_string(name.c_str());
        if (text == nullptr) continue;
        const size_t n = strlen(text);
        decoded.clear();
        terminal_keys_load(platform_terminal_string);
        terminal_decode_keys(reinterpret_cast<const uint8_t*>(text), n, true, record_key);
        ASSERT_EQ(decoded.size(), 1u) << name;
        const terminal_key listed = decoded[0];
        decoded.clear();
        terminal_keys_load(no_strings);
        terminal_decode_keys(reinterpret_cast<const uint8_t*>(text), n, true, record_key);
        ASSERT_EQ(decoded.size(), 1u) << name;
        EXPECT_EQ(decoded[0].code, listed.code) << name;
        EXPECT_EQ(decoded[0].mods, listed.mods) << name;
    }
}
}  // namespace
