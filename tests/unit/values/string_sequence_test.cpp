// Long seeded sequences of string operations, checking the storage invariants and
// every value after each step. The heap starts small and the lists short, so that
// compaction, heap growth, list squeezing and the segment's compaction all happen.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/values/number_text.h"
#include "runtime/values/string_ops.h"
#include "tests/unit/values/values_test_util.h"

namespace {
// Runs random string operations against the runtime's storage while keeping the expected text of
// each value in a std::string beside its descriptor. step() draws one action; expression() and
// derived() build a descriptor and its expected text together, and check() then compares the two.
// Permanent strings live in vars and pending temporaries in temps, so an operation that consumes a
// temporary must also leave it out of temps. The test resets the storage, takes the temporary
// mark, repeats step and check 3000 times for each seed, then releases everything and expects an
// empty heap.
struct variable {
    rt_string* s;
    std::string value;
};

struct sequence {
    std::mt19937 rng;
    std::vector<variable> vars;
    std::vector<variable> temps;  // made since the last mark and not consumed
    std::vector<std::string> literal_texts;
    // Taken before the first step; release_temporaries(mark) and the index test in check() both
    // count from it.
    uint32_t mark = 0;
    // Raised and lowered with the segment strings in vars; step() makes no new one at 8.
    int segment_vars = 0;
    // what happened, so the test can show the interesting paths were taken
    int heap_moves = 0;
    int segment_moves = 0;
    int heap_growths = 0;

    explicit sequence(uint32_t seed) : rng(seed) {
        // Lengths 0, 5, 10 up to 75: i = 0 gives the empty text, i = 1 "bbbbb". The list is filled
        // only in this constructor, so the pointers expression() takes into its texts stay valid.
        for (int i = 0; i < 16; ++i)
            literal_texts.push_back(std::string(static_cast<size_t>(i * 5), 'a' + i));
        literal_texts.push_back("  padded  ");
        literal_texts.push_back("MiXeD cAsE");
    }

    // Uniform in 0..n-1. n must be at least 1, so callers test a list for empty first. Every
    // random choice draws from rng, which makes a seed repeatable.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    std::string random_bytes(int length) {
        std::string s;
        // About a third blanks, for the trims; the rest run from 'A' to 't' (65 + 51 = 116),
        // including the punctuation between the cases, which upper and lower must leave alone.
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(pick(3) == 0 ? ' ' : 'A' + pick(52)));
        return s;
    }

    // A fresh value; all temporaries it makes inside are consumed by it.
    variable expression(int depth) {
        // Kinds 0 to 4 are leaves. From depth 3 only they are drawn, so recursion ends and one
        // expression joins at most 8 leaves.
        int kind = pick(depth > 2 ? 5 : 9);
        switch (kind) {
            case 0: {
                const std::string& t =
                    literal_texts[static_cast<size_t>(pick(static_cast<int>(literal_texts.size())))];
                return {string_from_literal(t.data(), static_cast<uint32_t>(t.size())), t};
            }
            case 1: {
                int length = pick(10) == 0 ? 200 + pick(400) : pick(60);
                std::string value = random_bytes(length);
                return {heap_text(value, true), value};
            }
            case 2: {
                float x = std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
                rt_string* s = number_to_text(x);
                // The expected text is read from the result itself: number formatting is not
                // tested here, only that the text survives later steps.
                return {s, text_of(s)};
            }
            case 3:
                if (!vars.empty()) {
                    const variable& v = vars[static_cast<size_t>(pick(static_cast<int>(vars.size())))];
                    // The variable's own descriptor, not a copy, so an operand can be permanent,
                    // and both sides of a concatenation can be the same string.
                    return v;
                }
                [[fallthrough]];
            case 4: {
                std::string value = random_bytes(pick(40));
                return {segment_text(value, true), value};
            }
            case 5:
            case 6: {
                // Separate statements fix the order of the random draws, and leave the left
                // operand pending while the right one is built.
                variable l = expression(depth + 1);
                variable r = expression(depth + 1);
                return {string_concat(l.s, r.s), l.value + r.value};
            }
            default:
                return derived(expression(depth + 1));
        }
    }

    variable derived(variable a) {
        const std::string& v = a.value;
        int n = static_cast<int>(v.size());
        switch (pick(7)) {
            case 0: {
                std::string u = v;
                for (char& c : u)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c & ~0x20);
                return {string_upper(a.s), u};
            }
            case 1: {
                std::string u = v;
                for (char& c : u)
                    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
                return {string_lower(a.s), u};
            }
            case 2: {
                // k runs from -1 to n + 1, one outside each end. With n = 5, k = -1 expects "" and
                // k = 6 the whole text.
                int k = pick(n + 3) - 1;
                int c = k < 0 ? 0 : (k > n ? n : k);
                return {string_left(a.s, k), v.substr(0, static_cast<size_t>(c))};
            }
            case 3: {
                int k = pick(n + 3) - 1;
                int c = k < 0 ? 0 : (k > n ? n : k);
                return {string_right(a.s, k), v.substr(static_cast<size_t>(n - c))};
            }
            case 4: {
                int start = pick(n + 4) - 1;
                int count = pick(n + 4) - 1;
                std::string expected;
                int first = start < 1 ? 1 : start;
                // Counted from the unclamped start, so positions before 1 use up the count: start
                // -1, count 4 gives last = 2 and expects bytes 1 and 2. A count of 0 or less
                // expects an empty text.
                int last = start + count - 1;  // inclusive, 1-based
                for (int i = first; i <= last && i <= n; ++i)
                    expected.push_back(v[static_cast<size_t>(i - 1)]);
                return {string_mid(a.s, start, count, true), expected};
            }
            case 5: {
                size_t i = v.find_first_not_of(' ');
                return {string_ltrim(a.s), i == std::string::npos ? std::string() : v.substr(i)};
            }
            default: {
                size_t i = v.find_last_not_of(' ');
                return {string_rtrim(a.s), i == std::string::npos ? std::string() : v.substr(0, i + 1)};
            }
        }
    }

    void step() {
        // The ranges act as weights. A branch whose guard fails passes the action on: a 5 with 40
        // variables releases one instead of creating.
        int action = pick(100);
        if (action < 8 && vars.size() < 40) {
            bool segment = segment_vars < 8 && pick(4) == 0;
            rt_string* s = segment ? string_segment_new(0, false) : string_new(0, false);
            if (segment) ++segment_vars;
            vars.push_back({s, ""});
        } else if (action < 12 && !vars.empty()) {
            size_t i = static_cast<size_t>(pick(static_cast<int>(vars.size())));
            // Read before the release, after which the descriptor is no longer this variable's.
            if (vars[i].s->in_segment) --segment_vars;
            string_release(vars[i].s);
            vars.erase(vars.begin() + static_cast<long>(i));
        } else if (action < 55 && !vars.empty()) {
            // The reference stays valid because expression() only reads vars. It may return the
            // target itself, which tests self-assignment.
            variable& target = vars[static_cast<size_t>(pick(static_cast<int>(vars.size())))];
            variable value = expression(0);
            if (value.value.size() > 3000)  // keep values bounded
                value = {string_left(value.s, 3000), value.value.substr(0, 3000)};
            string_assign(target.s, value.s);
            target.value = value.value;
        } else if (action < 70) {
            variable value = expression(0);
            // A bare variable comes back permanent; in temps it would fail check().
            if (value.s->temporary) temps.push_back(value);
        } else if (action < 78 && !temps.empty() && !vars.empty()) {
            size_t i = static_cast<size_t>(pick(static_cast<int>(temps.size())));
            variable& target = vars[static_cast<size_t>(pick(static_cast<int>(vars.size())))];
            string_assign(target.s, temps[i].s);
            target.value = temps[i].value;
            temps.erase(temps.begin() + static_cast<long>(i));
        } else if (action < 84 && !temps.empty()) {
            // a statement-level derived value or concatenation over a pending temporary
            size_t i = static_cast<size_t>(pick(static_cast<int>(temps.size())));
            variable t = temps[i];
            temps.erase(temps.begin() + static_cast<long>(i));
            variable r = pick(2) ? derived(t) : variable{string_concat(t.s, one_space_string), t.value + " "};
            if (r.s->temporary) temps.push_back(r);
        } else if (action < 92) {
            release_temporaries(mark);
            temps.clear();
        } else if (action < 95) {
            compact_string_heap(0);
        } else if (action < 97) {
            compact_string_segment(0);
        } else {
            // From 262144 bytes on, the request is 0, a plain compaction, so this branch stops
            // pushing the size up.
            compact_string_heap(heap_size < 262144 ? heap_size : 0);  // forces the heap to grow
        }
    }

    void release_temporaries_and_check() {
        // Temporaries go first, so the check that follows shows the variables survive their
        // release.
        release_temporaries(mark);
        temps.clear();
        check("after the last statement");
        for (const variable& v : vars) string_release(v.s);
        vars.clear();
        check("after releasing every variable");
        EXPECT_EQ(heap_used, 0u);
        EXPECT_EQ(heap_list.count, 0u);
    }

    void check(const char* when) {
        SCOPED_TRACE(when);
        std::string problem;
        // Structure comes before contents: the texts below are read through the pointers this
        // verifies.
        ASSERT_TRUE(string_storage_check(&problem)) << problem;
        for (const variable& v : vars) {
            ASSERT_EQ(text_of(v.s), v.value);
            ASSERT_FALSE(v.s->temporary);
            const string_list& list = v.s->in_segment ? segment_list : heap_list;
            ASSERT_LT(v.s->list_index, list.count);
            // Descriptor and list entry must point at each other, also after entries have been
            // moved to squeeze the list.
            ASSERT_EQ(list.entries[v.s->list_index], v.s);
        }
        for (const variable& t : temps) {
            ASSERT_EQ(text_of(t.s), t.value);
            ASSERT_TRUE(t.s->temporary);
            ASSERT_EQ(temp_list.entries[t.s->temp_index], t.s);
            ASSERT_GE(t.s->temp_index, mark);
        }
    }
};

class string_sequences : public fresh_strings, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(string_sequences, invariants_hold_after_every_step) {
    // Replaces the fixture's default storage; the mark and starting sizes must be read after it.
    string_storage_reset(2048, 8);
    sequence seq(GetParam());
    seq.mark = temp_mark();
    size_t start_heap = heap_size;
    uint32_t last_segment_used = segment_used;
    std::vector<uint8_t*> last_data;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t*> before;
        // Old addresses are only compared, never read through, since the step may have moved the
        // data.
        for (const variable& v : seq.vars) before.push_back(v.s->data);
        size_t heap_before = heap_size;
        // A fatal assertion only leaves its own function; this wrapper ends the test at the first
        // bad step.
        ASSERT_NO_FATAL_FAILURE(seq.step());
        ASSERT_NO_FATAL_FAILURE(seq.check(("step " + std::to_string(i)).c_str()));
        if (heap_size != heap_before) ++seq.heap_growths;
        if (segment_used < last_segment_used) ++seq.segment_moves;
        last_segment_used = segment_used;
        // Equal sizes mean no variable was created or erased, so index k still names the same one.
        if (before.size() == seq.vars.size())
            for (size_t k = 0; k < before.size(); ++k)
                if (before[k] != seq.vars[k].s->data) ++seq.heap_moves;
    }
    seq.release_temporaries_and_check();
    EXPECT_GT(heap_size, start_heap);
    EXPECT_GT(seq.heap_growths, 0);
    EXPECT_GT(seq.segment_moves, 0);
    EXPECT_GT(seq.heap_moves, 0);
}

INSTANTIATE_TEST_SUITE_P(seeds, string_sequences, ::testing::Values(1u, 7u, 42u, 1999u, 65537u));
}  // namespace
