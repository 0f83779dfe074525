// The page lock (page_lock.h).
#include "runtime/screen/page_lock.h"

#include <mutex>

namespace {
std::mutex page_mutex;
}  // namespace

void page_lock() {
    page_mutex.lock();
}
void page_unlock() {
    page_mutex.unlock();
}
