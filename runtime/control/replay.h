// Replays: a game's inputs written to a small text file as it is played (--record), and
// played back from one (--replay). The game's inputs are the record of wins read at the
// start, the clock values it reads, the keys it takes, the waits a key ends and the
// answers of error boxes; everything else follows from them.
//
// The file, one step a line (times are milliseconds since the previous step):
//   spellbattle-replay 1        the format's name and version
//   s <ms since midnight>       the clock's base: the time of day at the start
//   h <hex bytes> | h absent | h denied    HIWINS.DAT as read at the start
//   c <dt>                      the game read the clock (its value: base + time)
//   k <dt> <polls> <key>        a key taken after <polls> empty looks at the queue;
//                               <key>: the queue entry's two bytes, "c:scan" for a
//                               character c from ! to ~ ("c" alone when scan is 0),
//                               else "first,second" in decimal
//   w <dt> <polls>              a wait for a key ended by a key
//   d <dt> <polls> <answer>     an error box answered (the box's result number)
//   e <dt> <exit code>          the program ended
// Lines starting with # are comments. A last line without its newline is a step cut in
// half by the end of the recording and is not played. A UTF-8 byte-order mark before the
// first line (an editor's) is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum replay_mode_kind : int { replay_off, replay_recording, replay_playing };
// Set at start-up, before the threads start.
extern replay_mode_kind replay_mode;

enum replay_event_kind : uint8_t { replay_clock, replay_key, replay_wait, replay_dialog, replay_end };
struct replay_event {
    replay_event_kind kind;
    uint64_t time;          // ms since the start (the sum of the steps' times)
    uint32_t polls;         // key, wait, dialog: empty looks at the queue before it
    uint8_t first, second;  // key: the queue entry's two bytes
    int32_t value;          // dialog: the answer; end: the exit code
    uint32_t line;          // line number in the file, for messages
};

enum replay_wins_kind : uint8_t { replay_wins_absent, replay_wins_bytes, replay_wins_denied };
struct replay_script {
    int32_t start_ms_of_day;
    replay_wins_kind wins;
    std::vector<uint8_t> wins_bytes;
    std::vector<replay_event> events;
};

constexpr const char replay_format_name[] = "spellbattle-replay";
constexpr int replay_format_version = 1;
constexpr size_t replay_longest_line = 16384;  // enough for the largest record of wins
constexpr size_t replay_largest_wins = 4096;
// A whole game is about a kilobyte, a step about ten bytes: 16 MB is over a million steps,
// days of play without a break. Anything larger is not read (/dev/zero would never end).
constexpr size_t replay_largest_file = size_t{16} << 20;
// Empty looks at the key queue before one step. A waiting game sleeps after 16 of them
// and looks again only when woken (a key, a lock key, a pause), so a real recording stays
// in the tens; a million would take about half a second to play, four billion half an hour.
constexpr uint32_t replay_most_polls = 1000000;
// The exit code of a game whose recording could not be written whole.
constexpr int replay_incomplete_exit_code = 3;

// Reads a whole file's text. False with a one-line reason in `why` when it is not a
// replay of this version or is damaged before its last complete line.
bool replay_parse(const char* text, size_t size, replay_script* script, std::string* why);
// While a file given as a replay is read: true as long as what was read so far can be the
// start of a replay and is not larger than one can be. Reading stops at the first false.
bool replay_file_reads_on(const std::string& start);
// Reads and parses the file at `path`, at most a little over replay_largest_file bytes
// of it. False with a one-line reason in `why`.
bool replay_load(const char* path, replay_script* script, std::string* why);

// ---- recording (game thread, except the header, the start and the end) -------------
// Start-up: the game's inputs are to be written to `path`; nothing is opened yet.
void replay_record_to(const char* path);
// Makes the file, once the display is chosen: under a temporary name beside `path` until
// the game's first step, so that a start that fails leaves an earlier file as it was (a
// device or a pipe is written in place). False with the reason in `why` when it cannot
// be made. Before the game thread starts.
bool replay_record_start(std::string* why);
// The header: start-up, single-threaded; written at replay_record_start when it comes
// before.
void replay_record_header(int32_t base_ms_of_day, replay_wins_kind wins, const uint8_t* bytes, size_t size);
// ---- playing -------------------------------------------------------------------------
// Takes the parsed script (start-up, before the threads).
void replay_play_script(replay_script script, uint32_t speed);
uint32_t replay_speed();  // 0: as fast as the screens can be shown
// Set at start-up when the replay has a window or terminal (not --headless): at speed 0
// each screen is then taken into a frame before the next step.
extern bool replay_shows_screens;
const replay_script& replay_played_script();

// ---- the hooks, game thread ------------------------------------------------------------
// Elapsed time `t` (ms since the start) the game reads from the clock; returns the time
// to use (the recorded one when playing). When the replay has ended there
// (replay_input_ended), the caller parks the game thread.
uint32_t replay_clock_read(uint32_t t);
bool replay_input_ended();
// read_key found the queue empty.
void replay_empty_poll();
// Recording: a key taken / a wait ended by a key / a box answered at time `t`.
void replay_note_key(uint32_t t, uint8_t first, uint8_t second);
void replay_note_wait(uint32_t t);
void replay_note_dialog(uint32_t t, int answer);
// Playing: the next step, when it is of `kind` and comes after exactly the empty looks
// seen so far. Outcomes: the step (taken: `event` set), not yet (more empty looks were
// recorded before it), out of input (no step left), or not the game's (the file's step
// does not fit what the game does).
enum replay_next_result { replay_step_taken, replay_step_not_yet, replay_out_of_input, replay_mismatch };
replay_next_result replay_next(replay_event_kind kind, replay_event* event);
// The step the next call to replay_next would look at (null when none is left).
const replay_event* replay_peek();
// Ends a replay whose input has run out, or whose file does not fit what the game does
// (`doing` says what the game was doing, for the message): one line on stderr, and the
// program is asked to stop as the recording did. Game thread; the caller parks the game
// thread next (park_game_thread), or lets its statement end where it parks.
void replay_end_of_input(replay_next_result why, const char* doing);
// Playing: waits until `time` (ms since the start, as recorded) divided by the speed has
// passed. False when a stop came first.
bool replay_pace(uint64_t time);
// The exit code a stopped replay ends with: the recorded game's, or 2 for a file that
// does not fit the game.
extern int replay_final_code;
// How the recording ended: its end step, or null when it was cut short.
const replay_event* replay_recorded_end();

// ---- the end -----------------------------------------------------------------------------
// From the exit path: writes the end step (recording) or runs the playing side's end
// work (the last screen, the replay's own folder removed). Called once. Returns the exit
// code to end with: replay_incomplete_exit_code when a write of the recording failed
// (said once on stderr when it happened), else `code`.
int replay_at_exit(int code);
// Set by the layers above: what playing does at exit (screens, the replay's folder).
extern void (*replay_exit_hook)(int code);

// The format's text of one step (tests and the writer).
std::string replay_step_text(const replay_event& event, uint64_t previous_time);
