// The terminal front end's system side over terminfo (ncurses' low-level library, libtinfo):
// only the capability strings are taken from it; the screen is drawn by the display side.
// Platform: POSIX terminals (termios raw mode, SIGWINCH, SIGTSTP/SIGCONT, poll). Limits:
// needs a terminfo entry for $TERM and at least 80x25 cells.
#include <curses.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/frontends/terminal/platform_terminal.h"

namespace {
bool loaded = false;
termios saved_modes;
termios raw_modes;
// Whose the terminal is: not ours (before the start, and for good after the restore),
// ours, or given back while the process is stopped (Ctrl+Z, SIGTSTP).
enum : int { terminal_not_ours, terminal_ours, terminal_suspended };
std::atomic<int> state{terminal_not_ours};
volatile sig_atomic_t resize_seen = 0;
std::atomic<int> job_signals{0};
platform_wake* loop_wake = nullptr;

// Written whole by the restore, so that a signal handler needs no formatting; the start
// strings likewise for taking the terminal again after a stop.
char restore_text[256];
size_t restore_size = 0;
char start_text[256];
size_t start_size = 0;
char again_text[64];  // keypad transmit and the hidden cursor, after a stop we did not see
size_t again_size = 0;

// SIGTERM and SIGHUP are not here: they end the program through its orderly stop
// (platform_watch_stop_signals), which gives the terminal back on its way out.
const int fatal_signals[] = {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Every burst of output and the restore hold this, so a burst is never cut by a restore
// and nothing is written after it. A spin lock holding the writer's thread id rather
// than a mutex: a crash signal restores in its handler, possibly on the thread that
// holds the lock, and must neither block for ever nor take a lock that is not
// async-signal-safe.
std::atomic<pid_t> output_owner{0};

void lock_output() {
    const pid_t self = gettid();
    pid_t none = 0;
    while (!output_owner.compare_exchange_weak(none, self)) {
        none = 0;
        const timespec pause = {0, 100000};
        nanosleep(&pause, nullptr);
    }
}

void unlock_output() {
    output_owner.store(0);
}

// For the restore: the lock, unless this thread holds it already (a signal in the middle
// of its own burst) or its holder does not let go within about two seconds (a write
// blocked on a terminal that does not read); true when taken.
bool lock_output_for_restore() {
    const pid_t self = gettid();
    for (int tries = 0; tries < 20000; ++tries) {
        pid_t none = 0;
        if (output_owner.compare_exchange_strong(none, self)) return true;
        if (none == self) return false;
        const timespec pause = {0, 100000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

void append_text(char* text, size_t capacity, size_t* size, const char* part) {
    if (part == nullptr) return;
    const size_t n = strlen(part);
    if (*size + n >= capacity) return;
    memcpy(text + *size, part, n);
    *size += n;
}

const char* capability(const char* name, const char* fallback) {
    const char* s = platform_terminal_string(name);
    return s != nullptr ? s : fallback;
}

void write_all(const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// Both only note the signal and wake the loop, which does the work on its own thread.
void on_resize(int) {
    const int saved_errno = errno;
    resize_seen = 1;
    platform_wake_signal(loop_wake);
    errno = saved_errno;
}

void on_job_signal(int number) {
    const int saved_errno = errno;
    job_signals.fetch_or(number == SIGTSTP ? terminal_stop_asked : terminal_continued);
    platform_wake_signal(loop_wake);
    errno = saved_errno;
}

// Gives the terminal back, then lets the signal do what it would have done.
void on_fatal_signal(int number) {
    platform_terminal_restore();
    signal(number, SIG_DFL);
    raise(number);
}
}  // namespace

bool platform_terminal_present() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool platform_terminal_load() {
    if (loaded) return true;
    int error = 0;
    // The modified keys (kUP5, kLFT3, ...) are user-defined capabilities, read only with
    // extended names on; ncurses builds differ in whether that is the default.
    use_extended_names(TRUE);
    loaded = setupterm(nullptr, STDOUT_FILENO, &error) == OK;
    return loaded;
}

const char* platform_terminal_string(const char* name) {
    if (!loaded) return nullptr;
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

int platform_terminal_number(const char* name) {
    return loaded ? tigetnum(name) : -1;
}

bool platform_terminal_flag(const char* name) {
    return loaded && tigetflag(name) > 0;
}

bool platform_terminal_start(platform_wake* wake) {
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return false;
    raw_modes = saved_modes;
    // Every key as it comes, Ctrl+C, Ctrl+S and Ctrl+Z included (the loop gives them
    // their meaning).
    raw_modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw_modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw_modes.c_cflag |= CS8;
    // Reads return at once with what is there: standard input stays blocking (it shares
    // its open file with standard output), yet a read never waits.
    raw_modes.c_cc[VMIN] = 0;
    raw_modes.c_cc[VTIME] = 0;

    restore_size = 0;
    append_text(restore_text, sizeof restore_text, &restore_size, capability("sgr0", "\033[m"));
    append_text(restore_text, sizeof restore_text, &restore_size, capability("cnorm", "\033[?25h"));
    append_text(restore_text, sizeof restore_text, &restore_size, platform_terminal_string("rmkx"));
    append_text(restore_text, sizeof restore_text, &restore_size, capability("rmcup", "\033[?1049l"));
    start_size = 0;
    const char* parts[] = {capability("smcup", "\033[?1049h"), platform_terminal_string("smkx"),
                           capability("civis", "\033[?25l"), capability("sgr0", "\033[m"),
                           capability("clear", "\033[H\033[2J")};
    for (const char* part : parts) append_text(start_text, sizeof start_text, &start_size, part);
    again_size = 0;
    append_text(again_text, sizeof again_text, &again_size, platform_terminal_string("smkx"));
    append_text(again_text, sizeof again_text, &again_size, capability("civis", "\033[?25l"));

    loop_wake = wake;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = on_job_signal;
    sigaction(SIGTSTP, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    for (int number : fatal_signals) sigaction(number, &action, nullptr);

    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_modes) != 0) return false;
    lock_output();
    state.store(terminal_ours);
    write_all(start_text, start_size);
    unlock_output();
    return true;
}

void platform_terminal_restore() {
    const bool locked = lock_output_for_restore();
    if (state.exchange(terminal_not_ours) == terminal_ours) {
        write_all(restore_text, restore_size);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
    }
    if (locked) unlock_output();
}

void platform_terminal_suspend() {
    lock_output();
    int was = terminal_ours;
    const bool given_back = state.compare_exchange_strong(was, terminal_suspended);
    if (given_back) {
        write_all(restore_text, restore_size);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
    }
    unlock_output();
    if (!given_back) return;
    // SIGTSTP's own stop, not SIGSTOP: in an orphaned process group (no shell to bring it
    // back) the system refuses it and the game simply goes on. raise() stops this thread
    // before it returns, so nothing runs here until SIGCONT.
    struct sigaction stop = {}, ours = {};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t only_stop, mask;
    sigemptyset(&only_stop);
    sigaddset(&only_stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &only_stop, &mask);
    raise(SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
}

bool platform_terminal_resume() {
    lock_output();
    const int now = state.load();
    if (now == terminal_suspended) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_modes);
        state.store(terminal_ours);
        write_all(start_text, start_size);
    } else if (now == terminal_ours) {
        // Stopped by a signal that could not be seen (SIGSTOP): the shell may have set its
        // own modes meanwhile.
        tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
        write_all(again_text, again_size);
    }
    unlock_output();
    return now != terminal_not_ours;
}

int platform_terminal_job_signals() {
    return job_signals.exchange(0);
}

bool platform_terminal_size(int* width, int* height) {
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *width = size.ws_col;
    *height = size.ws_row;
    return true;
}

bool platform_terminal_resized() {
    if (resize_seen == 0) return false;
    resize_seen = 0;
    return true;
}

bool platform_terminal_write(const char* bytes, size_t size) {
    lock_output();
    bool written = true;
    // Looked at before every piece: a crash signal's restore may come in between.
    while (size > 0 && written) {
        if (state.load() != terminal_ours) {
            written = false;
            break;
        }
        const ssize_t n = write(STDOUT_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    unlock_output();
    return written;
}

int platform_terminal_read(uint8_t* buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n > 0) return static_cast<int>(n);
        if (n == 0) {
            // Raw mode returns 0 for "nothing typed", and a hung-up terminal (its other
            // side closed without a SIGHUP reaching us) also reads 0, for ever; only poll
            // tells them apart, and without that the caller would spin on it.
            pollfd input = {STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return -1;
            return 0;
        }
        if (errno == EINTR) continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

int platform_terminal_input_fd() {
    return STDIN_FILENO;
}
