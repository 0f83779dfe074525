// Emscripten 3.1.6's libc++ (14) has no std::atomic_ref. The browser build has one
// thread; this stand-in keeps the same calls (load and store with an order) over the
// compiler's atomic built-ins. Put in front of every source of the web build by
// cmake/web.cmake (-include), so no runtime source changes for it.
#pragma once

#include <atomic>

#if defined(__EMSCRIPTEN__) && !defined(__cpp_lib_atomic_ref)
namespace std {
template <class T>
struct atomic_ref {
    T* object;
    explicit atomic_ref(T& target) : object(&target) {}
    T load(memory_order = memory_order_seq_cst) const { return __atomic_load_n(object, __ATOMIC_SEQ_CST); }
    void store(T value, memory_order = memory_order_seq_cst) const {
        __atomic_store_n(object, value, __ATOMIC_SEQ_CST);
    }
};
}  // namespace std
#endif
