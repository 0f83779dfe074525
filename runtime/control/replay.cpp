// Replays: the file format, the recording writer and the playing cursor (see replay.h).
// The writer flushes every step as it is written, so a process killed at any moment
// leaves a file that ends with its last complete step.
#include "runtime/control/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform_files.h"

replay_mode_kind replay_mode = replay_off;
// Set by replay_end_of_input: 2 when a step does not fit the game, the recorded exit code when the
// replay reaches its end step, and left as it is when the recording was cut short.
int replay_final_code = 0;
bool replay_shows_screens = false;
// Called by replay_at_exit with the final code, after the recording has been closed; may be null.
void (*replay_exit_hook)(int code) = nullptr;

namespace {
FILE* record_file = nullptr;
std::mutex record_mutex;
// Time of the last step handed to the writer. Steps are stored as differences from it, so it has
// to move on with each step.
uint64_t last_written_time = 0;
// Looks for a key that found nothing, counted by replay_empty_poll. Recording writes the count
// into the next step; playing compares it with the count in the step.
uint32_t polls_since_step = 0;
std::string record_path;      // as given
std::string record_partial;   // the name written to until the first step; empty when in place
std::string record_header;    // the header, until the file is made
bool record_stepped = false;  // the game has written a step
bool record_failed = false;   // a write failed: nothing more is written

replay_script played;
// Index into played.events of the step to be taken next; it moves on only when replay_next hands a
// step out.
size_t next_step = 0;
// Divisor for recorded times in replay_pace; 0 means that nothing is waited for.
uint32_t speed = 1;
bool exit_done = false;
bool input_ended = false;  // game thread

uint32_t now_since_start() {
    // Unsigned arithmetic keeps the difference right when the low 32 bits of the clock wrap, as
    // long as the run stays under 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(clock_ms()) - start_clock;
}

// Said once: a recording that stops being written goes on being played without it.
// `error`: the errno value, 0 when there is none.
void record_failure(const char* what, int error) {
    // The first failure is the one reported. From then on write_text drops everything, and
    // replay_at_exit turns the exit code into replay_incomplete_exit_code.
    if (record_failed) return;
    record_failed = true;
    fprintf(stderr, "spellbattle: %s: the recording is incomplete: %s%s%s%s\n", record_path.c_str(), what,
            error != 0 ? " (" : "", error != 0 ? strerror(error) : "", error != 0 ? ")" : "");
    fflush(stderr);
}

// Under record_mutex.
void write_text(const std::string& text) {
    if (record_file == nullptr || record_failed) return;
    if (fputs(text.c_str(), record_file) < 0 || fflush(record_file) != 0)
        record_failure("a write failed", errno);
}

// Turns an event with an absolute time into a line with a relative one. The lock covers the whole
// step, so that last_written_time and the order of lines in the file agree even when threads write
// at once.
void write_step(const replay_event& event) {
    std::lock_guard<std::mutex> lock(record_mutex);
    if (record_file == nullptr) return;
    // The file cannot hold a negative difference, which the parser would refuse. A step at 480
    // after one at 500 is therefore written as 500, with a difference of 0.
    const uint64_t time = event.time < last_written_time ? last_written_time : event.time;
    replay_event step = event;
    step.time = time;
    const std::string text = replay_step_text(step, last_written_time);
    last_written_time = time;
    write_text(text);
    record_stepped = true;
    // The game has started: its recording takes the place of an earlier one.
    if (!record_partial.empty() && !record_failed) {
        // Renaming waits for the first step, so a run that ends earlier leaves the file of that
        // name alone.
        if (!platform_replace_file(record_partial.c_str(), record_path.c_str()))
            record_failure("the file cannot be given its name", 0);
        // Cleared even when the rename failed: replay_at_exit deletes whatever name is still here,
        // and that would be the only copy of the steps.
        record_partial.clear();
    }
}

void note(replay_event_kind kind, uint32_t t, uint8_t first, uint8_t second, int32_t value) {
    // Callers may note steps in any mode; outside recording this does nothing.
    if (replay_mode != replay_recording) return;
    replay_event event{kind, t, polls_since_step, first, second, value, 0};
    polls_since_step = 0;
    write_step(event);
}

// ---- parsing -------------------------------------------------------------------------
struct line_reader {
    const char* text;
    size_t size;
    // Offset of the first unread byte. After the last complete line it stays at the start of an
    // unfinished one, which replay_parse measures at its end.
    size_t at;
    // Number of the line last returned, counted from 1, for the messages and for
    // replay_event::line.
    uint32_t number;
};

// The next complete line (without its newline); false at the end or at a last line
// without a newline (a step cut in half).
bool next_line(line_reader* r, const char** line, size_t* length) {
    if (r->at >= r->size) return false;
    const void* nl = memchr(r->text + r->at, '\n', r->size - r->at);
    if (nl == nullptr) return false;
    const size_t end = static_cast<size_t>(static_cast<const char*>(nl) - r->text);
    *line = r->text + r->at;
    *length = end - r->at;
    // A file that went through a Windows editor ends its lines with CR LF.
    if (*length > 0 && (*line)[*length - 1] == '\r') --*length;
    r->at = end + 1;
    ++r->number;
    return true;
}

// Splits a line at single spaces into at most `most` words; false when there are more,
// or a word is empty.
size_t split_words(const char* line, size_t length, std::string* words, size_t most) {
    size_t count = 0, start = 0;
    for (size_t i = 0; i <= length; ++i) {
        // The end of the line counts as a space, so the last word is closed by the same branch as
        // the others.
        if (i == length || line[i] == ' ') {
            // Refusal is the count most + 1, here 5 for a limit of 4, which no good line can give.
            // The check comes before the store, so words needs room for no more than `most`
            // entries. Two spaces in a row, or one at either end, make an empty word and are
            // refused too.
            if (i == start || count == most) return most + 1;
            words[count++].assign(line + start, i - start);
            start = i + 1;
        }
    }
    return count;
}

enum number_reading { number_read, number_not, number_beyond };

// A decimal number up to `limit`: number_beyond for one that is all digits but larger.
number_reading read_number(const std::string& word, uint64_t limit, uint64_t* value) {
    if (word.empty()) return number_not;
    uint64_t v = 0;
    // Past the limit the digits are still checked but no longer added up. With a limit of 255,
    // "300" is number_beyond while "300x" is number_not, so a message can tell a large number from
    // a word that is none.
    bool beyond = false;
    for (char c : word) {
        if (c < '0' || c > '9') return number_not;
        if (!beyond) v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > limit) beyond = true;  // stays below 10 * limit + 9: no overflow
    }
    if (beyond) return number_beyond;
    *value = v;
    return number_read;
}

// For callers that give one message for both faults: a number beyond the limit counts as no
// number. The value is written only on success.
bool number_of(const std::string& word, uint64_t limit, uint64_t* value) {
    return read_number(word, limit, value) == number_read;
}

// The UTF-8 byte-order mark an editor may put first.
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
// Written out because sizeof the array would also count the terminating zero and give 4.
constexpr size_t byte_order_mark_size = 3;

size_t byte_order_mark_length(const char* text, size_t size) {
    return size >= byte_order_mark_size && memcmp(text, byte_order_mark, byte_order_mark_size) == 0
               ? byte_order_mark_size
               : 0;
}

// Reads the three spellings replay_step_text writes: "a" for a character whose second byte is 0,
// "a:30" for one with second byte 30, and "32,57" for two plain numbers. The outputs are set only
// when the whole word is good.
bool key_of(const std::string& word, uint8_t* first, uint8_t* second) {
    if (word.size() == 1 && word[0] >= '!' && word[0] <= '~') {
        *first = static_cast<uint8_t>(word[0]);
        *second = 0;
        return true;
    }
    // Tested before the search for a comma, so that the comma key with a second byte, ",:51", is
    // taken as a character and not split at its comma.
    if (word.size() >= 3 && word[1] == ':' && word[0] >= '!' && word[0] <= '~') {
        uint64_t scan = 0;
        if (!number_of(word.substr(2), 255, &scan)) return false;
        *first = static_cast<uint8_t>(word[0]);
        *second = static_cast<uint8_t>(scan);
        return true;
    }
    const size_t comma = word.find(',');
    if (comma == std::string::npos) return false;
    uint64_t a = 0, b = 0;
    if (!number_of(word.substr(0, comma), 255, &a) || !number_of(word.substr(comma + 1), 255, &b))
        return false;
    *first = static_cast<uint8_t>(a);
    *second = static_cast<uint8_t>(b);
    return true;
}

// Takes capitals as well, though the recorder writes small letters; -1 marks any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string line_fault(uint32_t line, const std::string& what) {
    return "damaged at line " + std::to_string(line) + ": " + what;
}
}  // namespace

// The inverse of the step parsing in replay_parse: a change to a line's words has to be made in
// both. An event earlier than previous_time gets a difference of 0, since the subtraction is
// unsigned and would wrap to a huge number.
std::string replay_step_text(const replay_event& event, uint64_t previous_time) {
    char buffer[96];
    const unsigned long long dt = event.time >= previous_time ? event.time - previous_time : 0;
    switch (event.kind) {
        case replay_clock:
            snprintf(buffer, sizeof buffer, "c %llu\n", dt);
            break;
        case replay_key:
            // The range '!' to '~' leaves out the space, which separates words; a space key
            // therefore takes the numeric form, such as "32,57".
            if (event.second == 0 && event.first >= '!' && event.first <= '~')
                snprintf(buffer, sizeof buffer, "k %llu %u %c\n", dt, event.polls, event.first);
            else if (event.first >= '!' && event.first <= '~')
                snprintf(buffer, sizeof buffer, "k %llu %u %c:%u\n", dt, event.polls, event.first,
                         event.second);
            else
                snprintf(buffer, sizeof buffer, "k %llu %u %u,%u\n", dt, event.polls, event.first,
                         event.second);
            break;
        case replay_wait:
            snprintf(buffer, sizeof buffer, "w %llu %u\n", dt, event.polls);
            break;
        case replay_dialog:
            snprintf(buffer, sizeof buffer, "d %llu %u %d\n", dt, event.polls, event.value);
            break;
        case replay_end:
            snprintf(buffer, sizeof buffer, "e %llu %d\n", dt, event.value);
            break;
    }
    return buffer;
}

// Reads the first line, then the start time, the wins and the steps, in that order. Relative times
// are summed into absolute ones on the way. On failure *why says what is wrong, and the script may
// be partly filled, so it is not to be used.
bool replay_parse(const char* text, size_t size, replay_script* script, std::string* why) {
    *script = replay_script{};
    const size_t mark = byte_order_mark_length(text, size);
    text += mark;
    size -= mark;
    if (size == 0) {
        *why = "empty file, not a replay";
        return false;
    }
    line_reader r{text, size, 0, 0};
    const char* line = nullptr;
    size_t length = 0;
    const size_t name_length = strlen(replay_format_name);
    // The header, read even when the file ends without a newline after it.
    {
        const void* nl = memchr(text, '\n', size);
        size_t first_length = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : size;
        if (first_length > 0 && text[first_length - 1] == '\r') --first_length;
        // The shortest good line is the name, one space and one digit, hence name_length + 2; the
        // length test also keeps the two reads after it inside the text.
        if (first_length < name_length + 2 || memcmp(text, replay_format_name, name_length) != 0 ||
            text[name_length] != ' ') {
            *why = "not a replay (its first line is not \"spellbattle-replay 1\")";
            return false;
        }
        const std::string version(text + name_length + 1, first_length - name_length - 1);
        uint64_t v = 0;
        if (!number_of(version, 1000000, &v)) {
            *why = "not a replay (its first line is not \"spellbattle-replay 1\")";
            return false;
        }
        // Judged before the missing newline below, so a replay of another version is named as such
        // even when it is cut off.
        if (v != static_cast<uint64_t>(replay_format_version)) {
            *why = "a replay of format version " + version + "; this program plays version " +
                   std::to_string(replay_format_version);
            return false;
        }
        if (nl == nullptr) {
            *why = "damaged: it ends after its first line";
            return false;
        }
        // The first line was examined by hand above; reading it again here moves the cursor past
        // it and makes the line count start at 1.
        next_line(&r, &line, &length);
    }
    bool have_start = false, have_wins = false, ended = false;
    uint64_t time = 0;
    std::string words[5];
    while (next_line(&r, &line, &length)) {
        if (length > replay_longest_line) {
            *why = line_fault(r.number, "line too long");
            return false;
        }
        // Empty lines and notes are skipped at any place after the first line, even after the end
        // step. The recorder itself writes such a note above the start time.
        if (length == 0 || line[0] == '#') continue;
        const size_t count = split_words(line, length, words, 4);
        // The count is tested first because a refused split leaves words half filled with parts of
        // this line and an earlier one.
        if (count > 4 || words[0].size() != 1) {
            *why = line_fault(r.number, "not a step");
            return false;
        }
        const char kind = words[0][0];
        if (!have_start) {
            uint64_t ms = 0;
            // 86399999 is the last millisecond of a day, 24 * 60 * 60 * 1000 - 1.
            const number_reading start =
                kind == 's' && count == 2 ? read_number(words[1], 86399999, &ms) : number_not;
            if (start == number_beyond) {
                *why = line_fault(r.number, "the start time (s) is out of range (0 to 86399999 ms)");
                return false;
            }
            if (start != number_read) {
                *why = line_fault(r.number, "the start time (s) must come first");
                return false;
            }
            script->start_ms_of_day = static_cast<int32_t>(ms);
            have_start = true;
            continue;
        }
        if (!have_wins) {
            if (kind != 'h' || count != 2) {
                *why = line_fault(r.number, "the record of wins (h) must follow the start time");
                return false;
            }
            if (words[1] == "absent") {
                script->wins = replay_wins_absent;
            } else if (words[1] == "denied") {
                script->wins = replay_wins_denied;
            } else {
                const std::string& hex = words[1];
                // Checked before any byte is decoded, which bounds what wins_bytes can grow to.
                if (hex.size() / 2 > replay_largest_wins) {
                    *why = line_fault(r.number, "the record of wins is too large (over " +
                                                    std::to_string(replay_largest_wins) + " bytes)");
                    return false;
                }
                if (hex.size() % 2 != 0) {
                    *why = line_fault(r.number, "the record of wins is not whole bytes in hex");
                    return false;
                }
                for (size_t i = 0; i < hex.size(); i += 2) {
                    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
                    if (hi < 0 || lo < 0) {
                        *why = line_fault(r.number, "the record of wins is not whole bytes in hex");
                        return false;
                    }
                    // Two digits make one byte, the high half first: "3f" gives 3 * 16 + 15 = 63.
                    script->wins_bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
                }
                script->wins = replay_wins_bytes;
            }
            have_wins = true;
            continue;
        }
        if (ended) {
            *why = line_fault(r.number, "a step after the end");
            return false;
        }
        replay_event event{replay_clock, 0, 0, 0, 0, 0, r.number};
        // Number of words the step must have, its letter included: "k 120 3 a" has 4. Since words
        // keeps text from earlier lines, the exact match is what makes the reads of words[1] to
        // words[3] below belong to this line.
        size_t wanted = 0;
        switch (kind) {
            case 'c':
                event.kind = replay_clock;
                wanted = 2;
                break;
            case 'k':
                event.kind = replay_key;
                wanted = 4;
                break;
            case 'w':
                event.kind = replay_wait;
                wanted = 3;
                break;
            case 'd':
                event.kind = replay_dialog;
                wanted = 4;
                break;
            case 'e':
                event.kind = replay_end;
                wanted = 3;
                break;
            default:
                *why = line_fault(r.number, "not a step");
                return false;
        }
        uint64_t dt = 0;
        if (count != wanted) {
            *why = line_fault(r.number, "wrong number of words for its step");
            return false;
        }
        const number_reading step_time = read_number(words[1], UINT32_MAX, &dt);
        // words[1] is never empty, because split_words refuses empty words, so its first character
        // can be looked at for a minus sign.
        if (step_time != number_read) {
            *why = line_fault(r.number, step_time == number_beyond ? "time beyond 49 days"
                                        : words[1][0] == '-'       ? "time going backwards"
                                                                   : "not a time");
            return false;
        }
        // The sum is 64 bits wide and both parts are at most UINT32_MAX, so it cannot wrap before
        // the test. The test keeps each time within the 32 bits that replay_clock_read returns.
        time += dt;
        if (time > UINT32_MAX) {
            *why = line_fault(r.number, "time beyond 49 days");
            return false;
        }
        event.time = time;
        uint64_t n = 0;
        if (event.kind == replay_key || event.kind == replay_wait || event.kind == replay_dialog) {
            const number_reading polls = read_number(words[2], replay_most_polls, &n);
            if (polls == number_beyond) {
                *why = line_fault(r.number, "too many empty polls (over " +
                                                std::to_string(replay_most_polls) + " before one step)");
                return false;
            }
            if (polls != number_read) {
                *why = line_fault(r.number, "not a count of empty polls");
                return false;
            }
            event.polls = static_cast<uint32_t>(n);
        }
        if (event.kind == replay_key && !key_of(words[3], &event.first, &event.second)) {
            *why = line_fault(r.number, "not a key");
            return false;
        }
        if (event.kind == replay_dialog) {
            if (!number_of(words[3], 7, &n)) {
                *why = line_fault(r.number, "not a box's answer");
                return false;
            }
            event.value = static_cast<int32_t>(n);
        }
        if (event.kind == replay_end) {
            if (!number_of(words[2], 255, &n)) {
                *why = line_fault(r.number, "not an exit code");
                return false;
            }
            event.value = static_cast<int32_t>(n);
            // No further step is accepted after this, so an end step is the last event, which
            // replay_recorded_end relies on.
            ended = true;
        }
        script->events.push_back(event);
    }
    // What is left here is a last line without a newline. A short one is dropped as a step cut in
    // half; one longer than any step can be is reported as damage.
    if (r.at < size && size - r.at > replay_longest_line) {
        *why = line_fault(r.number + 1, "line too long");
        return false;
    }
    // The wins are accepted only after the start time, so this one flag covers both. A missing end
    // step is no error: the recorded game was cut short.
    if (!have_wins) {
        *why = "damaged: it ends before its start time and record of wins";
        return false;
    }
    return true;
}

// Judges the part of a file read so far: true while it may still be a replay, false once it cannot
// be or is over the size limit. This spares reading a large file of another kind to its end.
bool replay_file_reads_on(const std::string& start) {
    if (start.size() > replay_largest_file) return false;
    const size_t mark = byte_order_mark_length(start.data(), start.size());
    if (mark == 0 && start.size() < byte_order_mark_size &&
        memcmp(start.data(), byte_order_mark, start.size()) == 0)
        return true;  // perhaps a byte-order mark, not all here yet
    const char* text = start.data() + mark;
    const size_t size = start.size() - mark;
    const std::string name = std::string(replay_format_name) + " ";
    // Compares only as much as has arrived, so "spell" passes for now and "spice" fails at once.
    if (memcmp(text, name.data(), size < name.size() ? size : name.size()) != 0) return false;
    // "spellbattle-replay N" and its line end come within this many bytes.
    constexpr size_t first_line_most = 64;
    // Below 64 bytes the first line may still be incomplete, so reading goes on; from there its
    // newline must lie within the first 64.
    return size < first_line_most || memchr(text, '\n', first_line_most) != nullptr;
}

bool replay_load(const char* path, replay_script* script, std::string* why) {
    std::string text;
    if (!platform_read_whole_file(path, &text, replay_file_reads_on)) {
        *why = "cannot be read";
        return false;
    }
    // Parsed as far as it was read: a start that is not a replay's says so.
    if (!replay_parse(text.data(), text.size(), script, why)) return false;
    if (text.size() > replay_largest_file) {
        *why = "too large for a replay (over " + std::to_string(replay_largest_file >> 20) + " MB)";
        return false;
    }
    return true;
}

// Only remembers the path and the mode; no file is touched until replay_record_start.
void replay_record_to(const char* path) {
    std::lock_guard<std::mutex> lock(record_mutex);
    record_path = path;
    replay_mode = replay_recording;
}

bool replay_record_start(std::string* why) {
    std::lock_guard<std::mutex> lock(record_mutex);
    // True also when there is nothing to do: no recording was asked for, or its file is already
    // open.
    if (replay_mode != replay_recording || record_file != nullptr) return true;
    // A special file is written in place. record_partial then stays empty, which makes write_step
    // skip the rename and replay_at_exit the deletion.
    if (platform_is_special_file(record_path.c_str())) {
        // Binary: the same bytes on every system, so a recording plays anywhere.
        record_file = platform_open_stream(record_path.c_str(), "wb");
    } else {
        record_partial = record_path + ".partial";
        platform_file_delete(record_partial.c_str());  // left by a game that was killed before its first step
        record_file = platform_create_file(record_partial.c_str());
        // Without a file there is nothing for replay_at_exit to delete.
        if (record_file == nullptr) record_partial.clear();
    }
    if (record_file == nullptr) {
        *why = "cannot be written";
        return false;
    }
    // Together with the write in replay_record_header this lets the two calls come in either
    // order: a header made first is written here, and one made later finds the file open and is
    // written there.
    write_text(record_header);
    return true;
}

void replay_record_header(int32_t base_ms_of_day, replay_wins_kind wins, const uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(record_mutex);
    char start[512];
    snprintf(start, sizeof start,
             "%s %d\n# s time of day at start, h HIWINS.DAT as read; steps (ms since the last one): c clock "
             "read, k key taken (empty polls before it), w wait ended by a key, d box answered, e end "
             "(spellbattle(6))\n"
             "s %d\n",
             replay_format_name, replay_format_version, base_ms_of_day);
    record_header = start;
    if (wins == replay_wins_absent || (wins == replay_wins_bytes && size == 0)) {
        record_header += "h absent\n";  // an empty file reads as a missing one
    } else if (wins == replay_wins_denied) {
        record_header += "h denied\n";
    } else {
        record_header += "h ";
        static const char digits[] = "0123456789abcdef";
        // Stops at the largest record that replay_parse accepts. Each byte becomes two digits, so
        // 0x3f is written as "3f".
        for (size_t i = 0; i < size && i < replay_largest_wins; ++i) {
            record_header += digits[bytes[i] >> 4];
            record_header += digits[bytes[i] & 15];
        }
        record_header += '\n';
    }
    write_text(record_header);
}

// Takes over the script and sets the cursor to its first step. Pointers from replay_peek and
// replay_recorded_end point into the stored script, so a new call makes earlier ones stale.
void replay_play_script(replay_script script, uint32_t replay_speed_given) {
    played = std::move(script);
    next_step = 0;
    polls_since_step = 0;
    speed = replay_speed_given;
    replay_mode = replay_playing;
}

uint32_t replay_speed() {
    return speed;
}

const replay_script& replay_played_script() {
    return played;
}

// While playing, the game gets the recorded time and not t. What it works out from the clock, such
// as a seed, then comes out as recorded at any speed.
uint32_t replay_clock_read(uint32_t t) {
    if (replay_mode == replay_recording) {
        note(replay_clock, t, 0, 0, 0);
        return t;
    }
    if (replay_mode != replay_playing) return t;
    replay_event event{};
    const replay_next_result result = replay_next(replay_clock, &event);
    if (result != replay_step_taken) {
        replay_end_of_input(result, "read the clock");
        return t;  // the caller parks the game thread (replay_input_ended)
    }
    return static_cast<uint32_t>(event.time);
}

// Waits until a recorded time is due; false means the program is stopping. At speed 4 a step
// recorded at 8000 ms is due 2000 ms after the start.
bool replay_pace(uint64_t time) {
    if (speed == 0) return stop_requested.load() == 0;
    const uint64_t due = time / speed;
    for (;;) {
        if (stop_requested.load() != 0) return false;
        const uint32_t now = now_since_start();
        if (now >= due) return true;
        // The wait may end early, so the loop looks at the stop request and the clock again before
        // it returns.
        game_thread_wait([] { return stop_requested.load() != 0; }, static_cast<int64_t>(due - now));
    }
}

bool replay_input_ended() {
    return input_ended;
}

void replay_end_of_input(replay_next_result why, const char* doing) {
    // Set before the stop is requested; the game thread asks for it through replay_input_ended
    // after a clock read that got no step.
    input_ended = true;
    const replay_event* step = replay_peek();
    if (why == replay_mismatch && step != nullptr) {
        fprintf(stderr,
                "spellbattle: replay: line %u of the replay does not fit the game (the game %s there)\n",
                step->line, doing);
        replay_final_code = 2;
    } else if (const replay_event* end = replay_recorded_end()) {
        // The recorded game stayed open until its end step, so the replay waits for that moment
        // too before it stops.
        replay_pace(end->time);
        fprintf(stderr, "spellbattle: replay: end of the recording (the recorded game was ended there)\n");
        replay_final_code = end->value;
    } else {
        fprintf(stderr,
                "spellbattle: replay: end of the recording (the recorded game was cut short there)\n");
    }
    fflush(stderr);
    request_program_stop();
}

void replay_empty_poll() {
    ++polls_since_step;
}

void replay_note_key(uint32_t t, uint8_t first, uint8_t second) {
    note(replay_key, t, first, second, 0);
}
void replay_note_wait(uint32_t t) {
    note(replay_wait, t, 0, 0, 0);
}
void replay_note_dialog(uint32_t t, int answer) {
    note(replay_dialog, t, 0, 0, answer);
}

// Looks without taking: the cursor and the poll count stay as they are. It also returns an end
// step, which replay_next never hands out.
const replay_event* replay_peek() {
    return next_step < played.events.size() ? &played.events[next_step] : nullptr;
}

const replay_event* replay_recorded_end() {
    if (played.events.empty() || played.events.back().kind != replay_end) return nullptr;
    return &played.events.back();
}

// Hands out the next step only if the game asks for what the recording has there. Running out, a
// wrong kind and a wrong poll count are told apart, since replay_end_of_input reports a mismatch
// differently from an end.
replay_next_result replay_next(replay_event_kind kind, replay_event* event) {
    const replay_event* step = replay_peek();
    if (step == nullptr || step->kind == replay_end) return replay_out_of_input;
    if (kind == replay_clock) {
        if (step->kind != replay_clock) return replay_mismatch;
    } else {
        if (step->kind == replay_clock) return replay_mismatch;
        // Keys are looked for again and again: empty looks come first, as recorded.
        if (kind == replay_key && polls_since_step < step->polls) return replay_step_not_yet;
        // The poll count has to match exactly. Before a wait recorded with 3 empty polls, three
        // looks for a key get replay_step_not_yet, if each is counted; then the wait fits, while a
        // fourth look is a mismatch.
        if (step->kind != kind || polls_since_step != step->polls) return replay_mismatch;
        polls_since_step = 0;
    }
    *event = *step;
    ++next_step;
    return replay_step_taken;
}

int replay_at_exit(int code) {
    bool stepped = false;
    {
        std::lock_guard<std::mutex> lock(record_mutex);
        // The first caller does the work and later ones get their code back unchanged, so the end
        // step is written and the hook is called at most once.
        if (exit_done) return code;
        exit_done = true;
        stepped = record_stepped;
    }
    if (replay_mode == replay_recording) {
        // A game that never made a step never started: an earlier file stays as it was.
        if (stepped) note(replay_end, now_since_start(), 0, 0, code);
        // Taken only now because note locks the same mutex in write_step, and a std::mutex must
        // not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(record_mutex);
        if (record_file != nullptr && fclose(record_file) != 0) record_failure("a write failed", errno);
        // A step from another thread that comes after this finds no file in write_step and is
        // dropped.
        record_file = nullptr;
        // A name still set here means that the rename was never tried, because no step came or a
        // write had failed before it; the partial file goes and an earlier recording stays.
        if (!record_partial.empty()) platform_file_delete(record_partial.c_str());
        record_partial.clear();
        if (record_failed) code = replay_incomplete_exit_code;
    }
    if (replay_exit_hook) replay_exit_hook(code);
    return code;
}
