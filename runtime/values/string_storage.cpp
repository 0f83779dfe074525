// Runtime string storage: pooled descriptors, the bump-allocated string heap with its
// slack and compaction, the string segment in low memory, and the temporaries.
#include "runtime/values/string_storage.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "runtime/control/error_numbers.h"
#include "runtime/control/low_memory.h"
#include "runtime/control/runtime_error.h"

// Holds the memory behind runtime strings and keeps descriptors, lists and bytes in step. A new
// string takes a descriptor, gets bytes at the end of its area and is appended to that area's
// list, so list order is also address order; growth in place, compaction and the consistency check
// depend on this. A released string leaves dead_entry in its list place, and the gap is recovered
// when the top of the list is trimmed or the area is compacted. Compaction moves bytes but not
// descriptors, so a data pointer must be read again after a call that may allocate.
string_list heap_list{};
string_list segment_list{};
string_list temp_list{};

uint8_t* heap_base = nullptr;
size_t heap_size = 0;
// Offset of the next free heap byte; new strings start here.
size_t heap_used = 0;

uint8_t* segment_base = nullptr;
// Text grows upward from segment_first_offset to segment_used, while the 4-byte pairs grow
// downward from the top to segment_top. The two must not cross.
uint32_t segment_used = segment_first_offset;
uint32_t segment_top = segment_size;

// Callers go on to use the pointer they have just tested, so this must not return.
void string_storage_failure(int error_number) {
    runtime_error(error_number);
    abort();  // not reached: out-of-memory errors never return
}

namespace {
// Descriptor pool: the current chunk, handed out in order, and a stack of released ones.
rt_string* current_chunk = nullptr;
uint32_t chunk_used = 0;
rt_string** chunks = nullptr;  // every chunk, kept so that a test reset can free them
uint32_t chunk_count = 0;
uint32_t chunk_capacity = 0;

// Released descriptors are reused last in, first out, before a fresh one is cut from the chunk.
rt_string** free_stack = nullptr;
uint32_t free_count = 0;
uint32_t free_capacity = 0;

// A chunk and the lists are not cleared when made: a descriptor is cleared when it is taken
// and a list is read only below its count, so the memory is touched only as it is used
// (clearing megabytes up front is most of a start-up where fresh memory costs a fault a
// page, as in a browser).
void new_descriptor_chunk() {
    // Chunks are never resized, so a descriptor keeps its address for life; only the array of
    // chunk pointers may move.
    rt_string* chunk = static_cast<rt_string*>(malloc(descriptor_chunk_size * sizeof(rt_string)));
    if (chunk == nullptr) string_storage_failure(err_out_of_memory_descriptors);
    if (chunk_count == chunk_capacity) {
        uint32_t capacity = chunk_capacity == 0 ? 16 : chunk_capacity * 2;
        void* grown = realloc(chunks, capacity * sizeof(rt_string*));
        if (grown == nullptr) string_storage_failure(err_out_of_memory_descriptors);
        chunks = static_cast<rt_string**>(grown);
        chunk_capacity = capacity;
    }
    chunks[chunk_count++] = chunk;
    current_chunk = chunk;
    chunk_used = 0;
}

void list_create(string_list& list, uint32_t capacity) {
    list.capacity = capacity;
    list.count = 0;
    // One place more than the capacity is allocated, so indexes 0 to capacity are valid and a list
    // is full only when count exceeds capacity.
    list.entries = static_cast<rt_string**>(malloc((static_cast<size_t>(capacity) + 1) * sizeof(rt_string*)));
    if (list.entries == nullptr) string_storage_failure(err_out_of_memory);
}

void tables_create(size_t heap_bytes, uint32_t list_capacity) {
    new_descriptor_chunk();
    free_capacity = descriptor_chunk_size;
    free_count = 0;
    free_stack = static_cast<rt_string**>(malloc(free_capacity * sizeof(rt_string*)));
    if (free_stack == nullptr) string_storage_failure(err_out_of_memory);
    list_create(heap_list, list_capacity);
    list_create(segment_list, list_capacity);
    list_create(temp_list, list_capacity);
    temp_list.entries[0] = nullptr;  // entry 0 is never used: temp_index 0 means "not registered"
    temp_list.count = 1;
    heap_size = heap_bytes;
    heap_used = 0;
    // heap_base is set last and is the mark by which ensure_tables knows that the tables exist.
    heap_base = static_cast<uint8_t*>(malloc(heap_size));
    if (heap_base == nullptr) string_storage_failure(err_out_of_memory);
}

// The chunk and free-stack counters not cleared here are set again by tables_create, so the two
// are used as a pair.
void tables_destroy() {
    for (uint32_t i = 0; i < chunk_count; ++i) free(chunks[i]);
    free(chunks);
    chunks = nullptr;
    chunk_count = chunk_capacity = 0;
    current_chunk = nullptr;
    free(free_stack);
    free_stack = nullptr;
    free(heap_list.entries);
    free(segment_list.entries);
    free(temp_list.entries);
    heap_list = segment_list = temp_list = string_list{};
    free(heap_base);
    heap_base = nullptr;
}

// The tables exist before main runs, so start-up code can make strings at once. A
// static initialiser elsewhere that makes a string first creates them on the spot
// (the globals above are zero before any initialiser runs).
void ensure_tables() {
    if (heap_base == nullptr) tables_create(string_heap_start_size, string_list_start_capacity);
}
struct tables_at_load {
    tables_at_load() { ensure_tables(); }
};
tables_at_load tables_at_load_instance;

// Before an append to the heap or segment list: when the array is full, squeeze out
// the dead entries, and double only if at least half of it is still live.
void make_room(string_list& list, int error_number) {
    // With capacity 4 the array has 5 places, so work starts at count 5. If 3 entries are live
    // they move to indexes 0 to 2, and as 3 is at least 4 / 2 the capacity becomes 8; with 1 live
    // entry, squeezing alone is enough.
    if (list.count <= list.capacity) return;
    uint32_t live = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        rt_string* s = list.entries[i];
        if (s == dead_entry) continue;
        // Live entries keep their relative order, and each descriptor is told its new place, since
        // release and assignment find the entry through list_index.
        s->list_index = live;
        list.entries[live++] = s;
    }
    list.count = live;
    if (live >= list.capacity / 2) {
        uint32_t capacity = list.capacity * 2;
        void* grown = realloc(list.entries, (static_cast<size_t>(capacity) + 1) * sizeof(rt_string*));
        if (grown == nullptr) string_storage_failure(error_number);
        list.entries = static_cast<rt_string**>(grown);
        list.capacity = capacity;
    }
}

void drop_dead_top(string_list& list) {
    while (list.count > 0 && list.entries[list.count - 1] == dead_entry) --list.count;
}

// Returns the top entry as it is, so drop_dead_top must have run first.
rt_string* last_live(const string_list& list) {
    return list.count == 0 ? nullptr : list.entries[list.count - 1];
}

size_t heap_offset(const uint8_t* p) {
    return static_cast<size_t>(p - heap_base);
}

// Stores the low byte first and drops everything above 16 bits: 0x1234 becomes 0x34, 0x12.
void write_u16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

void ensure_string_tables() {
    ensure_tables();
}

// Gives the string a lasting 4-byte pair in low memory holding its length and its offset in the
// segment. The pair stays in place when the text moves; only its contents are rewritten.
void reserve_segment_pair(rt_string* s, int collision_error) {
    segment_top -= 4;
    // No compaction is tried here: if the text already reaches into these four bytes, the call
    // fails.
    if (segment_top < segment_used) string_storage_failure(collision_error);
    s->segment_descriptor = segment_base + segment_top;
    s->segment_descriptor_offset = segment_top;
    write_segment_pair(s);
}

void register_temporary(rt_string* s) {
    temp_list_append(s);
    s->temporary = 1;
}

// Pulls heap_used back to just after the last live string. With 32 bytes of slack, a string of
// length 10 at offset 0 followed by one at 42, releasing the second sets heap_used to 42 again.
void heap_used_after_release() {
    drop_dead_top(heap_list);
    rt_string* last = last_live(heap_list);
    if (last == nullptr) {
        heap_used = 0;
    } else {
        size_t end = heap_offset(last->data) + static_cast<size_t>(last->length) + heap_slack;
        // A string relocated without slack may end close to the heap's end, where adding slack
        // would overshoot.
        heap_used = end < heap_size ? end : heap_size;
    }
}

// The descriptor comes back zeroed, so callers set only the flags that differ from a plain string
// that is not temporary. It belongs to no list yet.
rt_string* take_descriptor() {
    ensure_tables();
    rt_string* s;
    if (free_count > 0) {
        s = free_stack[--free_count];
        *s = rt_string{};
    } else {
        if (chunk_used == descriptor_chunk_size) new_descriptor_chunk();
        s = &current_chunk[chunk_used++];
        *s = rt_string{};
    }
    return s;
}

void give_back_descriptor(rt_string* s) {
    if (free_count == free_capacity) {
        uint32_t capacity = free_capacity * 2;
        void* grown = realloc(free_stack, static_cast<size_t>(capacity) * sizeof(rt_string*));
        if (grown == nullptr) string_storage_failure(err_out_of_memory_descriptors);
        free_stack = static_cast<rt_string**>(grown);
        free_capacity = capacity;
    }
    free_stack[free_count++] = s;
}

void heap_list_append(rt_string* s) {
    // Room is made before count is read, because squeezing out dead entries changes it. The string
    // must not be on the list already, and its bytes must lie after those of all live entries.
    make_room(heap_list, err_out_of_memory_heap_list);
    s->list_index = heap_list.count;
    heap_list.entries[heap_list.count++] = s;
}

void segment_list_append(rt_string* s) {
    make_room(segment_list, err_out_of_memory_segment_list);
    s->list_index = segment_list.count;
    segment_list.entries[segment_list.count++] = s;
}

// Unlike the area lists, this one only doubles and is never squeezed: marks from temp_mark are
// positions in it and would go wrong if entries moved.
void temp_list_append(rt_string* s) {
    if (temp_list.count > temp_list.capacity) {
        uint32_t capacity = temp_list.capacity * 2;
        void* grown = realloc(temp_list.entries, (static_cast<size_t>(capacity) + 1) * sizeof(rt_string*));
        if (grown == nullptr) string_storage_failure(err_out_of_memory_temp_list);
        temp_list.entries = static_cast<rt_string**>(grown);
        temp_list.capacity = capacity;
    }
    s->temp_index = temp_list.count;
    temp_list.entries[temp_list.count++] = s;
}

// Forgetting a temporary in the middle leaves a dead entry, and the count falls once the top is
// dead. With A, B and C at 1 to 3, forgetting B keeps count at 4, and forgetting C then drops it
// to 2.
void temp_list_forget(rt_string* s) {
    temp_list.entries[s->temp_index] = dead_entry;
    // Entry 0 is never dead, so it stops the loop.
    while (temp_list.entries[temp_list.count - 1] == dead_entry) --temp_list.count;
    s->temp_index = 0;
    s->temporary = 0;
}

// Has to be called whenever the length or data of a string with a pair changes. Strings without a
// pair are passed over.
void write_segment_pair(rt_string* s) {
    if (s->segment_descriptor == nullptr) return;
    write_u16(s->segment_descriptor, static_cast<uint32_t>(s->length));
    write_u16(s->segment_descriptor + 2, static_cast<uint32_t>(s->data - segment_base));
}

// Slides live strings down over dead gaps, then enlarges the heap if it is still too full. On
// return, need bytes fit after heap_used.
void compact_string_heap(size_t need) {
    if (heap_list.count > 0) {
        uint8_t* cursor = heap_base;
        heap_used = 0;
        for (uint32_t i = 0; i < heap_list.count; ++i) {
            rt_string* s = heap_list.entries[i];
            if (s == dead_entry) continue;
            // A gap of up to 32 bytes is left alone: it is the slack the string before may grow into.
            if (s->data > cursor + heap_slack) {
                // Old and new places may overlap, hence memmove. Going in address order, a move
                // never overwrites a string not yet handled.
                memmove(cursor, s->data, static_cast<size_t>(s->length));
                s->data = cursor;
            }
            cursor = s->data + s->length;
            heap_used = heap_offset(cursor);
        }
    }
    // Stays with the current heap only if twice the live extent also fits, so that compaction does
    // not recur at almost every allocation. For a heap of 1048576 with need 132 and slack 32,
    // heap_used of 500000 gives 1000164 and returns, while 600000 gives 1200164 and grows the heap
    // to 2097284.
    if (need + 2 * heap_used + heap_slack < heap_size) return;
    size_t new_size = need + 2 * heap_size;
    // Kept as a number because the old pointer may no longer be used once realloc has moved the
    // block.
    uintptr_t old_base = reinterpret_cast<uintptr_t>(heap_base);
    void* grown = realloc(heap_base, new_size);
    if (grown == nullptr) string_storage_failure(err_out_of_memory_string_heap);
    heap_base = static_cast<uint8_t*>(grown);
    heap_size = new_size;
    for (uint32_t i = 0; i < heap_list.count; ++i) {
        rt_string* s = heap_list.entries[i];
        if (s == dead_entry) continue;
        s->data = heap_base + (reinterpret_cast<uintptr_t>(s->data) - old_base);
    }
}

// Packs the segment with no gaps at all, in list order. Its size is fixed, so if need still does
// not fit below the pairs, the call fails instead of growing.
void compact_string_segment(uint32_t need) {
    segment_used = segment_first_offset;
    for (uint32_t i = 0; i < segment_list.count; ++i) {
        rt_string* s = segment_list.entries[i];
        if (s == dead_entry) continue;
        uint8_t* cursor = segment_base + segment_used;
        if (s->data != cursor) {
            memmove(cursor, s->data, static_cast<size_t>(s->length));
            s->data = cursor;
            // The pair holds the offset of the text, which has just changed.
            write_segment_pair(s);
        }
        segment_used += static_cast<uint32_t>(s->length);
    }
    if (static_cast<uint64_t>(segment_used) + need > segment_top)
        string_storage_failure(err_out_of_memory_string_segment);
}

// Every descriptor, list entry and heap byte from before is freed, so no earlier string pointer
// may be used afterwards.
void string_tables_remake(size_t heap_bytes, uint32_t list_capacity) {
    tables_destroy();
    tables_create(heap_bytes, list_capacity);
}

// ---- for tests ----------------------------------------------------------------

uint32_t descriptor_chunk_used() {
    // Counts places cut from the current chunk only; giving a descriptor back does not lower it.
    return chunk_used;
}
uint32_t descriptor_chunk_count() {
    return chunk_count;
}
uint32_t descriptor_free_count() {
    return free_count;
}
uint32_t descriptor_free_capacity() {
    return free_capacity;
}

namespace {
// Returns false so that a check can report and leave in one statement; problem may be null when
// the text is not wanted.
bool fail(std::string* problem, const std::string& what) {
    if (problem) *problem = what;
    return false;
}

// Walks one area's list and stops at the first broken rule. The seen set is shared by both calls,
// so a string listed in both areas is caught as well.
bool check_area_list(const string_list& list, bool segment, std::set<const rt_string*>& seen,
                     std::string* problem) {
    const char* name = segment ? "segment_list" : "heap_list";
    const uint8_t* low = segment ? segment_base + segment_first_offset : heap_base;
    const uint8_t* high = segment ? segment_base + segment_used : heap_base + heap_size;
    const uint8_t* previous_end = low;
    for (uint32_t i = 0; i < list.count; ++i) {
        const rt_string* s = list.entries[i];
        std::string where = std::string(name) + " entry " + std::to_string(i);
        if (s == dead_entry) continue;
        if (s == nullptr) return fail(problem, where + " is null");
        if (!seen.insert(s).second) return fail(problem, where + " lists a string twice");
        if (s->list_index != i)
            return fail(problem, where + " has list_index " + std::to_string(s->list_index));
        if (s->in_segment != (segment ? 1 : 0))
            return fail(problem, where + " has the wrong in_segment flag");
        if (s->fixed_length || s->read_only) return fail(problem, where + " is fixed-length or read-only");
        if (s->length < 0) return fail(problem, where + " has a negative length");
        if (s->data < low || s->data + s->length > high)
            return fail(problem, where + " lies outside its area");
        // Enforces address order without overlap; touching strings are allowed, as compaction can
        // leave no gap.
        if (s->data < previous_end)
            return fail(problem, where + " starts before the end of the string before it");
        previous_end = s->data + s->length;
        if (segment && s->segment_descriptor != nullptr) {
            const uint8_t* pair = s->segment_descriptor;
            uint32_t length = pair[0] | (pair[1] << 8);
            uint32_t offset = pair[2] | (pair[3] << 8);
            if (s->segment_descriptor_offset < segment_top ||
                s->segment_descriptor != segment_base + s->segment_descriptor_offset)
                return fail(problem, where + " has a pair outside the pair area");
            if (length != (static_cast<uint32_t>(s->length) & 0xFFFF) ||
                offset != static_cast<uint32_t>(s->data - segment_base))
                return fail(problem, where + " has a stale 4-byte pair");
        }
    }
    if (!segment) {
        const rt_string* last = nullptr;
        for (uint32_t i = list.count; i > 0 && last == nullptr; --i)
            if (list.entries[i - 1] != dead_entry) last = list.entries[i - 1];
        // Slack is not counted, because after compaction heap_used may equal the exact end of the
        // last string.
        size_t last_end = last ? heap_offset(last->data) + static_cast<size_t>(last->length) : 0;
        if (heap_used < last_end) return fail(problem, "heap_used is below the end of the last string");
        if (heap_used > heap_size) return fail(problem, "heap_used is beyond heap_size");
    } else if (segment_used > segment_top) {
        return fail(problem, "segment strings reach into the pair area");
    }
    if (list.count > list.capacity + 1) return fail(problem, std::string(name) + " count beyond its array");
    return true;
}
}  // namespace

bool string_storage_check(std::string* problem) {
    std::set<const rt_string*> seen;
    if (!check_area_list(heap_list, false, seen, problem)) return false;
    if (!check_area_list(segment_list, true, seen, problem)) return false;
    if (temp_list.count < 1 || temp_list.entries[0] != nullptr)
        return fail(problem, "temp_list entry 0 is in use");
    if (temp_list.count > temp_list.capacity + 1) return fail(problem, "temp_list count beyond its array");
    // A separate set is needed here, since a heap or segment temporary is rightly on both its area
    // list and the temp list.
    std::set<const rt_string*> temps;
    for (uint32_t i = 1; i < temp_list.count; ++i) {
        const rt_string* s = temp_list.entries[i];
        std::string where = "temp_list entry " + std::to_string(i);
        if (s == dead_entry) continue;
        if (s == nullptr) return fail(problem, where + " is null");
        if (!temps.insert(s).second) return fail(problem, where + " lists a temporary twice");
        if (!s->temporary || s->temp_index != i) return fail(problem, where + " does not point back");
    }
    return true;
}
