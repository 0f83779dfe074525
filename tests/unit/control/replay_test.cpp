// The replay file: steps written and read back, damaged and foreign files refused with
// one line, a file cut anywhere read up to its last complete step, and the playing
// cursor's order of empty polls, keys and clock readings.
#include "runtime/control/replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {
std::string fixture() {
    std::ifstream in(SB_REPLAY_FIXTURE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool parse(const std::string& text, replay_script* script, std::string* why) {
    return replay_parse(text.data(), text.size(), script, why);
}

const std::string head = "spellbattle-replay 1\ns 1000\nh 0000803f\n";
}  // namespace

TEST(replay, steps_read_back_as_written) {
    constexpr uint32_t most = replay_most_polls;  // the most empty polls a step may have
    const replay_event steps[] = {
        {replay_clock, 5, 0, 0, 0, 0, 0},      {replay_key, 17, 16, 'q', 16, 0, 0},
        {replay_key, 17, 0, 'x', 0, 0, 0},     {replay_key, 20, 3, 0, 72, 0, 0},
        {replay_key, 20, 3, ' ', 57, 0, 0},    {replay_key, 21, 0, ':', 39, 0, 0},
        {replay_key, 22, most, 'z', 44, 0, 0}, {replay_wait, 23, most, 0, 0, 0, 0},
        {replay_wait, 400, 0, 0, 0, 0, 0},     {replay_dialog, 900, 2, 0, 0, 6, 0},
        {replay_clock, 900, 0, 0, 0, 0, 0},    {replay_dialog, 950, 0, 0, 0, 7, 0},  // Yes (6) and No (7)
        {replay_end, 1000, 0, 0, 0, 3, 0},
    };
    std::string text = head;
    uint64_t previous = 0;
    for (const replay_event& e : steps) {
        text += replay_step_text(e, previous);
        previous = e.time;
    }
    replay_script script;
    std::string why;
    ASSERT_TRUE(parse(text, &script, &why)) << why << "\n" << text;
    EXPECT_EQ(script.start_ms_of_day, 1000);
    ASSERT_EQ(script.wins, replay_wins_bytes);
    EXPECT_EQ(script.wins_bytes, (std::vector<uint8_t>{0, 0, 0x80, 0x3f}));
    ASSERT_EQ(script.events.size(), std::size(steps)) << text;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const replay_event& got = script.events[i];
        EXPECT_EQ(got.kind, steps[i].kind) << i;
        EXPECT_EQ(got.time, steps[i].time) << i;
        EXPECT_EQ(got.polls, steps[i].polls) << i;
        EXPECT_EQ(got.first, steps[i].first) << i;
        EXPECT_EQ(got.second, steps[i].second) << i;
        EXPECT_EQ(got.value, steps[i].value) << i;
        EXPECT_EQ(got.line, i + 4) << i;
    }
}

TEST(replay, damaged_and_foreign_files_say_why_in_one_line) {
    struct row {
        std::string text;
        const char* why;  // a part of the reason
    };
    const row rows[] = {
        {"", "empty file"},
        {std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0junk\n\xff\xfe",
                     17),
         "not a replay"},
        {"spellbattle-replay\n", "not a replay"},
        {"spellbattle-replay x\n", "not a replay"},
        {"spellbattle-replay 2\ns 0\nh absent\n", "format version 2"},
        {"spellbattle-replay 1", "ends after its first line"},
        {"spellbattle-replay 1\n", "ends before its start time"},
        {"spellbattle-replay 1\ns 0\n", "ends before its start time"},
        {"spellbattle-replay 1\nh absent\ns 0\n", "line 2: the start time"},
        {"spellbattle-replay 1\ns 86400000\nh absent\n", "line 2: the start time (s) is out of range"},
        {"spellbattle-replay 1\ns 99999999999999999999999\nh absent\n",
         "line 2: the start time (s) is out of range"},
        {"spellbattle-replay 1\ns 0\nk 1 0 q\n", "line 3: the record of wins"},
        {"spellbattle-replay 1\ns 0\nh 0g\n", "line 3: the record of wins"},
        {"spellbattle-replay 1\ns 0\nh 123\n", "line 3: the record of wins"},
        {"spellbattle-replay 1\ns 0\nh " + std::string(2 * (replay_largest_wins + 1), '0') + "\n",
         "line 3: the record of wins is too large"},
        {"spellbattle-replay 1\ns 0\nh " + std::string(10000, 'a') + "\n",
         "line 3: the record of wins is too large"},
        {head + "k 5 0 qq\n", "line 4: not a key"},
        {head + "k 5 0 256,0\n", "line 4: not a key"},
        {head + "k 5 0 1,\n", "line 4: not a key"},
        {head + "k 5 0 q:300\n", "line 4: not a key"},
        {head + "k 5 0\n", "line 4: wrong number of words"},
        {head + "c 5\nc -3\n", "line 5: time going backwards"},
        {head + "c 4294967295\nc 1\n", "line 5: time beyond 49 days"},
        {head + "c 5x\n", "line 4: not a time"},
        {head + "k 5 -1 q\n", "line 4: not a count of empty polls"},
        {head + "k 73 4000000000 t:20\n", "line 4: too many empty polls"},
        {head + "w 5 1000001\n", "line 4: too many empty polls"},
        {head + "d 5 0 9\n", "line 4: not a box's answer"},
        {head + "d 5 0 8\n", "line 4: not a box's answer"},
        {head + "e 5 0\nc 1\n", "line 5: a step after the end"},
        {head + "z 5\n", "line 4: not a step"},
        {head + "c  5\n", "line 4: not a step"},
        {head + "c 5 \n", "line 4: not a step"},
        {head + std::string("c 5\0\n", 5), "line 4: not a time"},
        {head + std::string(100000, 'c') + "\n", "line 4: line too long"},
        {head + std::string(100000, 'c'), "line 4: line too long"},
    };
    for (const row& r : rows) {
        replay_script script;
        std::string why;
        EXPECT_FALSE(parse(r.text, &script, &why)) << r.text.substr(0, 80);
        EXPECT_NE(why.find(r.why), std::string::npos) << why << " | " << r.text.substr(0, 80);
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

// The record of wins as the recorder writes it, from none to the largest HIWINS.DAT it
// reads (replay_largest_wins bytes): each plays back as the same bytes.
TEST(replay, records_of_wins_read_back_up_to_the_recorders_limit) {
    struct row {
        std::string word;
        replay_wins_kind kind;
        size_t bytes;
    };
    const row rows[] = {
        {"absent", replay_wins_absent, 0},
        {"denied", replay_wins_denied, 0},
        {"ff", replay_wins_bytes, 1},
        {std::string(2 * replay_largest_wins, 'a'), replay_wins_bytes, replay_largest_wins},
    };
    for (const row& r : rows) {
        replay_script script;
        std::string why;
        ASSERT_TRUE(parse("spellbattle-replay 1\ns 86399999\nh " + r.word + "\ne 5 0\n", &script, &why))
            << r.bytes << ": " << why;
        EXPECT_EQ(script.start_ms_of_day, 86399999);
        EXPECT_EQ(script.wins, r.kind) << r.bytes;
        EXPECT_EQ(script.wins_bytes.size(), r.bytes);
        for (const uint8_t b : script.wins_bytes) ASSERT_EQ(b, r.word[0] == 'f' ? 0xff : 0xaa) << r.bytes;
        EXPECT_EQ(script.events.size(), 1u) << r.bytes;
    }
}

// A recording that went through a Windows editor (CR LF line ends), or an editor that
// puts a UTF-8 byte-order mark first, plays as it was made; a stray CR inside a line is
// still damage.
TEST(replay, editors_line_ends_and_byte_order_mark_read_as_the_same_steps) {
    const std::string unix_text = fixture();
    std::string windows_text;
    for (const char c : unix_text) {
        if (c == '\n') windows_text += '\r';
        windows_text += c;
    }
    const std::string mark = "\xEF\xBB\xBF";
    replay_script unix_script;
    std::string why;
    ASSERT_TRUE(parse(unix_text, &unix_script, &why)) << why;
    for (const std::string& edited : {windows_text, mark + unix_text, mark + windows_text}) {
        replay_script edited_script;
        ASSERT_TRUE(parse(edited, &edited_script, &why)) << why << " | " << edited.substr(0, 24);
        EXPECT_EQ(edited_script.start_ms_of_day, unix_script.start_ms_of_day);
        EXPECT_EQ(edited_script.wins, unix_script.wins);
        EXPECT_EQ(edited_script.wins_bytes, unix_script.wins_bytes);
        ASSERT_EQ(edited_script.events.size(), unix_script.events.size());
        for (size_t i = 0; i < unix_script.events.size(); ++i) {
            const replay_event& a = unix_script.events[i];
            const replay_event& b = edited_script.events[i];
            EXPECT_TRUE(a.kind == b.kind && a.time == b.time && a.polls == b.polls && a.first == b.first &&
                        a.second == b.second && a.value == b.value && a.line == b.line)
                << "step " << i;
        }
    }
    replay_script script;
    EXPECT_FALSE(parse(head + "c 5\r\r\n", &script, &why));
    EXPECT_NE(why.find("line 4: not a time"), std::string::npos) << why;
    // The mark once, first: anywhere else it is not a replay's text.
    EXPECT_FALSE(parse(mark + mark + unix_text, &script, &why));
    EXPECT_NE(why.find("not a replay"), std::string::npos) << why;
}

// Reading a file given as a replay stops as soon as its start cannot be a replay's (a
// device or a pipe of anything else never ends) or it is larger than any recording.
TEST(replay, reading_stops_where_a_file_cannot_be_a_replay) {
    const struct {
        std::string start;
        bool reads_on;
    } rows[] = {
        {"", true},
        {"spell", true},
        {"\xEF\xBB", true},  // perhaps a byte-order mark
        {"\xEF\xBB\xBF"
         "spellbattle-replay 1\n",
         true},
        {head, true},
        {head + std::string(100000, '#'), true},
        {"spellbattle-replay 1x\n" + std::string(100, ' '), true},  // its first line whole: the parse says
        {std::string(65536, '\0'), false},
        {"junk\n", false},
        {"y\ny\ny\n", false},
        {"spellbattle-replayX", false},
        {"\xEF\xBB"
         "spellbattle",
         false},
        {"spellbattle-replay " + std::string(100, '1'), false},  // no line end where it must be
        {head + std::string(replay_largest_file, '#'), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(replay_file_reads_on(r.start), r.reads_on)
            << r.start.size() << ": " << r.start.substr(0, 30);
}

// From a file: one larger than any recording is refused, with one line that says so,
// though all its lines are good ones.
TEST(replay, a_file_larger_than_any_recording_is_refused) {
    std::random_device random;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("sb_large_" + std::to_string(random()) + ".replay"))
            .string();
    {
        std::ofstream out(path, std::ios::binary);
        out << head;
        const std::string comment = "#" + std::string(98, '-') + "\n";
        for (size_t written = head.size(); written <= replay_largest_file; written += comment.size())
            out << comment;
        out << "c 5\n";
    }
    replay_script script;
    std::string why;
    EXPECT_FALSE(replay_load(path.c_str(), &script, &why));
    EXPECT_NE(why.find("too large for a replay"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    std::filesystem::remove(path);
    // A small one of the same lines plays.
    {
        std::ofstream out(path, std::ios::binary);
        out << head << "#" << std::string(98, '-') << "\nc 5\n";
    }
    EXPECT_TRUE(replay_load(path.c_str(), &script, &why)) << why;
    EXPECT_EQ(script.events.size(), 1u);
    std::filesystem::remove(path);
}

TEST(replay, a_file_cut_anywhere_plays_to_its_last_complete_step) {
    const std::string whole = fixture();
    ASSERT_FALSE(whole.empty()) << SB_REPLAY_FIXTURE;
    replay_script full;
    std::string why;
    ASSERT_TRUE(parse(whole, &full, &why)) << why;
    ASSERT_GT(full.events.size(), 10u);
    ASSERT_EQ(full.events.back().kind, replay_end);
    size_t start_complete = whole.find("\nh ");
    ASSERT_NE(start_complete, std::string::npos);
    start_complete = whole.find('\n', start_complete + 1) + 1;  // just after the h line
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string part = whole.substr(0, cut);
        replay_script script;
        const bool ok = parse(part, &script, &why);
        EXPECT_EQ(ok, cut >= start_complete) << cut << ": " << why;
        if (!ok) continue;
        // The steps are the whole file's first ones: as many as complete lines hold.
        size_t complete = 0;
        for (const replay_event& e : full.events) {
            const size_t line_end = [&] {
                size_t at = 0;
                for (uint32_t n = 0; n < e.line; ++n) at = whole.find('\n', at) + 1;
                return at;
            }();
            if (line_end <= cut) ++complete;
        }
        ASSERT_EQ(script.events.size(), complete) << cut;
        for (size_t i = 0; i < complete; ++i) {
            EXPECT_EQ(script.events[i].kind, full.events[i].kind) << cut;
            EXPECT_EQ(script.events[i].time, full.events[i].time) << cut;
        }
    }
}

TEST(replay, playing_gives_empty_polls_then_keys_and_clock_readings_in_recorded_order) {
    replay_script script;
    std::string why;
    ASSERT_TRUE(parse(head + "c 10\nk 5 2 q\nw 7 0\nk 0 0 a\nc 3\n", &script, &why)) << why;
    replay_play_script(script, 0);
    replay_event step{};
    // a key looked for before the clock reading the game made is not the game's
    EXPECT_EQ(replay_next(replay_key, &step), replay_mismatch);
    EXPECT_EQ(replay_clock_read(999), 10u);
    for (int poll = 0; poll < 2; ++poll) {
        EXPECT_EQ(replay_next(replay_key, &step), replay_step_not_yet) << poll;
        replay_empty_poll();
    }
    ASSERT_EQ(replay_next(replay_key, &step), replay_step_taken);
    EXPECT_EQ(step.first, 'q');
    EXPECT_EQ(step.time, 15u);
    // a wait where the game looks for a key again: not the game's
    EXPECT_EQ(replay_next(replay_clock, &step), replay_mismatch);
    ASSERT_EQ(replay_next(replay_wait, &step), replay_step_taken);
    EXPECT_EQ(step.time, 22u);
    ASSERT_EQ(replay_next(replay_key, &step), replay_step_taken);
    EXPECT_EQ(step.first, 'a');
    EXPECT_EQ(replay_clock_read(0), 25u);
    EXPECT_EQ(replay_next(replay_key, &step), replay_out_of_input);
    EXPECT_EQ(replay_recorded_end(), nullptr);
}

TEST(replay, more_empty_polls_before_a_wait_than_recorded_do_not_fit) {
    replay_script script;
    std::string why;
    ASSERT_TRUE(parse(head + "w 7 1\ne 3 0\n", &script, &why)) << why;
    replay_play_script(script, 1);
    replay_event step{};
    EXPECT_EQ(replay_next(replay_key, &step), replay_step_not_yet);
    replay_empty_poll();
    replay_empty_poll();
    EXPECT_EQ(replay_next(replay_wait, &step), replay_mismatch);
    ASSERT_NE(replay_recorded_end(), nullptr);
    EXPECT_EQ(replay_recorded_end()->time, 10u);
}
