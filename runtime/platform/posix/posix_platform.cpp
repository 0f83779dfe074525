// POSIX services for the runtime: threads, sleeping, the clocks, the lock, the
// program's path and the process exit. Linux: the program path comes from
// /proc/self/exe. Depends on nothing but libc and libstdc++.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "runtime/platform/platform.h"

namespace {
timespec process_start_time() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}
// Taken during static initialisation, so the clock counts from (about) process start.
const timespec process_start = process_start_time();

// Written once at start-up before the other threads exist; read-only afterwards.
char* display_name = nullptr;

void end_dialogs_at_exit() {
    platform_end_dialogs(true);
}
}  // namespace

void platform_fine_waits() {}

void platform_utf8_arguments(int*, char***) {}

void platform_process_startup() {
    // The program changes to its own folder next: a relative TMPDIR (where a replay makes
    // its folder) is taken from the folder it was started in, as the caller meant it.
    const char* temporary = getenv("TMPDIR");
    char current[4096];
    if (temporary != nullptr && temporary[0] != 0 && temporary[0] != '/' &&
        getcwd(current, sizeof current) != nullptr) {
        const std::string absolute = std::string(current) + "/" + temporary;
        setenv("TMPDIR", absolute.c_str(), 1);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, nullptr);
    static bool registered = false;
    if (!registered) registered = atexit(end_dialogs_at_exit) == 0;
}

void platform_set_display_name(const char* name) {
    free(display_name);
    display_name = name != nullptr ? strdup(name) : nullptr;
}

const char* platform_display_name() {
    return display_name;
}

uint64_t platform_default_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ms = (now.tv_sec - process_start.tv_sec) * 1000 + (now.tv_nsec - process_start.tv_nsec) / 1000000;
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

int64_t platform_default_ms_of_day() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    tm local{};
    time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return -1;
    int64_t ms = (static_cast<int64_t>(local.tm_sec) + local.tm_hour * 3600 + local.tm_min * 60) * 1000;
    return ms + now.tv_nsec / 1000000;
}

[[noreturn]] void platform_default_process_exit(int code) {
    // exit() off the window thread races the window library's atexit clean-up: flush and leave.
    // A dialog child would outlive the program, re-parented and answering nobody.
    platform_end_dialogs(true);
    fflush(nullptr);
    _exit(code);
}

platform_table platform = {
    platform_default_clock_ms,
    platform_default_ms_of_day,
    platform_default_message_box,
    platform_default_process_exit,
    platform_default_start_thread,
    std::calloc,
    std::realloc,
};

bool platform_default_start_thread(platform_thread_entry entry) {
    pthread_t thread;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            reinterpret_cast<platform_thread_entry>(arg)();
            return nullptr;
        },
        reinterpret_cast<void*>(entry));
    pthread_attr_destroy(&attr);
    return rc == 0;
}

void platform_sleep_ms(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

void platform_yield() {
    sched_yield();
}

struct platform_wake {
    int fd;
};

platform_wake* platform_wake_create() {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return nullptr;
    return new (std::nothrow) platform_wake{fd};
}

void platform_wake_signal(platform_wake* wake) {
    if (wake == nullptr) return;
    const uint64_t one = 1;
    // A full counter (never reached) or EINTR still leaves the wake-up pending.
    while (write(wake->fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

namespace {
std::atomic<int> stop_signal_seen{0};
platform_wake* stop_signal_wake = nullptr;

// Only what is safe in a handler: an atomic store and the eventfd's write.
void on_stop_signal(int) {
    const int saved_errno = errno;
    stop_signal_seen.store(1);
    platform_wake_signal(stop_signal_wake);
    errno = saved_errno;
}
}  // namespace

void platform_watch_stop_signals(platform_wake* wake, bool interrupts) {
    stop_signal_wake = wake;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    if (!interrupts) return;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGQUIT, &action, nullptr);
}

// Started without a terminal, standard error is what the desktop or the service made it.
bool platform_start_up_lines_unseen() {
    return false;
}

bool platform_stop_signal_taken() {
    return stop_signal_seen.exchange(0) != 0;
}

void platform_wake_wait(platform_wake* wake, int fd, int timeout_ms) {
    if (wake == nullptr) {
        // No eventfd: poll at the old frame pace instead of hanging.
        platform_sleep_ms(timeout_ms < 0 || timeout_ms > 16 ? 16 : static_cast<uint32_t>(timeout_ms));
        return;
    }
    pollfd fds[2] = {{wake->fd, POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    while (poll(fds, count, timeout_ms) < 0 && errno == EINTR) {
    }
    uint64_t value = 0;
    while (read(wake->fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

void platform_wake_destroy(platform_wake* wake) {
    if (wake == nullptr) return;
    close(wake->fd);
    delete wake;
}

struct platform_gate {
    std::mutex lock;
    std::condition_variable opened;
};

platform_gate* gate_create() {
    return new (std::nothrow) platform_gate;
}

void gate_open(platform_gate* gate) {
    if (gate == nullptr) return;
    // Taking the lock orders the opener's change before the waiter's next look at it.
    { std::lock_guard<std::mutex> hold(gate->lock); }
    gate->opened.notify_all();
}

bool gate_wait(platform_gate* gate, bool (*ready)(), int64_t timeout_ms) {
    if (gate == nullptr) {
        // No gate: look again every 16 ms instead of hanging.
        const uint64_t end = platform_default_clock_ms() + static_cast<uint64_t>(timeout_ms);
        while (!ready()) {
            if (timeout_ms >= 0 && platform_default_clock_ms() >= end) return false;
            platform_sleep_ms(16);
        }
        return true;
    }
    std::unique_lock<std::mutex> hold(gate->lock);
    if (timeout_ms < 0) {
        gate->opened.wait(hold, ready);
        return true;
    }
    return gate->opened.wait_for(hold, std::chrono::milliseconds(timeout_ms), ready);
}

void gate_destroy(platform_gate* gate) {
    delete gate;
}

struct platform_mutex {
    std::mutex m;
};

platform_mutex* mutex_create() {
    return new platform_mutex;
}
void mutex_lock(platform_mutex* m) {
    if (m) m->m.lock();
}
void mutex_unlock(platform_mutex* m) {
    if (m) m->m.unlock();
}

bool platform_program_path(char* buffer, size_t size) {
    if (size == 0) return false;
    ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    if (n < 0) {
        buffer[0] = 0;
        return false;
    }
    buffer[n] = 0;
    return true;
}

bool platform_current_directory(char* buffer, size_t size) {
    if (getcwd(buffer, size) == nullptr) {
        if (size) buffer[0] = 0;
        return false;
    }
    return true;
}

bool platform_change_directory(const char* path) {
    return chdir(path) == 0;
}
