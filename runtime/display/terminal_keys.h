// Keys from a terminal: its key strings and xterm's convention for the rest turned into
// the runtime's key events, for every front end that reads keys from a terminal or a
// pipe (terminal_keys.cpp). Pure: the front end hands in the bytes, or what reads them
// and its clock.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { key_mod_shift = 1, key_mod_ctrl = 2, key_mod_alt = 4 };
struct terminal_key {
    int32_t code;  // the runtime's key code (ASCII, 0xNN00 extended, 100000+n)
    int mods;      // key_mod_* held with it
};
constexpr int32_t terminal_pause_code = 100019;
constexpr int32_t terminal_break_code = 100318;
// Where the terminal's key strings come from (capability name -> sequence).
using key_string_lookup = const char* (*)(const char* capability);
// Reads the key strings of the terminal (done once before decoding).
void terminal_keys_load(key_string_lookup lookup);
// Decodes keys from the front of `bytes`; returns the bytes used. A control sequence
// (Esc [ ... final byte, Esc O x) is one key: the one the terminal's key strings name,
// else the one xterm's convention gives it, else none. Without `final`, a sequence that
// may still be growing (an Esc that could start a key string, part of a control
// sequence or of a UTF-8 character) is left for the next call; with it, it is taken as
// it stands (Esc [ or Esc O alone as Alt+[ or Alt+O, a cut-off sequence dropped).
size_t terminal_decode_keys(const uint8_t* bytes, size_t size, bool final, void (*sink)(const terminal_key&));
// The key of one byte that is not part of a key string (Ctrl+C as Break, Ctrl+S as
// Pause, a control code as Ctrl and its letter); false when it gives none.
bool terminal_plain_key(uint8_t byte, terminal_key* key);
// The bytes read from a terminal that are not keys yet: a key string still growing (an
// Esc, part of a control sequence or of a character) waits for the rest until
// terminal_escape_wait_ms after the last bytes came, then is taken as it stands.
constexpr int terminal_escape_wait_ms = 25;
struct terminal_key_bytes {
    uint8_t bytes[512];
    size_t pending;
    uint64_t escape_deadline;  // on the caller's clock, in milliseconds
};
// Reads everything `read` has waiting (its answer: the byte count, 0 for nothing yet, -1
// when the input has gone) unless `input_gone`, and decodes the keys to `sink`; a string
// still growing is taken as it stands once its wait is over (`now_ms` after the read) or
// the input has gone. Returns false when the input went away in this read.
bool terminal_read_keys(terminal_key_bytes* in, int (*read)(uint8_t*, size_t), bool input_gone,
                        uint64_t (*now_ms)(), void (*sink)(const terminal_key&));
// Milliseconds a string still growing waits yet at `now` (0 when its wait is over), or
// -1 when none is waiting.
int terminal_key_wait_ms(const terminal_key_bytes& in, uint64_t now);
// A decoded key as the window would deliver it: the modifiers pressed, the key pressed
// and released at once (terminals report no releases), the modifiers released.
void terminal_deliver_key(const terminal_key& key, void (*press)(int32_t), void (*release)(int32_t));
