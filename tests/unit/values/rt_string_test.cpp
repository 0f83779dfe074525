#include "runtime/values/rt_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/control/low_memory.h"
#include "runtime/platform/platform.h"
#include "runtime/values/string_ops.h"
#include "tests/unit/values/values_test_util.h"

namespace {
class string_storage : public fresh_strings {};

TEST_F(string_storage, new_heap_strings_are_bumped_with_slack) {
    rt_string* a = string_new(10, false);
    EXPECT_EQ(a->data, heap_base);
    EXPECT_EQ(heap_used, 42u);
    rt_string* b = string_new(5, true);
    EXPECT_EQ(b->data, heap_base + 42);
    EXPECT_EQ(heap_used, 79u);
    EXPECT_EQ(a->list_index, 0u);
    EXPECT_EQ(b->list_index, 1u);
    EXPECT_EQ(heap_list.count, 2u);
    EXPECT_FALSE(a->temporary);
    EXPECT_EQ(a->temp_index, 0u);
    EXPECT_TRUE(b->temporary);
    EXPECT_EQ(b->temp_index, 1u);
    EXPECT_EQ(temp_list.entries[1], b);
    EXPECT_EQ(temp_list.count, 2u);
    expect_storage_sound();
}

TEST_F(string_storage, releasing_winds_heap_used_back) {
    rt_string* a = string_new(10, false);  // 0..10, slack to 42
    rt_string* b = string_new(5, false);   // 42..47, slack to 79
    rt_string* c = string_new(3, false);   // 79..82, slack to 114
    EXPECT_EQ(heap_used, 114u);
    string_release(b);
    EXPECT_EQ(heap_used, 114u);  // c is still last
    EXPECT_EQ(heap_list.entries[1], dead_entry);
    string_release(c);
    EXPECT_EQ(heap_list.count, 1u);  // c and the dead b dropped from the top
    EXPECT_EQ(heap_used, 42u);
    string_release(a);
    EXPECT_EQ(heap_list.count, 0u);
    EXPECT_EQ(heap_used, 0u);
    expect_storage_sound();
}

TEST_F(string_storage, literals_and_c_strings_reference_the_text) {
    static const char hello[] = "hello";
    rt_string* lit = string_from_literal(hello, 5);
    EXPECT_EQ(lit->data, reinterpret_cast<const uint8_t*>(hello));
    EXPECT_TRUE(lit->read_only);
    EXPECT_TRUE(lit->temporary);
    EXPECT_EQ(heap_list.count, 0u);
    rt_string* c = string_from_c_string("abc");
    EXPECT_EQ(text_of(c), "abc");
    rt_string* none = string_from_c_string(nullptr);
    EXPECT_EQ(none->length, 0);
    uint32_t free_before = descriptor_free_count();
    string_release(lit);
    EXPECT_EQ(descriptor_free_count(), free_before + 1);
    EXPECT_EQ(heap_used, 0u);
    expect_storage_sound();
}

TEST_F(string_storage, descriptors_come_in_chunks_and_are_reused_first) {
    uint8_t buffer[4] = {};
    uint32_t used = descriptor_chunk_used();  // the two start-up strings
    EXPECT_EQ(used, 2u);
    rt_string* last_of_chunk = nullptr;
    for (uint32_t i = used; i < descriptor_chunk_size; ++i)
        last_of_chunk = string_over_buffer(buffer, 4, false);
    EXPECT_EQ(descriptor_chunk_count(), 1u);
    EXPECT_EQ(descriptor_chunk_used(), descriptor_chunk_size);
    string_release(last_of_chunk);
    rt_string* again = string_over_buffer(buffer, 2, false);
    EXPECT_EQ(again, last_of_chunk);  // the released one, not a new chunk
    EXPECT_EQ(again->length, 2);
    EXPECT_EQ(descriptor_chunk_count(), 1u);
    rt_string* first_of_next = string_over_buffer(buffer, 4, false);
    EXPECT_EQ(descriptor_chunk_count(), 2u);
    EXPECT_EQ(descriptor_chunk_used(), 1u);
    EXPECT_EQ(first_of_next->length, 4);
    EXPECT_FALSE(first_of_next->temporary);
}

// Release leaves flags such as in_segment, read_only or the pair behind; whoever takes
// the descriptor next must get all zeros.
TEST_F(string_storage, fresh_descriptor_from_the_free_stack_is_cleared) {
    static const char text[] = "lit";
    static uint8_t outside[4];
    rt_string* kinds[] = {
        string_from_literal(text, 3),                      // read_only, temporary
        segment_text("seg"),                               // in_segment, pair
        string_over_buffer(segment_base + 300, 2, false),  // fixed_length, pair
        string_over_buffer(outside, 1, true),              // fixed_length, temporary
    };
    for (rt_string* released : kinds) {
        released->field_link = reinterpret_cast<string_field_binding*>(released);
        string_release(released);
        rt_string* s = take_descriptor();
        ASSERT_EQ(s, released);
        EXPECT_EQ(s->data, nullptr);
        EXPECT_EQ(s->length, 0);
        EXPECT_EQ(s->in_segment, 0);
        EXPECT_EQ(s->segment_descriptor, nullptr);
        EXPECT_EQ(s->segment_descriptor_offset, 0u);
        EXPECT_EQ(s->list_index, 0u);
        EXPECT_EQ(s->temporary, 0);
        EXPECT_EQ(s->temp_index, 0u);
        EXPECT_EQ(s->fixed_length, 0);
        EXPECT_EQ(s->read_only, 0);
        EXPECT_EQ(s->field_link, nullptr);
        give_back_descriptor(s);
    }
    // a new heap string over a descriptor that held a segment string is a heap string
    rt_string* seg = segment_text("abc");
    string_release(seg);
    rt_string* h = heap_text("xyz");
    ASSERT_EQ(h, seg);
    EXPECT_EQ(h->in_segment, 0);
    EXPECT_EQ(h->segment_descriptor, nullptr);
    string_release(h);
    expect_storage_sound();
}

TEST_F(string_storage, release_temporaries_above_a_mark) {
    uint32_t mark = temp_mark();
    EXPECT_EQ(mark, 1u);
    rt_string* var = string_new(0, false);
    rt_string* t1 = heap_text("one", true);
    rt_string* t2 = heap_text("two", true);
    rt_string* t3 = heap_text("three", true);
    (void)t1;
    (void)t3;
    EXPECT_EQ(release_temporaries(temp_mark() + 3, 7), 7);  // mark above the count: nothing
    EXPECT_EQ(temp_mark(), 4u);
    string_assign(var, t2);  // takes t2 over: its entry is dead now
    EXPECT_EQ(temp_list.entries[2], dead_entry);
    uint32_t free_before = descriptor_free_count();
    EXPECT_EQ(release_temporaries(mark, -1), -1);
    EXPECT_EQ(temp_mark(), mark);
    EXPECT_EQ(descriptor_free_count(), free_before + 2);  // t1 and t3 only
    EXPECT_EQ(text_of(var), "two");
    EXPECT_EQ(heap_list.count, 3u);  // var's old entry and t1 dead, var in t2's place
    EXPECT_EQ(heap_list.entries[2], var);
    expect_storage_sound();
}

TEST_F(string_storage, compaction_keeps_gaps_of_32_bytes_and_closes_larger_ones) {
    rt_string* a = heap_text("aaaa");                 // 0..4
    rt_string* b = heap_text("bbbb");                 // 36..40: exactly 32 bytes after a
    rt_string* c = heap_text("cccc");                 // 72..76
    rt_string* d = heap_text("dddd");                 // 108..112
    string_assign(b, string_from_literal("bbb", 3));  // b now ends at 39: 33 bytes before c
    compact_string_heap(0);
    EXPECT_EQ(heap_offset_of(a), 0u);
    EXPECT_EQ(heap_offset_of(b), 36u);  // a gap of 32 stays: it is a's slack
    EXPECT_EQ(heap_offset_of(c), 39u);  // a gap of 33 is closed
    EXPECT_EQ(heap_offset_of(d), 43u);  // after c moved, d's gap grew beyond 32
    EXPECT_EQ(heap_used, 47u);
    EXPECT_EQ(text_of(a), "aaaa");
    EXPECT_EQ(text_of(b), "bbb");
    EXPECT_EQ(text_of(c), "cccc");
    EXPECT_EQ(text_of(d), "dddd");
    EXPECT_EQ(heap_size, string_heap_start_size);
    expect_storage_sound();
}

TEST_F(string_storage, a_new_string_that_does_not_fit_compacts_first) {
    string_storage_reset(1024);
    rt_string* a = string_new(100, false);      // 0, slack to 132
    rt_string* b = string_new(700, false);      // 132, slack to 864
    rt_string* c = heap_text("the moved one");  // 864
    string_release(b);
    EXPECT_EQ(heap_used, 864u + 13 + 32);
    rt_string* n = string_new(100, false);  // 909 + 132 > 1024
    EXPECT_EQ(heap_size, 1024u);            // compaction was enough
    EXPECT_EQ(heap_offset_of(a), 0u);
    EXPECT_EQ(heap_offset_of(c), 100u);
    EXPECT_EQ(text_of(c), "the moved one");
    EXPECT_EQ(heap_offset_of(n), 113u);
    EXPECT_EQ(heap_used, 113u + 132);
    expect_storage_sound();
}

TEST_F(string_storage, heap_grows_and_rebases_when_compaction_is_not_enough) {
    string_storage_reset(1024);
    std::string big(500, 'x');
    big[0] = 'A';
    big[499] = 'Z';
    rt_string* a = heap_text(big);  // 0..500, slack to 532
    rt_string* n = string_new(600, false);
    // need 632 + 2 * 500 + 32 >= 1024: the heap becomes 632 + 2 * 1024
    EXPECT_EQ(heap_size, 632u + 2048);
    EXPECT_EQ(a->data, heap_base);  // rebased onto the new block
    EXPECT_EQ(text_of(a), big);
    EXPECT_EQ(heap_offset_of(n), 500u);
    EXPECT_EQ(heap_used, 500u + 632);
    expect_storage_sound();
}

// Compaction grows the heap unless the live bytes, twice over, plus the need and one
// slack fit below heap_size. With 410 live bytes in 1024: a need of 171 fits (1023),
// 172 reaches exactly 1024 and grows, as does 332 (which would fit once over).
struct growth_case {
    uint32_t length;
    size_t heap_size_after;
};

class heap_growth : public fresh_strings, public testing::WithParamInterface<growth_case> {};

TEST_P(heap_growth, compaction_counts_the_live_bytes_twice) {
    const growth_case& gc = GetParam();
    string_storage_reset(1024);
    rt_string* a = heap_text(std::string(400, 'a'));  // 0..400, slack to 432
    rt_string* b = string_new(500, false);            // 432..932, slack to 964
    rt_string* c = heap_text("cccccccccc");           // 964..974, slack to 1006
    string_release(b);
    EXPECT_EQ(heap_used, 1006u);
    rt_string* n = string_new(gc.length, false);  // does not fit behind c: compact
    EXPECT_EQ(heap_size, gc.heap_size_after);
    EXPECT_EQ(heap_offset_of(a), 0u);
    EXPECT_EQ(heap_offset_of(c), 400u);
    EXPECT_EQ(text_of(c), "cccccccccc");
    EXPECT_EQ(heap_offset_of(n), 410u);
    EXPECT_EQ(heap_used, 410u + gc.length + 32);
    expect_storage_sound();
}

INSTANTIATE_TEST_SUITE_P(needs, heap_growth,
                         testing::Values(growth_case{139, 1024}, growth_case{140, 172 + 2048},
                                         growth_case{300, 332 + 2048}));

// A full list is squeezed first; it doubles when at least half of it is live.
struct doubling_case {
    int live;
    uint32_t capacity_after;
};

class list_doubling : public fresh_strings, public testing::WithParamInterface<doubling_case> {};

TEST_P(list_doubling, a_squeezed_list_doubles_from_half_full_on) {
    const doubling_case& dc = GetParam();
    string_storage_reset(string_heap_start_size, 4);
    std::vector<rt_string*> s;
    for (int i = 0; i < 5; ++i) s.push_back(heap_text("x"));
    // released from the front, so the dead entries stay in the list
    for (int i = 0; i < 5 - dc.live; ++i) string_release(s[static_cast<size_t>(i)]);
    ASSERT_EQ(heap_list.count, 5u);
    rt_string* added = heap_text("y");
    EXPECT_EQ(heap_list.capacity, dc.capacity_after);
    EXPECT_EQ(heap_list.count, static_cast<uint32_t>(dc.live) + 1);
    EXPECT_EQ(added->list_index, static_cast<uint32_t>(dc.live));
    expect_storage_sound();
}

INSTANTIATE_TEST_SUITE_P(live_counts, list_doubling,
                         testing::Values(doubling_case{1, 4}, doubling_case{2, 8}, doubling_case{3, 8}));

// A string that grew in place up to the end of the heap has no room for its slack:
// releasing the string before it leaves heap_used at heap_size, not beyond.
TEST_F(string_storage, release_clamps_heap_used_at_heap_size) {
    string_storage_reset(1024);
    rt_string* a = heap_text("a");  // 0, slack to 33
    rt_string* b = heap_text("b");  // 33, slack to 66
    std::string long_text(977, 'L');
    string_assign(b, string_from_literal(long_text.data(), 977));  // grows in place to 1010
    ASSERT_EQ(heap_offset_of(b), 33u);
    EXPECT_EQ(heap_used, 1010u);
    string_release(a);
    EXPECT_EQ(heap_used, 1024u);
    EXPECT_EQ(text_of(b), long_text);
    expect_storage_sound();
    rt_string* c = heap_text("after");  // compacts: b moves down, c follows it
    EXPECT_EQ(text_of(b), long_text);
    EXPECT_EQ(text_of(c), "after");
    expect_storage_sound();
}

// The free stack starts with room for one chunk of descriptors and doubles when full.
TEST_F(string_storage, free_stack_grows_past_one_chunk_of_descriptors) {
    static uint8_t buffer[4];
    const uint32_t count = descriptor_chunk_size + 3;
    std::vector<rt_string*> taken;
    taken.reserve(count);
    for (uint32_t i = 0; i < count; ++i) taken.push_back(string_over_buffer(buffer, 4, false));
    EXPECT_EQ(descriptor_chunk_count(), 2u);
    uint32_t chunk_used = descriptor_chunk_used();
    for (rt_string* s : taken) string_release(s);
    EXPECT_EQ(descriptor_free_count(), count);
    EXPECT_EQ(descriptor_free_capacity(), 2 * descriptor_chunk_size);
    // every one comes back, the last released first, before the chunk advances
    for (uint32_t i = 0; i < count; ++i) {
        rt_string* s = string_over_buffer(buffer, 1, false);
        ASSERT_EQ(s, taken[count - 1 - i]) << "take " << i;
    }
    EXPECT_EQ(descriptor_free_count(), 0u);
    EXPECT_EQ(descriptor_chunk_count(), 2u);
    EXPECT_EQ(descriptor_chunk_used(), chunk_used);
}

TEST_F(string_storage, heap_list_squeezes_dead_entries_before_it_grows) {
    string_storage_reset(string_heap_start_size, 4);
    std::vector<rt_string*> s;
    for (int i = 0; i < 5; ++i) s.push_back(heap_text(std::string(1, static_cast<char>('a' + i))));
    EXPECT_EQ(heap_list.count, 5u);  // capacity 4 leaves room for 5 entries
    string_release(s[1]);
    string_release(s[2]);
    rt_string* f = heap_text("f");  // count 5 > 4: squeeze; 3 live < 2? no: 3 >= 2, so double
    EXPECT_EQ(heap_list.capacity, 8u);
    EXPECT_EQ(heap_list.count, 4u);
    EXPECT_EQ(s[0]->list_index, 0u);
    EXPECT_EQ(s[3]->list_index, 1u);
    EXPECT_EQ(s[4]->list_index, 2u);
    EXPECT_EQ(f->list_index, 3u);
    expect_storage_sound();
}

TEST_F(string_storage, heap_list_keeps_its_size_when_mostly_dead) {
    string_storage_reset(string_heap_start_size, 4);
    std::vector<rt_string*> s;
    for (int i = 0; i < 5; ++i) s.push_back(heap_text("x"));
    for (int i = 0; i < 4; ++i) string_release(s[i]);
    rt_string* g = heap_text("g");  // squeeze leaves 1 live < 4 / 2: no growth
    EXPECT_EQ(heap_list.capacity, 4u);
    EXPECT_EQ(heap_list.count, 2u);
    EXPECT_EQ(s[4]->list_index, 0u);
    EXPECT_EQ(g->list_index, 1u);
    expect_storage_sound();
}

TEST_F(string_storage, temp_list_doubles_and_is_never_squeezed) {
    string_storage_reset(string_heap_start_size, 4);
    uint32_t mark = temp_mark();
    std::vector<rt_string*> t;
    for (int i = 0; i < 8; ++i) t.push_back(string_from_c_string("t"));
    EXPECT_EQ(temp_list.capacity, 8u);  // doubled once the 5 entries of capacity 4 were used
    EXPECT_EQ(temp_list.count, 9u);
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(temp_list.entries[t[i]->temp_index], t[i]);
    expect_storage_sound();
    release_temporaries(mark);
    EXPECT_EQ(temp_list.count, 1u);
}

// ---- the string segment ----------------------------------------------------------

TEST_F(string_storage, segment_start_up_layout) {
    EXPECT_EQ(segment_base, low_memory + string_segment_offset);
    EXPECT_EQ(empty_string->data, segment_base + 256);
    EXPECT_EQ(empty_string->length, 0);
    EXPECT_EQ(text_of(one_space_string), " ");
    EXPECT_EQ(one_space_string->data, segment_base + 256);
    EXPECT_EQ(segment_used, 257u);
    EXPECT_EQ(segment_top, 65536u - 8 - 8);
    const uint8_t* pairs = low_memory + string_segment_offset + segment_top;
    const uint8_t expected[16] = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(pairs, expected, 16), 0);  // space pair, empty pair, the zeroed 8 bytes
    EXPECT_EQ(one_space_string->segment_descriptor_offset, 65520u);
    EXPECT_EQ(empty_string->segment_descriptor_offset, 65524u);
    EXPECT_TRUE(empty_string->in_segment);
    expect_storage_sound();
}

TEST_F(string_storage, segment_strings_have_no_slack_and_temporaries_no_pair) {
    rt_string* p = segment_text("perm");
    rt_string* t = segment_text("temp", true);
    EXPECT_EQ(segment_offset_of(p), 257u);
    EXPECT_EQ(segment_offset_of(t), 261u);
    EXPECT_EQ(segment_used, 265u);
    EXPECT_NE(p->segment_descriptor, nullptr);
    EXPECT_EQ(p->segment_descriptor_offset, 65516u);
    EXPECT_EQ(t->segment_descriptor, nullptr);
    EXPECT_EQ(segment_top, 65516u);
    const uint8_t* pair = p->segment_descriptor;
    EXPECT_EQ(pair[0] | (pair[1] << 8), 4);
    EXPECT_EQ(pair[2] | (pair[3] << 8), 257);
    expect_storage_sound();
}

TEST_F(string_storage, segment_release_drops_only_the_last_entry) {
    rt_string* a = segment_text("a");
    rt_string* b = segment_text("b");
    rt_string* c = segment_text("c");
    uint32_t count = segment_list.count;
    string_release(b);
    EXPECT_EQ(segment_list.count, count);
    string_release(c);
    EXPECT_EQ(segment_list.count, count - 1);  // b stays as a dead entry
    EXPECT_EQ(segment_list.entries[count - 2], dead_entry);
    EXPECT_EQ(segment_used, 260u);  // never given back
    EXPECT_EQ(text_of(a), "a");
    expect_storage_sound();
}

TEST_F(string_storage, segment_compaction_moves_strings_and_rewrites_their_pairs) {
    rt_string* a = segment_text("aaaa", true);
    rt_string* b = segment_text("bbbb");
    string_release(a);
    compact_string_segment(0);
    EXPECT_EQ(segment_offset_of(b), 257u);
    EXPECT_EQ(text_of(b), "bbbb");
    EXPECT_EQ(b->segment_descriptor[2] | (b->segment_descriptor[3] << 8), 257);
    EXPECT_EQ(segment_used, 261u);
    expect_storage_sound();
}

TEST_F(string_storage, a_full_segment_compacts_before_failing) {
    uint32_t room = segment_top - segment_used;
    rt_string* a = string_segment_new(room / 2, true);
    rt_string* b = segment_text("keep");
    string_release(a);
    rt_string* c = string_segment_new(room - 4 - 4 - 10, false);  // fits only after compaction
    EXPECT_EQ(segment_offset_of(b), 257u);
    EXPECT_EQ(text_of(b), "keep");
    EXPECT_EQ(segment_offset_of(c), 261u);
    expect_storage_sound();
}

TEST_F(string_storage, string_over_a_buffer) {
    uint8_t buffer[6] = {'f', 'i', 'x', 'e', 'd', '!'};
    rt_string* outside = string_over_buffer(buffer, 5, false);
    EXPECT_TRUE(outside->fixed_length);
    EXPECT_EQ(outside->data, buffer);
    EXPECT_EQ(outside->segment_descriptor, nullptr);
    uint32_t top = segment_top;
    rt_string* inside = string_over_buffer(segment_base + 1000, 8, false);
    EXPECT_EQ(segment_top, top - 4);
    EXPECT_EQ(inside->segment_descriptor_offset, top - 4);
    EXPECT_EQ(inside->segment_descriptor[0], 8);
    EXPECT_EQ(inside->segment_descriptor[2] | (inside->segment_descriptor[3] << 8), 1000);
    rt_string* at_base = string_over_buffer(segment_base, 8, false);  // the first byte does not count
    EXPECT_EQ(at_base->segment_descriptor, nullptr);
    string_release(outside);
    string_release(inside);
    EXPECT_EQ(buffer[0], 'f');
    expect_storage_sound();
}

// ---- storage failures end the program ---------------------------------------------

class storage_failure : public fresh_strings {
   protected:
    void SetUp() override {
        fresh_strings::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(storage_failure, segment_full_after_compaction) {
    EXPECT_EXIT(string_segment_new(70000, true), ::testing::ExitedWithCode(0),
                "\\[Critical Error #13\\|Out of memory\\|4096\\]");
}

TEST_F(storage_failure, pairs_run_into_segment_strings) {
    EXPECT_EXIT(
        {
            string_segment_new(segment_top - segment_used - 2, true);
            string_segment_new(0, false);
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #14\\|Out of memory");
}

TEST_F(storage_failure, fixed_length_pair_runs_into_segment_strings) {
    EXPECT_EXIT(
        {
            string_segment_new(segment_top - segment_used - 2, true);
            string_over_buffer(segment_base + 300, 4, false);
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #15\\|Out of memory");
}
}  // namespace
