// Terminal key strings as the runtime's key events, for every front end that reads a
// terminal (terminal_keys.h).
#include "runtime/display/terminal_keys.h"

#include <cstdio>
#include <cstring>

#include "runtime/display/cp437_text.h"

namespace {
struct key_string_name {
    const char* capability;
    int32_t code;
    int mods;
};
// The terminal description's names of the keys the runtime knows, and the key codes the window gives them.
const key_string_name key_names[] = {
    {"kcuu1", 0x4800, 0}, {"kcud1", 0x5000, 0}, {"kcub1", 0x4B00, 0},       {"kcuf1", 0x4D00, 0},
    {"khome", 0x4700, 0}, {"kend", 0x4F00, 0},  {"kpp", 0x4900, 0},         {"knp", 0x5100, 0},
    {"kich1", 0x5200, 0}, {"kdch1", 0x5300, 0}, {"kf1", 0x3B00, 0},         {"kf2", 0x3C00, 0},
    {"kf3", 0x3D00, 0},   {"kf4", 0x3E00, 0},   {"kf5", 0x3F00, 0},         {"kf6", 0x4000, 0},
    {"kf7", 0x4100, 0},   {"kf8", 0x4200, 0},   {"kf9", 0x4300, 0},         {"kf10", 0x4400, 0},
    {"kf11", 0x8500, 0},  {"kf12", 0x8600, 0},  {"kcbt", 9, key_mod_shift}, {"kbs", 8, 0},
    {"kent", 13, 0},      {"kb2", 0x4C00, 0},
};
constexpr int key_name_count = static_cast<int>(sizeof key_names / sizeof key_names[0]);

// Keys with modifiers come from the description's extended names: the stem of the key and
// xterm's modifier number as suffix (none: Shift; 3 Alt, 4 Shift+Alt, 5 Ctrl,
// 6 Ctrl+Shift, 7 Ctrl+Alt, 8 all three), e.g. kUP5 is Ctrl+Up.
const struct {
    const char* stem;
    int32_t code;
} modified_key_stems[] = {
    {"kUP", 0x4800},  {"kDN", 0x5000},  {"kLFT", 0x4B00}, {"kRIT", 0x4D00}, {"kHOM", 0x4700},
    {"kEND", 0x4F00}, {"kPRV", 0x4900}, {"kNXT", 0x5100}, {"kIC", 0x5200},  {"kDC", 0x5300},
};
const struct {
    const char* suffix;
    int mods;
} modifier_suffixes[] = {
    {"", key_mod_shift},
    {"3", key_mod_alt},
    {"4", key_mod_shift | key_mod_alt},
    {"5", key_mod_ctrl},
    {"6", key_mod_ctrl | key_mod_shift},
    {"7", key_mod_ctrl | key_mod_alt},
    {"8", key_mod_ctrl | key_mod_alt | key_mod_shift},
};
// Function keys past kf12 come in groups of twelve, one group per modifier set:
// kf13-kf24 Shift, kf25-kf36 Ctrl, kf37-kf48 Ctrl+Shift, kf49-kf60 Alt, kf61-kf63 Alt+Shift.
const int32_t function_key_codes[12] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                                        0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600};
const int function_group_mods[] = {key_mod_shift, key_mod_ctrl, key_mod_ctrl | key_mod_shift, key_mod_alt,
                                   key_mod_alt | key_mod_shift};
constexpr int function_group_count =
    static_cast<int>(sizeof function_group_mods / sizeof function_group_mods[0]);

// The key strings this terminal sends, each with the key it stands for.
struct key_string {
    const char* text;
    int32_t code;
    int mods;
};
constexpr int key_string_capacity =
    key_name_count +
    static_cast<int>(sizeof modified_key_stems / sizeof modified_key_stems[0] *
                     (sizeof modifier_suffixes / sizeof modifier_suffixes[0])) +
    12 * function_group_count;
key_string key_strings[key_string_capacity] = {};
int key_string_count = 0;

void add_key_string(const char* text, int32_t code, int mods) {
    if (text == nullptr || text[0] == 0 || key_string_count == key_string_capacity) return;
    key_strings[key_string_count++] = {text, code, mods};
}

// Code page 437 letters, digits and signs as the window delivers them.
enum : int32_t { code_left_shift = 100304, code_left_ctrl = 100306, code_left_alt = 100308 };

// How a UTF-8 character starts: its length from the lead byte (0: the byte cannot start
// one), and the range of its second byte, narrower after E0, ED, F0 and F4 so that no
// overlong form, surrogate or code point past U+10FFFF gets through.
size_t utf8_length(uint8_t b, uint8_t* second_low, uint8_t* second_high) {
    *second_low = 0x80;
    *second_high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) *second_low = 0xA0;
        if (b == 0xED) *second_high = 0x9F;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) *second_low = 0x90;
        if (b == 0xF4) *second_high = 0x8F;
        return 4;
    }
    return 0;
}

// A control sequence at the front of bytes that start with Esc [ (CSI: parameter and
// intermediate bytes 0x20-0x3F, then one final byte 0x40-0x7E) or Esc O (SS3: one byte
// 0x40-0x7E). A byte out of order among 0x20-0x3F still belongs to the sequence, as
// terminals read it: the whole of it is one unit however malformed.
enum sequence_state { sequence_whole, sequence_partial, sequence_broken };
struct control_sequence {
    sequence_state state;
    // whole: its length; partial: the bytes so far; broken: the bytes before the one
    // that can neither continue nor end it
    size_t length;
};
control_sequence scan_sequence(const uint8_t* p, size_t size) {
    if (p[1] == 'O') {
        if (size < 3) return {sequence_partial, size};
        if (p[2] >= 0x40 && p[2] <= 0x7E) return {sequence_whole, 3};
        return {sequence_broken, 2};
    }
    for (size_t i = 2; i < size; ++i) {
        if (p[i] >= 0x40 && p[i] <= 0x7E) return {sequence_whole, i + 1};
        if (p[i] < 0x20 || p[i] > 0x3F) return {sequence_broken, i};
    }
    return {sequence_partial, size};
}

// xterm's modifier parameter: 1 + a bit set of 1 Shift, 2 Alt, 4 Ctrl (Meta and the
// higher bits have no key of their own here and are left out).
int xterm_modifiers(int parameter) {
    if (parameter <= 1) return 0;
    const int bits = parameter - 1;
    return (bits & 1 ? key_mod_shift : 0) | (bits & 2 ? key_mod_alt : 0) | (bits & 4 ? key_mod_ctrl : 0);
}

// The keys xterm sends as CSI 1;m X (or CSI X), and as SS3 X (E: the keypad's middle).
const struct {
    uint8_t final;
    int32_t code;
} xterm_letter_keys[] = {
    {'A', 0x4800}, {'B', 0x5000}, {'C', 0x4D00}, {'D', 0x4B00}, {'H', 0x4700}, {'F', 0x4F00},
    {'E', 0x4C00}, {'P', 0x3B00}, {'Q', 0x3C00}, {'R', 0x3D00}, {'S', 0x3E00},
};
// The keys xterm sends as CSI n;m ~ (or CSI n ~), by n.
const struct {
    int number;
    int32_t code;
} xterm_tilde_keys[] = {
    {1, 0x4700},  {2, 0x5200},  {3, 0x5300},  {4, 0x4F00},  {5, 0x4900},  {6, 0x5100},  {7, 0x4700},
    {8, 0x4F00},  {11, 0x3B00}, {12, 0x3C00}, {13, 0x3D00}, {14, 0x3E00}, {15, 0x3F00}, {17, 0x4000},
    {18, 0x4100}, {19, 0x4200}, {20, 0x4300}, {21, 0x4400}, {23, 0x8500}, {24, 0x8600},
};
// The keypad in application mode (SS3 j-y, X, M): its characters and Enter.
const char keypad_characters[] = "*+,-./0123456789";

// The key xterm's own convention gives a whole control sequence of `n` bytes: false
// when it gives none.
bool xterm_key(const uint8_t* p, size_t n, terminal_key* key) {
    const uint8_t last = p[n - 1];
    if (p[1] == 'O') {
        for (const auto& k : xterm_letter_keys)
            if (k.final == last) {
                *key = {k.code, 0};
                return true;
            }
        if (last >= 'j' && last <= 'y') {
            *key = {keypad_characters[last - 'j'], 0};
            return true;
        }
        if (last == 'X' || last == 'M') {
            *key = {last == 'X' ? '=' : 13, 0};
            return true;
        }
        return false;
    }
    // Up to two numbers apart by ';' (an empty one stands for its default), nothing else.
    int values[2] = {-1, -1};
    int count = 1;
    for (size_t i = 2; i + 1 < n; ++i) {
        if (p[i] == ';') {
            if (++count > 2) return false;
            continue;
        }
        if (p[i] < '0' || p[i] > '9') return false;
        int& v = values[count - 1];
        v = (v < 0 ? 0 : v) * 10 + (p[i] - '0');
        if (v > 999) return false;
    }
    const int mods = xterm_modifiers(values[1]);
    if (last == '~') {
        for (const auto& k : xterm_tilde_keys)
            if (k.number == values[0]) {
                *key = {k.code, mods};
                return true;
            }
        return false;
    }
    if (values[0] > 1) return false;  // a count or a position, not a key
    if (last == 'Z' && count == 1) {  // back tab
        *key = {9, key_mod_shift};
        return true;
    }
    for (const auto& k : xterm_letter_keys)
        if (k.final == last) {
            *key = {k.code, mods};
            return true;
        }
    return false;
}

// A full key string match at the front: its index, and whether a longer one may follow.
int match_key_string(const uint8_t* bytes, size_t size, bool* prefix_of_one) {
    int best = -1;
    size_t best_length = 0;
    *prefix_of_one = false;
    for (int i = 0; i < key_string_count; ++i) {
        const char* s = key_strings[i].text;
        if (s[1] == 0 && static_cast<uint8_t>(s[0]) != 27) continue;
        const size_t n = strlen(s);
        if (n <= size) {
            if (memcmp(bytes, s, n) == 0 && n > best_length) {
                best = i;
                best_length = n;
            }
        } else if (memcmp(bytes, s, size) == 0) {
            *prefix_of_one = true;
        }
    }
    return best;
}
}  // namespace

bool terminal_plain_key(uint8_t b, terminal_key* key) {
    switch (b) {
        case 3:  // Ctrl+C: the terminal's interrupt acts as Ctrl+Break
            *key = {terminal_break_code, 0};
            return true;
        case 19:  // Ctrl+S (XOFF, "stop output"): the stand-in for Pause
            *key = {terminal_pause_code, 0};
            return true;
        case 8:
        case 127:
            *key = {8, 0};
            return true;
        case 9:
        case 13:
        case 27:
            *key = {b, 0};
            return true;
        case 10:
            *key = {13, key_mod_ctrl};
            return true;
        default:
            break;
    }
    if (b >= 1 && b <= 26) {
        *key = {'a' + b - 1, key_mod_ctrl};
        return true;
    }
    if (b >= 32 && b < 127) {
        *key = {b, 0};
        return true;
    }
    return false;
}

void terminal_keys_load(key_string_lookup lookup) {
    key_string_count = 0;
    if (lookup == nullptr) return;
    // The plain keys first: where two names share a string, the first one listed wins.
    for (const key_string_name& k : key_names) add_key_string(lookup(k.capability), k.code, k.mods);
    char name[16];
    for (const auto& m : modifier_suffixes)
        for (const auto& k : modified_key_stems) {
            snprintf(name, sizeof name, "%s%s", k.stem, m.suffix);
            add_key_string(lookup(name), k.code, m.mods);
        }
    for (int group = 0; group < function_group_count; ++group)
        for (int i = 0; i < 12; ++i) {
            snprintf(name, sizeof name, "kf%d", 13 + group * 12 + i);
            add_key_string(lookup(name), function_key_codes[i], function_group_mods[group]);
        }
}

size_t terminal_decode_keys(const uint8_t* bytes, size_t size, bool final,
                            void (*sink)(const terminal_key&)) {
    size_t at = 0;
    while (at < size) {
        const uint8_t* p = bytes + at;
        const size_t left = size - at;
        bool may_grow = false;
        const int found = match_key_string(p, left, &may_grow);
        if (may_grow && !final) break;
        const bool introducer = p[0] == 27 && left >= 2 && (p[1] == '[' || p[1] == 'O');
        const control_sequence sequence =
            introducer ? scan_sequence(p, left) : control_sequence{sequence_broken, 0};
        // The entry's own string first, unless the bytes hold a longer whole sequence.
        if (found >= 0) {
            const size_t n = strlen(key_strings[found].text);
            if (sequence.state != sequence_whole || n >= sequence.length) {
                sink({key_strings[found].code, key_strings[found].mods});
                at += n;
                continue;
            }
        }
        if (introducer) {
            if (sequence.state == sequence_partial && !final) break;
            terminal_key key;
            if (sequence.state == sequence_whole) {
                // Not in the entry: xterm's convention, or nothing (never its bytes as keys).
                if (xterm_key(p, sequence.length, &key)) sink(key);
                at += sequence.length;
                continue;
            }
            if (sequence.length > 2) {
                // A sequence cut off: dropped up to the byte that ended it.
                at += sequence.length;
                continue;
            }
            // Nothing after Esc [ or Esc O continues a sequence: Alt+[ or Alt+O.
            sink({p[1], key_mod_alt});
            at += 2;
            continue;
        }
        if (p[0] == 27 && left >= 2 && p[1] != 27) {
            // Esc before a key: the key with Alt (Alt+letter, Alt+digit, Alt+Enter).
            terminal_key key;
            if (terminal_plain_key(p[1], &key) && key.code != terminal_break_code &&
                key.code != terminal_pause_code) {
                key.mods |= key_mod_alt;
                sink(key);
                at += 2;
                continue;
            }
        }
        if (p[0] == 27 && left == 1 && !final) break;
        if (p[0] >= 0x80) {
            // A byte that cannot start or continue a character is dropped alone; the
            // bytes after it keep their meaning.
            uint8_t low = 0, high = 0;
            const size_t n = utf8_length(p[0], &low, &high);
            size_t valid = n > 0 ? 1 : 0;
            for (; valid > 0 && valid < n && valid < left; ++valid) {
                if (p[valid] < low || p[valid] > high) {
                    valid = 0;
                    break;
                }
                low = 0x80;
                high = 0xBF;
            }
            if (valid > 0 && valid < n) {
                if (!final) break;  // the rest of the character may still come
                valid = 0;
            }
            if (valid == 0) {
                ++at;
                continue;
            }
            uint32_t u = p[0] & (0x7Fu >> n);
            for (size_t i = 1; i < n; ++i) u = u << 6 | (p[i] & 0x3Fu);
            const int c = cp437_from_unicode(u);
            if (c > 0) sink({c, 0});
            at += n;
            continue;
        }
        terminal_key key;
        if (terminal_plain_key(p[0], &key)) sink(key);
        ++at;
    }
    return at;
}

bool terminal_read_keys(terminal_key_bytes* in, int (*read)(uint8_t*, size_t), bool input_gone,
                        uint64_t (*now_ms)(), void (*sink)(const terminal_key&)) {
    const size_t room = sizeof in->bytes;
    bool gone_now = false, arrived = false;
    while (!input_gone) {
        const int n = read(in->bytes + in->pending, room - in->pending);
        if (n < 0) gone_now = true;
        if (n <= 0) break;
        in->pending += static_cast<size_t>(n);
        arrived = true;
        if (in->pending == room) break;
    }
    const uint64_t now = now_ms();
    if (arrived) in->escape_deadline = now + terminal_escape_wait_ms;
    const bool as_it_stands = gone_now || input_gone || now >= in->escape_deadline;
    size_t used = terminal_decode_keys(in->bytes, in->pending, as_it_stands, sink);
    // One string filling the whole buffer cannot wait for more room.
    if (used == 0 && in->pending == room) used = terminal_decode_keys(in->bytes, in->pending, true, sink);
    memmove(in->bytes, in->bytes + used, in->pending - used);
    in->pending -= used;
    return !gone_now;
}

int terminal_key_wait_ms(const terminal_key_bytes& in, uint64_t now) {
    if (in.pending == 0) return -1;
    return now < in.escape_deadline ? static_cast<int>(in.escape_deadline - now) : 0;
}

void terminal_deliver_key(const terminal_key& key, void (*press)(int32_t), void (*release)(int32_t)) {
    if (key.mods & key_mod_shift) press(code_left_shift);
    if (key.mods & key_mod_ctrl) press(code_left_ctrl);
    if (key.mods & key_mod_alt) press(code_left_alt);
    press(key.code);
    release(key.code);
    if (key.mods & key_mod_alt) release(code_left_alt);
    if (key.mods & key_mod_ctrl) release(code_left_ctrl);
    if (key.mods & key_mod_shift) release(code_left_shift);
}
