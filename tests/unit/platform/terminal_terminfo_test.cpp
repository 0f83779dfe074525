// The terminal's key strings as terminfo gives them, modified keys (user-defined
// capabilities) included, through to the keys the decoder makes of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/frontends/terminal/terminal_display.h"
#include "runtime/frontends/terminal/platform_terminal.h"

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

// Standard input and output on a pseudo-terminal for the length of a test; what the
// program writes is collected from the other side as it comes.
struct pty_as_terminal {
    int master = -1, saved_in = -1, saved_out = -1;
    std::string output;
    std::atomic<bool> reading{true};
    std::thread reader;

    pty_as_terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        saved_in = dup(0);
        saved_out = dup(1);
        dup2(slave, 0);
        dup2(slave, 1);
        close(slave);
        reader = std::thread([this] {
            char buffer[4096];
            for (;;) {
                pollfd p = {master, POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN) != 0) {
                    const ssize_t n = read(master, buffer, sizeof buffer);
                    if (n > 0) {
                        output.append(buffer, static_cast<size_t>(n));
                        continue;
                    }
                }
                // Nothing more (or the other side closed), and the test is done.
                if (!reading.load()) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    bool ready() const { return saved_out >= 0; }
    // Standard input and output back, and everything written read.
    void finish() {
        if (saved_out < 0) return;
        dup2(saved_in, 0);
        dup2(saved_out, 1);
        close(saved_in);
        close(saved_out);
        saved_out = -1;
        reading.store(false);
        reader.join();
    }
    ~pty_as_terminal() {
        finish();
        if (master >= 0) close(master);
    }
};

std::string capability_text(const char* name) {
    const char* text = platform_terminal_string(name);
    return text != nullptr ? text : "";
}

TEST(TerminalTerminfo, NothingIsWrittenAfterTheTerminalIsGivenBackAndNoBurstIsCut) {
    // Another thread gives the terminal back (an exit off the loop's thread) while the
    // loop writes frame after frame: every burst is written whole or not at all, the
    // restore comes between two of them, and nothing follows it on the shell's screen.
    setenv("TERM", "xterm-256color", 1);
    ASSERT_TRUE(platform_terminal_load());
    pty_as_terminal terminal;
    ASSERT_TRUE(terminal.ready());
    const std::string start = capability_text("smcup") + capability_text("smkx") + capability_text("civis") +
                              capability_text("sgr0") + capability_text("clear");
    const std::string restore = capability_text("sgr0") + capability_text("cnorm") + capability_text("rmkx") +
                                capability_text("rmcup");
    // Larger than one write to a terminal takes (the pty's buffer), so a burst is written
    // in pieces while the restore comes.
    std::string burst = "\033[0;31;44m";
    while (burst.size() < 20000) burst += "frame ";
    burst += "\033[0m";

    bool started = platform_terminal_start(nullptr);
    std::atomic<int> bursts{0}, after_restore{0};
    std::atomic<bool> restored{false};
    std::thread writer([&] {
        while (started && platform_terminal_write(burst.data(), burst.size())) {
            bursts.fetch_add(1);
            // On the old behaviour writes went on: stop after a few more.
            if (restored.load() && after_restore.fetch_add(1) >= 20) break;
        }
    });
    while (started && bursts.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform_terminal_restore();
    restored.store(true);
    writer.join();
    terminal.finish();

    ASSERT_TRUE(started);
    const std::string& out = terminal.output;
    ASSERT_GE(out.size(), start.size() + restore.size());
    EXPECT_EQ(out.substr(0, start.size()), start);
    ASSERT_EQ(out.substr(out.size() - restore.size()), restore) << "something was written after the restore";
    const size_t between = out.size() - start.size() - restore.size();
    EXPECT_EQ(between % burst.size(), 0u) << "a burst was cut";
    for (size_t at = start.size(); at + burst.size() <= out.size() - restore.size(); at += burst.size())
        ASSERT_EQ(out.compare(at, burst.size(), burst), 0) << "the burst at byte " << at << " is not whole";
    EXPECT_GE(between / burst.size(), 5u);
    EXPECT_LE(after_restore.load(), 1) << "writes went on after the restore";
}
}  // namespace
