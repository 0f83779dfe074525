// Operations on string values. They work directly on the storage of rt_string.cpp:
// assignment takes over temporaries, grows in place into the gap after a string and
// relocates only when that gap is too small.
#include "runtime/values/string_ops.h"

#include <cstring>

#include "runtime/values/string_storage.h"

namespace {
void copy_bytes(uint8_t* to, const uint8_t* from, int32_t count) {
    if (count > 0 && to != from) memmove(to, from, static_cast<size_t>(count));
}

// The next live entry after position `index`, or null.
rt_string* next_live(const string_list& list, uint32_t index) {
    for (uint32_t i = index + 1; i < list.count; ++i)
        if (list.entries[i] != dead_entry) return list.entries[i];
    return nullptr;
}

// Moves target to the end of its area and copies source there (no slack).
void relocate(rt_string* target, rt_string* source, bool listed) {
    int32_t length = source->length;
    if (target->in_segment) {
        if (listed) segment_list.entries[target->list_index] = dead_entry;
        if (static_cast<uint64_t>(segment_used) + static_cast<uint32_t>(length) > segment_top)
            compact_string_segment(static_cast<uint32_t>(length));
        segment_list_append(target);
        target->data = segment_base + segment_used;
        segment_used += static_cast<uint32_t>(length);
    } else {
        if (listed) heap_list.entries[target->list_index] = dead_entry;
        if (heap_used + static_cast<size_t>(length) > heap_size) compact_string_heap(static_cast<size_t>(length));
        heap_list_append(target);
        target->data = heap_base + heap_used;
        heap_used += static_cast<size_t>(length);
    }
    target->length = length;
    // Compaction may have moved the source: read it through its descriptor.
    copy_bytes(target->data, source->data, length);
}

// Gives the target source's longer value, in place when the gap after it allows.
void grow(rt_string* target, rt_string* source) {
    bool segment = target->in_segment != 0;
    string_list& list = segment ? segment_list : heap_list;
    uint8_t* area_end = segment ? segment_base + segment_top : heap_base + heap_size;
    uint8_t* new_end = target->data + source->length;
    bool last = target->list_index == list.count - 1;
    if (!last) {
        rt_string* next = next_live(list, target->list_index);
        if (next != nullptr) {
            if (next->data >= new_end) {
                copy_bytes(target->data, source->data, source->length);
                target->length = source->length;
            } else {
                relocate(target, source, true);
            }
            return;
        }
        list.count = target->list_index + 1;  // everything after is dead
    }
    if (new_end <= area_end) {
        copy_bytes(target->data, source->data, source->length);
        target->length = source->length;
        if (segment)
            segment_used = static_cast<uint32_t>(new_end - segment_base);
        else
            heap_used = static_cast<size_t>(new_end - heap_base);
    } else {
        relocate(target, source, true);
    }
}

// Result of a derived value: the argument itself reused when it is a plain heap
// temporary, else a new temporary. `from` is the offset of the first kept byte.
bool reusable(const rt_string* s) { return s->temporary && !s->fixed_length && !s->read_only && !s->in_segment; }

rt_string* derive_part(rt_string* s, int32_t from, int32_t count) {
    if (reusable(s)) {
        s->data += from;
        s->length = count;
        return s;
    }
    rt_string* result = string_new(static_cast<uint32_t>(count), true);
    // string_new may have moved s's bytes: read them afterwards.
    copy_bytes(result->data, s->data + from, count);
    if (s->temporary) string_release(s);
    return result;
}

rt_string* derive_case(rt_string* s, uint8_t first, uint8_t last, bool set_bit) {
    if (s->length == 0) return s;
    rt_string* result = s;
    if (!reusable(s)) {
        result = string_new(static_cast<uint32_t>(s->length), true);
        copy_bytes(result->data, s->data, s->length);
        if (s->temporary) string_release(s);
    }
    for (int32_t i = 0; i < result->length; ++i) {
        uint8_t c = result->data[i];
        if (c >= first && c <= last) result->data[i] = set_bit ? (c | 0x20) : (c & ~0x20);
    }
    return result;
}
}  // namespace

rt_string* string_assign(rt_string* target, rt_string* source) {
    // A string given to itself keeps its value (and must not be taken over by itself).
    if (target == source) return target;
    bool taken_over = false;
    if (target->fixed_length) {
        int32_t n = source->length < target->length ? source->length : target->length;
        copy_bytes(target->data, source->data, n);
        if (n < target->length) memset(target->data + n, ' ', static_cast<size_t>(target->length - n));
    } else if (source->temporary && !source->fixed_length && !source->read_only &&
               source->in_segment == target->in_segment) {
        // Take-over: the target adopts the temporary's bytes and list place; nothing moves.
        string_list& list = source->in_segment ? segment_list : heap_list;
        if (!target->read_only) list.entries[target->list_index] = dead_entry;
        list.entries[source->list_index] = target;
        target->list_index = source->list_index;
        target->data = source->data;
        target->length = source->length;
        target->read_only = 0;
        temp_list_forget(source);
        give_back_descriptor(source);
        taken_over = true;
    } else if (target->read_only) {
        // Constant text is never written: the target gets storage of its own.
        target->read_only = 0;
        target->in_segment = 0;
        relocate(target, source, false);
    } else if (source->length <= target->length) {
        copy_bytes(target->data, source->data, source->length);
        target->length = source->length;
    } else {
        grow(target, source);
    }
    if (!taken_over && source->temporary) string_release(source);
    write_segment_pair(target);
    return target;
}

rt_string* string_concat(rt_string* left, rt_string* right) {
    if (right->length == 0) {
        if (right != left && right->temporary) string_release(right);
        return left;
    }
    if (left->length == 0) {
        if (left->temporary) string_release(left);
        return right;
    }
    int32_t left_length = left->length;
    rt_string* result = string_new(static_cast<uint32_t>(left_length) + static_cast<uint32_t>(right->length), true);
    copy_bytes(result->data, left->data, left_length);
    copy_bytes(result->data + left_length, right->data, right->length);
    if (left->temporary) string_release(left);
    if (right != left && right->temporary) string_release(right);
    return result;
}

int32_t string_equal(rt_string* a, rt_string* b) {
    if (a->length != b->length) return 0;
    if (a->length == 0) return -1;
    return memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0 ? -1 : 0;
}

int32_t string_not_equal(rt_string* a, rt_string* b) { return string_equal(a, b) == 0 ? -1 : 0; }

rt_string* string_upper(rt_string* s) { return derive_case(s, 'a', 'z', false); }

rt_string* string_lower(rt_string* s) { return derive_case(s, 'A', 'Z', true); }

rt_string* string_left(rt_string* s, int32_t count) {
    int32_t n = count < 0 ? 0 : (count > s->length ? s->length : count);
    if (n == s->length) return s;
    return derive_part(s, 0, n);
}

rt_string* string_right(rt_string* s, int32_t count) {
    int32_t n = count < 0 ? 0 : (count > s->length ? s->length : count);
    if (n == s->length) return s;
    return derive_part(s, s->length - n, n);
}

rt_string* string_mid(rt_string* s, int32_t start, int32_t count, bool count_given) {
    int64_t first = start;
    int64_t n;
    int64_t length = s->length;
    if (count_given) {
        n = count;
        if (first <= 0) {
            n += first - 1;
            first = 1;
        }
        if (n <= 0 || first > length) {
            first = 1;
            n = 0;
        } else if (first + n > length) {
            n = length - first + 1;
        }
    } else {
        if (first <= 0) first = 1;
        n = length - first + 1;
        if (n <= 0) {
            first = 1;
            n = 0;
        }
    }
    if (first == 1 && n == length) return s;
    return derive_part(s, static_cast<int32_t>(first - 1), static_cast<int32_t>(n));
}

rt_string* string_ltrim(rt_string* s) {
    if (s->length == 0 || s->data[0] != ' ') return s;
    int32_t skip = 0;
    while (skip < s->length && s->data[skip] == ' ') ++skip;
    return derive_part(s, skip, s->length - skip);
}

rt_string* string_rtrim(rt_string* s) {
    if (s->length == 0 || s->data[s->length - 1] != ' ') return s;
    int32_t keep = s->length;
    while (keep > 0 && s->data[keep - 1] == ' ') --keep;
    return derive_part(s, 0, keep);
}
