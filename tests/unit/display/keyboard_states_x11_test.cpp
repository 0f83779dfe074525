// Lock and modifier states read from a running X server (needs DISPLAY and xdotool).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/frontends/x11_window/platform_x11.h"
#include "runtime/platform/platform.h"

namespace {
// A failed ASSERT here returns from this helper only: the failure is recorded, but the calling
// test goes on to its next step.
void xdotool(const std::string& args) {
    std::string command = "xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The server applies the key a moment after xdotool returns: poll for the state.
bool state_becomes(platform_key_state_id id, int wanted) {
    // The state is looked at before the first sleep, so a key already applied costs no wait. 200
    // looks 5 ms apart give up after about one second.
    for (int i = 0; i < 200; ++i) {
        if (platform_key_state(id) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class key_states_x11 : public ::testing::Test {
   protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies can read DISPLAY without
        // a null check.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        platform_key_state_override = nullptr;
        platform_x11_install_keys();
    }
};

TEST_F(key_states_x11, lock_toggles_are_read) {
    struct lock_key {
        platform_key_state_id id;
        const char* name;
    };
    for (lock_key lock : {lock_key{pk_caps_lock, "Caps_Lock"}, lock_key{pk_num_lock, "Num_Lock"}}) {
        // The lock may be on or off at the start, so both checks are relative to it. The second
        // press puts back the server's state, which outlives this process.
        int before = platform_key_state(lock.id);
        xdotool(std::string("key ") + lock.name);
        EXPECT_TRUE(state_becomes(lock.id, !before)) << lock.name;
        xdotool(std::string("key ") + lock.name);
        EXPECT_TRUE(state_becomes(lock.id, before)) << lock.name;
    }
}

TEST_F(key_states_x11, held_modifiers_are_read) {
    struct modifier {
        platform_key_state_id id;
        const char* name;
    };
    for (modifier m : {modifier{pk_left_shift, "Shift_L"}, modifier{pk_left_ctrl, "Control_L"},
                       modifier{pk_left_alt, "Alt_L"}}) {
        EXPECT_EQ(platform_key_state(m.id), 0) << m.name;
        xdotool(std::string("keydown ") + m.name);
        EXPECT_TRUE(state_becomes(m.id, 1)) << m.name;
        // The server keeps the key held after xdotool exits, so each keydown needs its keyup.
        xdotool(std::string("keyup ") + m.name);
        EXPECT_TRUE(state_becomes(m.id, 0)) << m.name;
    }
}

TEST_F(key_states_x11, each_thread_reads_on_its_own_connection) {
    int seen = -1;
    // This press must turn the lock on, so the test needs Caps Lock off at its start.
    xdotool("key Caps_Lock");
    ASSERT_TRUE(state_becomes(pk_caps_lock, 1));
    std::thread other([&seen] { seen = platform_key_state(pk_caps_lock); });
    other.join();
    EXPECT_EQ(seen, 1);
    xdotool("key Caps_Lock");
    EXPECT_TRUE(state_becomes(pk_caps_lock, 0));
}

TEST_F(key_states_x11, override_answers_instead) {
    platform_key_state_override = [](platform_key_state_id id) { return id == pk_right_alt ? 1 : 0; };
    EXPECT_EQ(platform_key_state(pk_right_alt), 1);
    EXPECT_EQ(platform_key_state(pk_caps_lock), 0);
    platform_key_state_override = nullptr;
}

TEST_F(key_states_x11, without_a_display_everything_reads_off) {
    std::string display = std::getenv("DISPLAY");
    // With the lock really on, a 0 from the new thread cannot be the server's own answer.
    xdotool("key Caps_Lock");
    ASSERT_TRUE(state_becomes(pk_caps_lock, 1));
    unsetenv("DISPLAY");
    int caps = -1;
    std::thread fresh(
        [&caps] { caps = platform_key_state(pk_caps_lock); });  // a thread with no connection yet
    fresh.join();
    // xdotool inherits this environment, so DISPLAY must be back before the next key press.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(caps, 0);
    xdotool("key Caps_Lock");
    EXPECT_TRUE(state_becomes(pk_caps_lock, 0));
}
}  // namespace

// The display named like the window's -display is the one read, also without DISPLAY.
TEST_F(key_states_x11, named_display_is_read_without_display_variable) {
    // A copy, because the pointer from getenv may not outlive unsetenv.
    const std::string name = std::getenv("DISPLAY");
    // The command names the display itself, since its shell inherits an environment without
    // DISPLAY.
    const std::string toggle = "DISPLAY=" + name + " xdotool key Caps_Lock";
    platform_set_display_name(name.c_str());
    unsetenv("DISPLAY");
    bool toggled = false, toggled_back = false;
    // A new thread opens its own connection, after the name was set.
    std::thread reader([&] {
        int before = platform_key_state(pk_caps_lock);
        // A failed ASSERT leaves only the lambda; toggled_back then stays false and fails the
        // check after the join.
        ASSERT_EQ(std::system(toggle.c_str()), 0);
        toggled = state_becomes(pk_caps_lock, !before);
        ASSERT_EQ(std::system(toggle.c_str()), 0);
        toggled_back = state_becomes(pk_caps_lock, before);
    });
    reader.join();
    setenv("DISPLAY", name.c_str(), 1);
    platform_set_display_name(nullptr);
    EXPECT_TRUE(toggled);
    EXPECT_TRUE(toggled_back);
}
