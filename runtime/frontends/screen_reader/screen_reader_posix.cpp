// The screen reader's standard input and output on POSIX (platform_screen_reader.h):
// termios raw mode when the input is a terminal, SIGTSTP/SIGCONT, poll. No terminal
// description is needed: nothing but text is written.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "runtime/frontends/screen_reader/platform_screen_reader.h"
#include "runtime/platform/platform.h"

namespace {
bool input_is_terminal = false;
termios saved_modes;
termios raw_modes;
// Whose the terminal's modes are: not ours (before the start, for good after the
// restore, and always without a terminal), ours, or given back while stopped.
enum : int { modes_not_ours, modes_ours, modes_suspended };
std::atomic<int> state{modes_not_ours};
std::atomic<int> job_signals{0};
platform_wake* loop_wake = nullptr;

// SIGTERM and SIGHUP are not here: they end the program through its orderly stop
// (platform_watch_stop_signals), which gives the modes back on its way out.
const int fatal_signals[] = {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Only notes the signal and wakes the loop, which does the work on its own thread.
void on_job_signal(int number) {
    const int saved_errno = errno;
    job_signals.fetch_or(number == SIGTSTP ? reader_stop_asked : reader_continued);
    platform_wake_signal(loop_wake);
    errno = saved_errno;
}

// Gives the modes back, then lets the signal do what it would have done.
void on_fatal_signal(int number) {
    platform_reader_restore();
    signal(number, SIG_DFL);
    raise(number);
}
}  // namespace

bool platform_reader_input_is_terminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool platform_reader_start(platform_wake* wake) {
    loop_wake = wake;
    // A reader of the output that goes away ends the program through its orderly stop
    // (the failed write says so), not by the signal.
    signal(SIGPIPE, SIG_IGN);
    input_is_terminal = platform_reader_input_is_terminal();
    if (!input_is_terminal) return true;
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) return false;
    raw_modes = saved_modes;
    // Every key as it comes, Ctrl+C, Ctrl+S and Ctrl+Z included (the loop gives them their
    // meaning); the output's processing stays, so a line ends where '\n' says.
    raw_modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw_modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw_modes.c_cflag |= CS8;
    raw_modes.c_cc[VMIN] = 0;
    raw_modes.c_cc[VTIME] = 0;

    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_job_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND;
    for (int number : fatal_signals) sigaction(number, &action, nullptr);

    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_modes) != 0) return false;
    state.store(modes_ours);
    return true;
}

void platform_reader_restore() {
    if (state.exchange(modes_not_ours) == modes_ours) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
}

void platform_reader_suspend() {
    int was = modes_ours;
    if (!state.compare_exchange_strong(was, modes_suspended)) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_modes);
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

bool platform_reader_resume() {
    int was = modes_suspended;
    if (state.compare_exchange_strong(was, modes_ours)) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_modes);
        return true;
    }
    // Stopped by a signal that could not be seen (SIGSTOP): the shell may have set its
    // own modes meanwhile.
    if (was == modes_ours) tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
    return was == modes_ours;
}

int platform_reader_job_signals() {
    return job_signals.exchange(0);
}

int platform_reader_read(uint8_t* buffer, size_t size) {
    for (;;) {
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (input.revents & POLLNVAL) != 0) return -1;
        if (ready == 0) return 0;
        const ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return 0;
        // Raw mode reads 0 for "nothing typed"; only a hang-up tells a terminal's end.
        if (n == 0 && input_is_terminal && (input.revents & (POLLHUP | POLLERR)) == 0) return 0;
        return -1;
    }
}

int platform_reader_input_fd() {
    return STDIN_FILENO;
}

bool platform_reader_write(const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
