// Descriptors come from chunks that are not cleared when made: each one is cleared when it
// is handed out. glibc's M_PERTURB fills what malloc returns with a pattern, so a field
// left uncleared shows here.
#include <gtest/gtest.h>
#include <malloc.h>

#include "runtime/values/rt_string.h"
#include "runtime/values/string_storage.h"
#include "tests/unit/values/values_test_util.h"

namespace {
TEST(descriptor_chunk, descriptors_of_a_dirty_fresh_chunk_are_handed_out_clear) {
    if (mallopt(M_PERTURB, 0x5A) != 1)
        GTEST_SKIP() << "this allocator (a sanitizer's) has no M_PERTURB; the plain build runs this";
    string_storage_reset();  // the tables made again, in perturbed memory
    mallopt(M_PERTURB, 0);
    // The first descriptors of the fresh chunk and one further on.
    for (int i = 0; i < 300; ++i) {
        rt_string* s = take_descriptor();
        ASSERT_EQ(s->data, nullptr) << "descriptor " << i;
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
    }
    // Strings work over the uncleared lists as before.
    rt_string* a = string_new(3, false);
    rt_string* b = string_new(4, true);
    EXPECT_EQ(heap_list.count, 2u);
    EXPECT_EQ(a->list_index, 0u);
    EXPECT_EQ(b->list_index, 1u);
    EXPECT_EQ(b->temp_index, 1u);
    string_storage_reset();
}
}  // namespace
