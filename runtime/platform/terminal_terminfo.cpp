// The terminal backend over terminfo (ncurses' low-level library): only the capability
// strings are taken from it; the screen is drawn by the display side.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/platform/platform_terminal.h"

namespace {
bool loaded = false;
termios saved_modes;
std::atomic<int> taken{0};  // 1 while the terminal is ours; the restore sets it back to 0
volatile sig_atomic_t resize_seen = 0;
platform_wake* resize_wake = nullptr;

// Written whole by the restore, so that a signal handler needs no formatting.
char restore_text[256];
size_t restore_size = 0;

const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void append_restore(const char* text) {
    if (text == nullptr) return;
    const size_t n = strlen(text);
    if (restore_size + n >= sizeof restore_text) return;
    memcpy(restore_text + restore_size, text, n);
    restore_size += n;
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

void on_resize(int) {
    const int saved_errno = errno;
    resize_seen = 1;
    platform_wake_signal(resize_wake);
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
    termios raw = saved_modes;
    // Every key as it comes, Ctrl+C and Ctrl+S included (they are the game's keys here).
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // Reads return at once with what is there: standard input stays blocking (it shares
    // its open file with standard output), yet a read never waits.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    restore_size = 0;
    append_restore(capability("sgr0", "\033[m"));
    append_restore(capability("cnorm", "\033[?25h"));
    append_restore(platform_terminal_string("rmkx"));
    append_restore(capability("rmcup", "\033[?1049l"));

    resize_wake = wake;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    for (int number : fatal_signals) sigaction(number, &action, nullptr);

    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
    taken.store(1);
    char start[256] = {};
    const char* parts[] = {capability("smcup", "\033[?1049h"), platform_terminal_string("smkx"),
                           capability("civis", "\033[?25l"), capability("sgr0", "\033[m"),
                           capability("clear", "\033[H\033[2J")};
    size_t used = 0;
    for (const char* part : parts) {
        if (part == nullptr) continue;
        const size_t n = strlen(part);
        if (used + n >= sizeof start) break;
        memcpy(start + used, part, n);
        used += n;
    }
    write_all(start, used);
    return true;
}

void platform_terminal_restore() {
    int was = 1;
    if (!taken.compare_exchange_strong(was, 0)) return;
    write_all(restore_text, restore_size);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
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
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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
