/*
 * Checks assignment, concatenation, comparison and the substring, case and trim operations on
 * runtime strings, together with the storage they leave behind. Strings live on a heap, in a
 * segment, in a fixed buffer or in constant text, and the kind of source and target decides
 * whether bytes are taken over, rewritten in place or copied. Temporaries passed to an operation
 * are usually consumed, while variables stay intact. Many expected offsets follow from the 32
 * bytes of slack behind a new heap string, so the order of allocations in a test matters. Most
 * tests end by checking that lists, descriptors and offsets still agree.
 */
#include "runtime/values/string_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/values/number_text.h"
#include "tests/unit/values/values_test_util.h"

namespace {
class string_ops : public fresh_strings {};

// Makes a read-only temporary whose bytes stay in a static slot. The slots form a ring shared by
// all tests, so the 65th call overwrites the text of the first; no more than 64 literals may be in
// use at once.
rt_string* literal(const std::string& text) {
    // kept alive for the test's duration: literals reference their text
    static std::string pool[64];
    static int next = 0;
    std::string& slot = pool[next++ % 64];
    slot = text;
    return string_from_literal(slot.data(), static_cast<uint32_t>(slot.size()));
}

// ---- assignment -------------------------------------------------------------------

TEST_F(string_ops, assigning_a_temporary_takes_over_its_bytes) {
    rt_string* var = string_new(0, false);  // 0, slack to 32
    // Both arguments are consumed, so their temp entries are already dead when the result is
    // assigned.
    rt_string* t = string_concat(heap_text("ab", true), heap_text("cd", true));
    ASSERT_EQ(text_of(t), "abcd");
    uint8_t* bytes = t->data;
    uint32_t place = t->list_index;
    uint32_t free_before = descriptor_free_count();
    EXPECT_EQ(string_assign(var, t), var);
    // Source and target are both on the heap, so var adopts t's bytes and list entry. Its own old
    // entry 0 dies.
    EXPECT_EQ(var->data, bytes);  // nothing moved
    EXPECT_EQ(text_of(var), "abcd");
    EXPECT_EQ(var->list_index, place);
    EXPECT_EQ(heap_list.entries[place], var);
    EXPECT_EQ(heap_list.entries[0], dead_entry);  // var's old bytes are a gap now
    EXPECT_FALSE(var->temporary);
    EXPECT_EQ(descriptor_free_count(), free_before + 1);
    // Descriptors are reused last released first, so getting t here proves that it was the one
    // given back.
    EXPECT_EQ(take_descriptor(), t);  // the temporary's descriptor went back to the pool
    EXPECT_EQ(temp_mark(), 1u);       // its entry was the top one, and the dead ones below went too
    expect_storage_sound();
}

// A temporary made after a mark is released by release_temporaries(mark), also when
// take-overs and releases left dead entries just below the mark.
TEST_F(string_ops, temporaries_after_a_mark_never_escape_it) {
    rt_string* var = string_new(0, false);
    rt_string* dead_below = heap_text("x", true);
    rt_string* top = heap_text("y", true);
    string_release(dead_below);  // dead, but not on top
    string_assign(var, top);     // take-over of the top entry
    uint32_t mark = temp_mark();
    // u and v must be stored at or above the mark. If releasing u also trimmed dead entries below
    // it, v would land under the mark and release_temporaries would pass it by.
    rt_string* u = heap_text("u", true);
    string_release(u);  // consumed by some operation
    rt_string* v = heap_text("v", true);
    release_temporaries(mark);
    EXPECT_EQ(temp_mark(), mark);
    // Starts at 1 because index 0 means "not a temporary" and holds no string.
    for (uint32_t i = 1; i < temp_list.count; ++i) EXPECT_NE(temp_list.entries[i], v);
    EXPECT_EQ(heap_list.entries[heap_list.count - 1], var);  // v's bytes were given back
    EXPECT_EQ(text_of(var), "y");
    expect_storage_sound();
}

TEST_F(string_ops, assigning_a_literal_copies_and_gives_back_only_its_descriptor) {
    static const char text[] = "hello";
    rt_string* var = string_new(0, false);
    rt_string* lit = string_from_literal(text, 5);
    uint32_t free_before = descriptor_free_count();
    string_assign(var, lit);
    EXPECT_EQ(text_of(var), "hello");
    // Literal bytes belong to the caller and cannot be adopted, so var needs its own copy. Only
    // the descriptor returns to the pool.
    EXPECT_NE(var->data, reinterpret_cast<const uint8_t*>(text));
    EXPECT_EQ(descriptor_free_count(), free_before + 1);
    EXPECT_EQ(temp_mark(), 1u);
    EXPECT_STREQ(text, "hello");
    expect_storage_sound();
}

TEST_F(string_ops, assigning_a_string_to_itself_keeps_it) {
    rt_string* t = heap_text("same", true);
    // Source and target are the same descriptor, so releasing the source as a used-up temporary
    // would destroy the target. The string must stay a live temporary.
    EXPECT_EQ(string_assign(t, t), t);
    EXPECT_EQ(text_of(t), "same");
    EXPECT_TRUE(t->temporary);
    rt_string* var = heap_text("var");
    EXPECT_EQ(string_assign(var, string_left(var, 3)), var);  // left of the whole is var itself
    EXPECT_EQ(text_of(var), "var");
    expect_storage_sound();
}

TEST_F(string_ops, shrinking_keeps_the_bytes_in_place) {
    rt_string* var = heap_text("abcdef");
    uint8_t* where = var->data;
    string_assign(var, literal("xy"));
    EXPECT_EQ(var->data, where);
    EXPECT_EQ(text_of(var), "xy");
    // Still 6 + 32 from the first text: shrinking changes the length but does not wind heap_used
    // back.
    EXPECT_EQ(heap_used, 38u);
    expect_storage_sound();
}

TEST_F(string_ops, growing_fills_the_slack_then_relocates_to_the_end) {
    rt_string* v = heap_text("abc");  // 0..3, next string at 35
    rt_string* w = heap_text("w");    // 35..36, heap_used 68
    // v starts at 0 and w at 35, so 35 bytes is the longest text that fits without touching w. One
    // byte more forces the move below.
    std::string fits(35, 'f');
    string_assign(v, literal(fits));
    EXPECT_EQ(heap_offset_of(v), 0u);  // grew into the 32 bytes of slack
    EXPECT_EQ(text_of(v), fits);
    EXPECT_EQ(heap_used, 68u);
    std::string too_long(36, 'g');
    string_assign(v, literal(too_long));
    EXPECT_EQ(heap_offset_of(v), 68u);  // moved to the end of the heap
    EXPECT_EQ(heap_used, 104u);         // without slack
    EXPECT_EQ(heap_list.entries[0], dead_entry);
    // The move appends a new entry behind w's entry 1 and leaves entry 0 dead, which keeps the
    // list in address order.
    EXPECT_EQ(v->list_index, 2u);
    EXPECT_EQ(text_of(v), too_long);
    EXPECT_EQ(text_of(w), "w");
    expect_storage_sound();
}

TEST_F(string_ops, the_last_string_grows_in_place_up_to_the_heap_end) {
    rt_string* v = heap_text("abc");
    std::string longer(100, 'L');
    string_assign(v, literal(longer));
    EXPECT_EQ(heap_offset_of(v), 0u);
    // With no string behind it, v may pass its old slack end at 35. heap_used becomes the exact
    // end, 0 + 100.
    EXPECT_EQ(heap_used, 100u);  // the new end, no slack
    EXPECT_EQ(text_of(v), longer);
    expect_storage_sound();
}

TEST_F(string_ops, the_last_string_relocates_when_the_heap_ends) {
    string_storage_reset(256);
    rt_string* v = heap_text("abc");
    std::string longer(300, 'M');
    string_assign(v, literal(longer));
    // 300 bytes do not fit in 256, so the heap becomes the need plus twice the old size, 300 + 512
    // = 812. The need has no slack in it, because a relocated string gets none.
    EXPECT_EQ(heap_size, 300u + 2 * 256);
    EXPECT_EQ(v->data, heap_base);  // its own old bytes were dead, so it starts at 0
    EXPECT_EQ(heap_used, 300u);
    EXPECT_EQ(text_of(v), longer);
    expect_storage_sound();
}

TEST_F(string_ops, growing_before_only_dead_entries_makes_the_string_last) {
    rt_string* v = heap_text("v");         // 0, slack to 33
    rt_string* t = heap_text("tt", true);  // 33
    rt_string* w = heap_text("www");       // 67
    string_assign(w, t);                   // w takes t's place (entry 1); its entry 2 is dead
    EXPECT_EQ(heap_offset_of(w), 33u);
    // w moved down to entry 1, but its dead entry 2 is still on top of the list, so w is not yet
    // the last entry.
    EXPECT_EQ(heap_list.count, 3u);
    std::string fifty(50, 'z');
    string_assign(w, literal(fifty));
    // Growing first drops the dead entry behind w. That makes w the last string, so it extends in
    // place to 33 + 50 = 83 instead of moving.
    EXPECT_EQ(heap_list.count, 2u);
    EXPECT_EQ(heap_offset_of(w), 33u);
    EXPECT_EQ(heap_used, 83u);
    EXPECT_EQ(text_of(w), fifty);
    EXPECT_EQ(text_of(v), "v");
    expect_storage_sound();
}

TEST_F(string_ops, a_relocated_strings_old_place_is_closed_only_beyond_32_bytes) {
    rt_string* a = heap_text("a");                    // 0..1, next at 33
    rt_string* b = heap_text("bb");                   // 33..35, next at 67
    rt_string* c = heap_text("c");                    // 67
    // b has room from 33 up to c at 67, which is 34 bytes, so 40 bytes must go to heap_used at
    // 100.
    string_assign(b, literal(std::string(40, 'B')));  // b moves to the end (100)
    EXPECT_EQ(heap_offset_of(b), 100u);
    compact_string_heap(0);
    // the gap from a's end to c is 66 bytes: c moves down to a's end, then b follows c
    EXPECT_EQ(heap_offset_of(a), 0u);
    EXPECT_EQ(heap_offset_of(c), 1u);
    EXPECT_EQ(heap_offset_of(b), 2u);
    EXPECT_EQ(text_of(b), std::string(40, 'B'));
    expect_storage_sound();

    // Starts again with an empty heap, so the offsets below count from 0 and the strings above
    // must not be used any more.
    string_storage_reset();
    rt_string* p = heap_text("p");    // 0, next at 33
    rt_string* q = heap_text("");     // 33..33, next at 65
    rt_string* r = heap_text("r");    // 65
    string_assign(q, literal("qq"));  // grows in place: the slack allows it
    EXPECT_EQ(heap_offset_of(q), 33u);
    // 33 + 33 = 66 is one byte past r's start at 65. The free end is at 98, r's end at 66 plus its
    // slack.
    string_assign(q, literal(std::string(33, 'Q')));  // 33..66 would overlap r: relocate
    EXPECT_EQ(heap_offset_of(q), 98u);
    compact_string_heap(0);
    // q's old place left 64 bytes between p (ends at 1) and r (65): closed
    EXPECT_EQ(heap_offset_of(r), 1u);
    EXPECT_EQ(text_of(p), "p");
    EXPECT_EQ(text_of(r), "r");
    EXPECT_EQ(text_of(q), std::string(33, 'Q'));
    expect_storage_sound();
}

// Segment strings have no slack, so growth by a single byte already collides with the next string.
// A permanent one also has a 4-byte pair, low byte first: 16-bit length, then 16-bit offset. The
// pair must follow each change of length or place.
TEST_F(string_ops, segment_targets_grow_relocate_and_keep_their_pair_current) {
    rt_string* p = segment_text("ab");  // 257
    rt_string* q = segment_text("cd");  // 259
    // p would need 257..260 but q starts at 259, so p moves to segment_used at 261 and ends at
    // 264.
    string_assign(p, literal("abc"));   // would reach q: relocates to 261
    EXPECT_EQ(segment_offset_of(p), 261u);
    EXPECT_EQ(segment_used, 264u);
    EXPECT_EQ(p->segment_descriptor[0], 3);
    EXPECT_EQ(p->segment_descriptor[2] | (p->segment_descriptor[3] << 8), 261);
    string_assign(p, literal("abcdef"));  // last entry: in place
    EXPECT_EQ(segment_offset_of(p), 261u);
    EXPECT_EQ(segment_used, 267u);
    EXPECT_EQ(p->segment_descriptor[0], 6);
    string_assign(q, literal("c"));  // shrink
    EXPECT_EQ(segment_offset_of(q), 259u);
    EXPECT_EQ(q->segment_descriptor[0], 1);
    rt_string* t = segment_text("temp!", true);
    uint8_t* bytes = t->data;
    // The temporary has no pair of its own. q keeps its pair, which must now describe the adopted
    // bytes.
    string_assign(q, t);  // take-over within the segment
    EXPECT_EQ(q->data, bytes);
    EXPECT_EQ(q->segment_descriptor[0], 5);
    EXPECT_EQ(q->segment_descriptor[2] | (q->segment_descriptor[3] << 8),
              static_cast<int>(bytes - segment_base));
    // Bytes cannot be adopted across areas, because q has to remain in the segment where its pair
    // can describe it. The text is copied and the heap temporary released.
    string_assign(q, heap_text("from the heap", true));  // other area: copied
    EXPECT_EQ(text_of(q), "from the heap");
    EXPECT_TRUE(q->in_segment);
    EXPECT_EQ(heap_list.count, 0u);  // the heap temporary was released
    expect_storage_sound();
}

TEST_F(string_ops, fixed_length_targets_pad_and_truncate) {
    uint8_t buffer[6] = {'X', 'X', 'X', 'X', 'X', 'X'};
    rt_string* f = string_over_buffer(buffer, 6, false);
    string_assign(f, literal("ab"));
    // The buffer has no terminator, so the comparison gives the length 6 explicitly. Short text is
    // padded with spaces up to the fixed length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "ab    ");
    string_assign(f, heap_text("12345678", true));
    // Longer text is cut at 6 bytes. The buffer, data pointer and length stay fixed, so even a
    // heap temporary is copied and then released.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "123456");
    EXPECT_EQ(f->length, 6);
    EXPECT_EQ(f->data, buffer);
    EXPECT_EQ(heap_list.count, 0u);
    expect_storage_sound();
}

TEST_F(string_ops, constant_text_is_never_written) {
    // A writable array, so a stray write would show up in the comparison below.
    static char text[] = "const";
    rt_string* lit = string_from_literal(text, 5);
    string_assign(lit, literal("xy"));
    EXPECT_STREQ(text, "const");
    EXPECT_EQ(text_of(lit), "xy");
    // The target now has storage of its own, so it is no longer read-only. It is still a
    // temporary, and the release below must free it like any other heap string.
    EXPECT_FALSE(lit->read_only);
    expect_storage_sound();
    release_temporaries(1);
    expect_storage_sound();
}

// ---- concatenation and comparison -----------------------------------------------------

TEST_F(string_ops, concat_builds_a_new_temporary_and_consumes_its_arguments) {
    rt_string* var = heap_text("left");
    uint32_t free_before = descriptor_free_count();
    rt_string* r = string_concat(var, literal("+right"));
    EXPECT_EQ(text_of(r), "left+right");
    EXPECT_TRUE(r->temporary);
    EXPECT_EQ(text_of(var), "left");  // a variable is not consumed
    // The literal and the result both needed new descriptors, since none were free. Only the
    // literal's comes back, which gives one more free than before.
    EXPECT_EQ(descriptor_free_count(), free_before + 1);
    rt_string* twice = heap_text("ab", true);
    uint32_t out_before = descriptors_out();
    // One temporary is passed as both arguments. Releasing it twice would put its descriptor on
    // the free stack twice and hand it to two later strings.
    rt_string* both = string_concat(twice, twice);
    EXPECT_EQ(text_of(both), "abab");
    EXPECT_EQ(descriptors_out(), out_before);  // one taken for the result, the argument given back once
    expect_storage_sound();
}

TEST_F(string_ops, concat_with_an_empty_side_returns_the_other_argument) {
    rt_string* var = heap_text("var");
    // No new string is built when one side is empty, so the result can be the variable itself and
    // not a temporary. Callers must not assume that they own it.
    EXPECT_EQ(string_concat(var, literal("")), var);
    EXPECT_EQ(string_concat(literal(""), var), var);
    rt_string* t = heap_text("t", true);
    EXPECT_EQ(string_concat(t, string_new(0, true)), t);
    EXPECT_TRUE(t->temporary);
    expect_storage_sound();
}

TEST_F(string_ops, number_text_joined_with_a_space_as_the_game_prints_it) {
    uint32_t mark = temp_mark();
    rt_string* scratch = string_new(0, false);
    string_assign(scratch, string_concat(number_to_text(33.0f), string_from_c_string(" ")));
    EXPECT_EQ(text_of(scratch), " 33 ");
    // scratch is not a temporary, so release_temporaries would leave it alone; it has to be
    // released by hand for heap_used to return to 0.
    string_release(scratch);
    release_temporaries(mark);
    EXPECT_EQ(heap_used, 0u);  // the same bytes serve the next statement
    EXPECT_EQ(heap_list.count, 0u);
    EXPECT_EQ(temp_mark(), mark);
    expect_storage_sound();
}

struct compare_row {
    std::string a, b;
    // Truth values are -1 for equal and 0 for different.
    int32_t equal;
};

// The rows with an explicit length of 3 hold a zero byte in the middle. A comparison that stopped
// there would call "a\0b" and "a\0c" equal.
TEST_F(string_ops, comparisons) {
    // clang-format off
    const compare_row rows[] = {
        {"", "", -1},
        {"abc", "abc", -1},
        {"a", "A", 0},
        {"abc", "abd", 0},
        {"ab", "abc", 0},
        {std::string("a\0b", 3), std::string("a\0c", 3), 0},
        {std::string("a\0b", 3), std::string("a\0b", 3), -1},
    };
    // clang-format on
    for (const compare_row& row : rows) {
        rt_string* a = heap_text(row.a, true);
        rt_string* b = literal(row.b);
        EXPECT_EQ(string_equal(a, b), row.equal) << row.a << " / " << row.b;
        EXPECT_EQ(string_not_equal(a, b), row.equal == 0 ? -1 : 0);
        // Comparisons do not consume their arguments, unlike concatenation, so the temporary keeps
        // its entry until a later release.
        EXPECT_TRUE(a->temporary);  // not released
        EXPECT_EQ(temp_list.entries[a->temp_index], a);
    }
    expect_storage_sound();
}

// ---- derived values ---------------------------------------------------------------

struct derived_row {
    const char* name;
    std::string input;
    rt_string* (*op)(rt_string*);
    std::string result;
    // True when the result equals the whole input, as in left("hello", 9), which is what lets a
    // variable or literal be returned without copying.
    bool itself;  // the argument comes back unchanged
};

// clang-format off
const derived_row derived_rows[] = {
    {"upper",          "abc Z{`",  [](rt_string* s) { return string_upper(s); },              "ABC Z{`",  false},
    {"upper empty",    "",         [](rt_string* s) { return string_upper(s); },              "",         true},
    {"lower",          "ABC z@[",  [](rt_string* s) { return string_lower(s); },              "abc z@[",  false},
    {"left",           "hello",    [](rt_string* s) { return string_left(s, 2); },            "he",       false},
    {"left all",       "hello",    [](rt_string* s) { return string_left(s, 9); },            "hello",    true},
    {"left negative",  "hello",    [](rt_string* s) { return string_left(s, -1); },           "",         false},
    {"right",          "hello",    [](rt_string* s) { return string_right(s, 3); },           "llo",      false},
    {"right all",      "hello",    [](rt_string* s) { return string_right(s, 5); },           "hello",    true},
    {"right none",     "hello",    [](rt_string* s) { return string_right(s, 0); },           "",         false},
    {"mid",            "hello",    [](rt_string* s) { return string_mid(s, 2, 3, true); },    "ell",      false},
    {"mid start 0",    "hello",    [](rt_string* s) { return string_mid(s, 0, 3, true); },    "he",       false},
    {"mid start -1",   "hello",    [](rt_string* s) { return string_mid(s, -1, 4, true); },   "he",       false},
    {"mid beyond",     "hello",    [](rt_string* s) { return string_mid(s, 6, 1, true); },    "",         false},
    {"mid long count", "hello",    [](rt_string* s) { return string_mid(s, 3, 100, true); },  "llo",      false},
    {"mid count 0",    "hello",    [](rt_string* s) { return string_mid(s, 4, 0, true); },    "",         false},
    {"mid no count",   "hello",    [](rt_string* s) { return string_mid(s, 2, 0, false); },   "ello",     false},
    {"mid no count 0", "hello",    [](rt_string* s) { return string_mid(s, 0, 0, false); },   "hello",    true},
    {"mid no count 9", "hello",    [](rt_string* s) { return string_mid(s, 9, 0, false); },   "",         false},
    {"mid whole",      "hello",    [](rt_string* s) { return string_mid(s, 1, 5, true); },    "hello",    true},
    {"ltrim",          "  ab ",    [](rt_string* s) { return string_ltrim(s); },              "ab ",      false},
    {"ltrim none",     "ab ",      [](rt_string* s) { return string_ltrim(s); },              "ab ",      true},
    {"ltrim all",      "   ",      [](rt_string* s) { return string_ltrim(s); },              "",         false},
    {"rtrim",          " ab  ",    [](rt_string* s) { return string_rtrim(s); },              " ab",      false},
    {"rtrim tab",      "ab\t",     [](rt_string* s) { return string_rtrim(s); },              "ab\t",     true},
    {"rtrim all",      "   ",      [](rt_string* s) { return string_rtrim(s); },              "",         false},
};
// clang-format on

TEST_F(string_ops, derived_values_reuse_a_heap_temporary_in_place) {
    for (const derived_row& row : derived_rows) {
        SCOPED_TRACE(row.name);
        rt_string* t = heap_text(row.input, true);
        uint8_t* start = t->data;
        rt_string* r = row.op(t);
        // A heap temporary is its own result in all rows, even those not marked itself, so no
        // second descriptor is needed.
        EXPECT_EQ(r, t);  // either unchanged or rewritten in place
        EXPECT_EQ(text_of(r), row.result);
        // The result may start later than the input, as the last 3 bytes of "hello" can, but it
        // must lie within the original bytes or it could touch the next string.
        EXPECT_GE(r->data, start);
        EXPECT_LE(r->data + r->length, start + row.input.size());
        expect_storage_sound();
    }
}

TEST_F(string_ops, derived_values_of_a_variable_are_new_temporaries) {
    for (const derived_row& row : derived_rows) {
        SCOPED_TRACE(row.name);
        rt_string* v = heap_text(row.input);
        rt_string* r = row.op(v);
        EXPECT_EQ(text_of(r), row.result);
        EXPECT_EQ(text_of(v), row.input);  // the variable is left as it was
        // Rows marked itself hand back the variable, so the result is still owned by the
        // variable's holder. The others must not share a descriptor with it, or a later change to
        // one would reach the other.
        if (row.itself) {
            EXPECT_EQ(r, v);
        } else {
            EXPECT_NE(r, v);
            EXPECT_TRUE(r->temporary);
            EXPECT_FALSE(r->in_segment);
        }
        expect_storage_sound();
    }
}

TEST_F(string_ops, derived_values_of_literals_and_segment_temporaries_are_copies) {
    for (const derived_row& row : derived_rows) {
        SCOPED_TRACE(row.name);
        // A local copy for the literal to point at, so a write through it would show in the
        // comparison with row.input. It must outlive the string, which the release at the end of
        // the pass ensures.
        std::string constant = row.input;
        rt_string* lit = string_from_literal(constant.data(), static_cast<uint32_t>(constant.size()));
        rt_string* r = row.op(lit);
        EXPECT_EQ(text_of(r), row.result);
        EXPECT_EQ(constant, row.input);
        if (!row.itself) {
            EXPECT_NE(r, lit);
            EXPECT_FALSE(r->read_only);
        }
        rt_string* s = segment_text(row.input, true);
        // Read after s is made and before the operation. s is the last entry, so releasing it
        // shortens the list at once instead of leaving a dead entry.
        uint32_t segment_count = segment_list.count;
        rt_string* rs = row.op(s);
        EXPECT_EQ(text_of(rs), row.result);
        if (!row.itself) {
            // The result is built on the heap even though the source was in the segment, so the
            // source cannot be rewritten in place and is released.
            EXPECT_FALSE(rs->in_segment);
            EXPECT_EQ(segment_list.count, segment_count - 1);  // the segment temporary was released
        }
        // Frees the results and any argument that came back as itself, so the next row starts
        // without leftover temporaries.
        release_temporaries(1);
        expect_storage_sound();
    }
}
}  // namespace
