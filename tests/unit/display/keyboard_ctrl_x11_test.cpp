// Ctrl with every key that has a table row, typed through a real X server into a
// freeglut window wired like the program's: the queued entry must be the one the
// table's Ctrl column gives; and keys of other layouts (needs DISPLAY, xdotool and
// setxkbmap).
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/display/keyboard_queue.h"
#include "runtime/frontends/x11_window/platform_x11.h"
#include "tests/unit/display/keyboard_fixture.h"

namespace {
bool window_ready = false;

void draw_nothing() {
    glutSwapBuffers();
}

// One window for the whole process (freeglut is initialised once).
void open_window() {
    if (window_ready) return;
    int argc = 1;
    char name[] = "keyboard_ctrl_x11_test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    glutCreateWindow("Untitled");
    platform_x11_window_created();
    glutDisplayFunc(draw_nothing);
    glutKeyboardFunc(on_key_down);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special_down);
    glutSpecialUpFunc(on_special_up);
    window_ready = true;
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string window_arg() {
    return std::to_string(platform_x11_window_id());
}

// Dispatches the window's events until F1's entry (0, 0x3B) arrives; returns what was
// queued before it.
std::vector<key_entry> entries_before_f1(bool* marker_seen) {
    std::vector<key_entry> seen;
    *marker_seen = false;
    for (int i = 0; i < 400 && !*marker_seen; ++i) {
        glutMainLoopEvent();
        key_entry e{};
        while (key_buffer_take(&e)) {
            if (e.first == 0 && e.second == 0x3B) {
                *marker_seen = true;
                break;
            }
            seen.push_back(e);
        }
        if (!*marker_seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return seen;
}

// The X key name of a table row that the window layer can deliver.
std::string x_key_name(int row) {
    switch (row) {
        case 8:
            return "BackSpace";
        case 9:
            return "Tab";
        case 13:
            return "Return";
        case 27:
            return "Escape";
        case 256 + 0x47:
            return "Home";
        case 256 + 0x48:
            return "Up";
        case 256 + 0x49:
            return "Prior";
        case 256 + 0x4B:
            return "Left";
        case 256 + 0x4D:
            return "Right";
        case 256 + 0x4F:
            return "End";
        case 256 + 0x50:
            return "Down";
        case 256 + 0x51:
            return "Next";
        case 256 + 0x52:
            return "Insert";
        case 256 + 0x53:
            return "Delete";
        case 256 + 0x85:
            return "F11";
        case 256 + 0x86:
            return "F12";
        default:
            break;
    }
    if (row >= 256 + 0x3B && row <= 256 + 0x44) return "F" + std::to_string(row - 256 - 0x3B + 1);
    // Printable characters: the keysym's number names it (xdotool adds Shift as needed).
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", row);
    return hex;
}

// What the table's Ctrl column gives for the row.
std::vector<key_entry> ctrl_column_entry(int row) {
    int32_t v = key_translation_table[row][2 + key_state_ctrl];
    if (v == 0) return {};
    if (v & 0xFF00) return {{0, static_cast<uint8_t>(v >> 8)}};
    return {{static_cast<uint8_t>(v), static_cast<uint8_t>(key_translation_table[row][1])}};
}

class keyboard_ctrl_x11 : public keyboard_test {
   protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        keyboard_test::SetUp();
        platform_x11_install_keys();
        open_window();
        glutMainLoopEvent();
        ASSERT_TRUE(run("xdotool windowmap --sync " + window_arg() + " windowfocus --sync " + window_arg()));
        bool marker = false;
        ASSERT_TRUE(run("xdotool key F1"));
        entries_before_f1(&marker);
        ASSERT_TRUE(marker) << "keys typed do not reach the window";
    }
};

TEST_F(keyboard_ctrl_x11, every_ctrl_column_comes_out_as_written) {
    std::vector<int> rows = {8, 9, 13, 27};
    for (int c = 32; c <= 126; ++c) rows.push_back(c);
    for (int nn = 0x3B; nn <= 0x44; ++nn) rows.push_back(256 + nn);
    for (int nn : {0x85, 0x86, 0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53})
        rows.push_back(256 + nn);
    for (int row : rows) {
        std::string name = x_key_name(row);
        ASSERT_TRUE(run("xdotool key --delay 1 ctrl+" + name + " F1")) << name;
        bool marker = false;
        std::vector<key_entry> got = entries_before_f1(&marker);
        ASSERT_TRUE(marker) << "Ctrl+" << name << ": F1 after it never arrived";
        EXPECT_EQ(got, ctrl_column_entry(row)) << "row " << row << ", Ctrl+" << name;
        EXPECT_EQ(key_is_down(100306), 0) << "Ctrl+" << name << ": left Ctrl still held";
    }
}

// The key's release takes away the code its press added, whether Ctrl goes up first
// or last.
TEST_F(keyboard_ctrl_x11, a_ctrl_key_released_after_ctrl_is_no_longer_held) {
    for (const char* key : {"2", "8", "a", "BackSpace"}) {
        std::string k = key;
        ASSERT_TRUE(
            run("xdotool keydown --delay 1 ctrl keydown " + k + " keyup ctrl keyup " + k + " key F1"));
        bool marker = false;
        entries_before_f1(&marker);
        ASSERT_TRUE(marker) << k;
        for (int32_t code : {0, int('2'), int('8'), int('a'), 8, 0x5300, 27, 104, 200013})
            EXPECT_EQ(key_is_down(code), 0) << k << ": code " << code << " still held";
    }
}
// Other layouts on the server: a letter key whose character the game has no key for (no
// Latin-1 character) gives the US layout's character of its place, Shift and Ctrl as for
// that character; a Latin layout's (French) keys keep their own characters.
TEST_F(keyboard_ctrl_x11, other_layouts_play_by_the_keys_place) {
    struct layout_case {
        const char* layout;
        const char* keys;  // for xdotool (which adds Shift as the keysym needs)
        std::vector<key_entry> want;
    };
    const layout_case cases[] = {
        {"ru", "Cyrillic_shorti", {{'q', 0x10}}},
        {"ru", "Cyrillic_SHORTI", {{'Q', 0x10}}},
        {"ru", "ctrl+Cyrillic_shorti", {{0x11, 0x10}}},
        {"ru", "1", {{'1', 0x02}}},
        {"gr", "Greek_alpha", {{'a', 0x1E}}},
        {"il", "hebrew_qoph", {{'e', 0x12}}},
        {"ara", "Arabic_dad", {{'q', 0x10}}},
        {"fr", "a", {{'a', 0x1E}}},  // on the place of the US Q
        {"fr", "semicolon", {{';', 0x27}}},
    };
    const std::string display = std::getenv("DISPLAY");
    // The server's layout back to US however the test ends.
    struct us_again {
        std::string display;
        ~us_again() { run("setxkbmap -display " + display + " us"); }
    } restore{display};
    for (const layout_case& c : cases) {
        ASSERT_TRUE(run(std::string("setxkbmap -display ") + display + " " + c.layout)) << c.layout;
        ASSERT_TRUE(run(std::string("xdotool key --delay 1 ") + c.keys + " F1")) << c.keys;
        bool marker = false;
        std::vector<key_entry> got = entries_before_f1(&marker);
        EXPECT_TRUE(marker) << c.layout << " " << c.keys << ": F1 after it never arrived";
        EXPECT_EQ(got, c.want) << c.layout << " " << c.keys;
        for (int32_t code : {int('q'), int('Q'), int('a'), int('e'), 0x11})
            EXPECT_EQ(key_is_down(code), 0)
                << c.layout << " " << c.keys << ": code " << code << " still held";
    }
}

// The window stays open to the end. freeglut's clean-up at exit unloads the GL driver,
// after which LeakSanitizer can no longer name (or be told to ignore) what the driver
// keeps for the life of the process: the process ends without that clean-up.
class end_without_exit_cleanup : public ::testing::Environment {
   public:
    void TearDown() override {
        if (!window_ready) return;
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
    }
};
[[maybe_unused]] ::testing::Environment* const exit_environment =
    ::testing::AddGlobalTestEnvironment(new end_without_exit_cleanup);
}  // namespace
