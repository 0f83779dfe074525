// The statement pattern of the game routine: a number as text, joined with " ",
// assigned to a variable, temporaries released. Counts the system allocations made
// after warm-up (there should be none: descriptors are pooled and heap bytes bumped).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "runtime/values/number_text.h"
#include "runtime/values/rt_string.h"
#include "runtime/values/string_ops.h"

// ---- allocation counting -------------------------------------------------------------
// glibc's own entry points, so that the replacements below can forward to them.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void note_allocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    note_allocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    note_allocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    note_allocation();
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t size) {
    note_allocation();
    void* p = __libc_malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

// ---- the benchmark -------------------------------------------------------------------
namespace {
void one_statement(rt_string* variable, uint32_t mark, float value) {
    string_assign(variable, string_concat(number_to_text(value), string_from_c_string(" ")));
    release_temporaries(mark);
}

void statement_cycles(benchmark::State& state) {
    uint32_t mark = temp_mark();
    rt_string* variable = string_new(0, false);
    rt_string* other = string_new(0, false);  // a second variable, as the game has several
    string_assign(other, string_from_c_string("HIGHEST WIN SCORE:"));
    float value = 0.0f;
    for (int i = 0; i < 1000; ++i) one_statement(variable, mark, static_cast<float>(i) * 1.25f);  // warm-up
    // Make sure the counting hooks are the ones in use before trusting a zero.
    allocations.store(0);
    counting.store(true);
    void* probe = malloc(16);
    benchmark::DoNotOptimize(probe);
    free(probe);
    counting.store(false);
    state.counters["allocation_hook_active"] = static_cast<double>(allocations.load());
    allocations.store(0);
    counting.store(true);
    for (auto _ : state) {
        value += 0.75f;
        one_statement(variable, mark, value);
        benchmark::DoNotOptimize(variable->data);
    }
    counting.store(false);
    state.counters["allocations_after_warm_up"] = static_cast<double>(allocations.load());
    state.counters["cycles"] = static_cast<double>(state.iterations());
    string_release(variable);
    string_release(other);
    release_temporaries(mark);
}
BENCHMARK(statement_cycles)->Iterations(1000000)->Unit(benchmark::kNanosecond);
}  // namespace
