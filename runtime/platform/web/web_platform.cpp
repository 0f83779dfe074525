// The system services in the browser (Emscripten, one thread): clocks from the page,
// sleeps that give control back to the browser (Asyncify), a lock that is never
// contended, the program in the root of its in-memory folders (web_files.cpp), and no
// display, threads or dialog children (the page front end's web_page.cpp draws and asks).
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/platform/web/platform_web.h"

void (*platform_web_idle_hook)() = nullptr;

namespace {
// Local time of day from the page's Date.
EM_JS(double, page_ms_of_day, (), {
    var d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});
// Lock states as the page saw them at its last key event (bit 0 Caps, 1 Num, 2 Scroll).
// The end line on the page; the one thread then stays suspended for good (an exit through
// emscripten would throw out of the browser's callback, which the console logs as an error).
EM_ASYNC_JS(void, page_end, (int code), {
    if (Module.sbEnd) Module.sbEnd(code);
    await new Promise(function(){});
});
const double started_at = emscripten_get_now();
const char* display_name = nullptr;
}  // namespace

uint64_t platform_default_clock_ms() {
    return static_cast<uint64_t>(emscripten_get_now() - started_at);
}

int64_t platform_default_ms_of_day() {
    return static_cast<int64_t>(page_ms_of_day());
}

[[noreturn]] void platform_default_process_exit(int code) {
    platform_web_keep_files();
    page_end(code);
    abort();  // never reached: page_end does not come back
}

bool platform_default_start_thread(platform_thread_entry) {
    return false;  // one thread: the web start-up runs the game routine itself
}

namespace {
void* allocate_zeroed(size_t count, size_t size) {
    return calloc(count, size);
}
void* reallocate(void* block, size_t size) {
    return realloc(block, size);
}
}  // namespace

int platform_web_message_box(const char* text, const char* caption, unsigned style);

platform_table platform = {platform_default_clock_ms,
                           platform_default_ms_of_day,
                           platform_web_message_box,
                           platform_default_process_exit,
                           platform_default_start_thread,
                           allocate_zeroed,
                           reallocate};

int platform_default_message_box(const char* text, const char* caption, unsigned style) {
    return platform_web_message_box(text, caption, style);
}

void platform_process_startup() {}
void platform_utf8_arguments(int*, char***) {}

void platform_fine_waits() {}
void platform_set_display_name(const char* name) {
    display_name = name;
}
const char* platform_display_name() {
    return display_name;
}

void platform_sleep_ms(uint32_t ms) {
    if (platform_web_idle_hook != nullptr) platform_web_idle_hook();
    // 0 only looks at the page's work: there is no other thread to give time to.
    if (ms > 0) emscripten_sleep(ms);
}
namespace {
// The game's busy loops yield on each pass (a replay's recorded run of empty looks at the key
// queue can be billions long): every 20 ms of them the browser has a turn, so the page is
// drawn and takes keys (Esc ends a replay). The clock is read only every 1024th call.
constexpr uint64_t busy_turn_ms = 20;
uint64_t busy_since = 0;
uint64_t last_look = 0;
uint32_t yields = 0;
}  // namespace

void platform_yield() {
    if ((++yields & 1023u) != 0) return;
    const uint64_t now = platform_default_clock_ms();
    // Calls long apart are no busy run: the game waited (and the browser had its turns) between.
    if (now - last_look > busy_turn_ms) busy_since = now;
    last_look = now;
    if (now - busy_since < busy_turn_ms) return;
    if (platform_web_idle_hook != nullptr) platform_web_idle_hook();
    emscripten_sleep(0);
    busy_since = last_look = platform_default_clock_ms();
}

// The wake-ups have no other thread to wake; a wait is a sleep.
struct platform_wake {
    int unused;
};
platform_wake* platform_wake_create() {
    static platform_wake one;
    return &one;
}
void platform_wake_signal(platform_wake*) {}
void platform_wake_wait(platform_wake*, int, int timeout_ms) {
    platform_sleep_ms(timeout_ms < 0 ? 16 : static_cast<uint32_t>(timeout_ms));
}

void platform_wake_destroy(platform_wake*) {}

// The page's one thread: the game's waits go through the page loop's hook instead, so a
// gate only has to look again after each sleep.
struct platform_gate {
    int unused;
};
platform_gate* gate_create() {
    static platform_gate one;
    return &one;
}
void gate_open(platform_gate*) {}
bool gate_wait(platform_gate*, bool (*ready)(), int64_t timeout_ms) {
    const uint64_t end = platform_default_clock_ms() + static_cast<uint64_t>(timeout_ms < 0 ? 0 : timeout_ms);
    while (!ready()) {
        if (timeout_ms >= 0 && platform_default_clock_ms() >= end) return false;
        platform_sleep_ms(16);
    }
    return true;
}

void gate_destroy(platform_gate*) {}

struct platform_mutex {
    int unused;
};
platform_mutex* mutex_create() {
    static platform_mutex one;
    return &one;
}
void mutex_lock(platform_mutex*) {}
void mutex_unlock(platform_mutex*) {}

bool platform_program_path(char* buffer, size_t size) {
    const char path[] = "/spellbattle";
    if (size < sizeof path) return false;
    memcpy(buffer, path, sizeof path);
    return true;
}

void platform_set_owner_window(unsigned long) {}
void platform_end_dialogs(bool) {}
// The page shows the end line itself.
bool platform_start_up_lines_unseen() {
    return false;
}
