// Headless runtime for tests: the real game/frame/timer threads without a window,
// with an injected clock, scripted key presses and a stub dialog. The runtime is
// process-global, so one headless run per process (ctest runs each discovered test in
// its own process).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/startup/startup.h"

struct dialog_record {
    std::string text;
    std::string caption;
    unsigned style;
};

// Injected clocks (defaults: clock 0 ms, time of day 12:00:00.000).
void headless_set_clock_ms(uint64_t ms);
void headless_set_ms_of_day(int64_t ms);  // -1: local time unavailable
// Answers the stub dialog gives, in order; when none are queued it answers `default`.
void headless_push_dialog_answer(int answer);
void headless_set_default_dialog_answer(int answer);  // initially 6 (Yes)
std::vector<dialog_record> headless_dialogs();
// While the gate is closed the stub dialog stays open (blocks its caller), as a real
// dialog does until the player answers.
void headless_set_dialog_gate(bool open);
// Replace the platform services, run start-up in `working_directory` (created if
// missing; "" = stay) and start the runtime threads with `routine`.
void headless_start(game_routine_entry routine, const std::string& working_directory = "");
// Wait until the runtime ends the process (the exit is recorded, not taken).
bool headless_wait_exit(int timeout_ms, int* exit_code);
bool headless_exited(int* exit_code = nullptr);
// Keys, as the window thread would deliver them.
void headless_key_press(int32_t key_code);
void headless_key_release(int32_t key_code);
void headless_type_char(unsigned char c);  // press then release of a character key
// Text page 0 (the default screen) as text: row 1-25, 80 characters each.
std::string headless_row(int row);
uint8_t headless_char(int column, int row);
uint8_t headless_attr(int column, int row);
std::string headless_screen();  // 25 rows joined with '\n'
// Poll page 0 until `needle` appears anywhere (or on `row` when row > 0).
bool headless_wait_for_text(const std::string& needle, int timeout_ms, int row = 0);
// Poll until the game thread is waiting (no statement executed for `quiet_ms`).
void headless_settle(int quiet_ms = 50);
