// The modal message box as a real desktop dialog: a zenity child process.
// Why a child process: it has its own X connection and main loop, so the game thread
// can block in it while the window thread keeps running its window, and nothing GTK
// is linked into (or installs X error handlers in) the game's process.
// Limits: needs zenity (Debian package zenity) and a reachable X display; without
// either the box is "not shown" and the answer is 0, which callers take as Yes.
// Open dialogs are remembered so that the program's end can end them too: a child left
// behind would stay on screen, and answering it would do nothing.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

extern char** environ;

namespace {
std::atomic<unsigned long> owner_window{0};

// More than one box can be open (an error dialog on the game thread, an alert on
// another thread); four threads, so eight places are plenty.
constexpr int open_dialog_places = 8;
std::atomic<pid_t> open_dialogs[open_dialog_places];
std::atomic<bool> dialogs_refused{false};

int remember_dialog(pid_t pid) {
    for (int i = 0; i < open_dialog_places; ++i) {
        pid_t none = 0;
        if (open_dialogs[i].compare_exchange_strong(none, pid)) return i;
    }
    return -1;
}

// True when the caller still owns the child (and must reap it); false when the
// program's end has taken it (killed and reaped it) meanwhile.
bool forget_dialog(int place, pid_t pid) {
    if (place < 0) return true;
    pid_t expected = pid;
    return open_dialogs[place].compare_exchange_strong(expected, 0);
}

void kill_and_reap(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

const char* display_to_use() {
    const char* name = platform_display_name();
    return name != nullptr ? name : getenv("DISPLAY");
}

// zenity exits 1 both for "No" and for "cannot open display", so make sure a local
// display answers before asking it. Remote displays (host:N) are assumed reachable.
bool display_reachable(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    const char* colon = strrchr(name, ':');
    if (colon == nullptr) return false;
    bool local = colon == name || strncmp(name, "unix:", 5) == 0;
    if (!local) return true;
    int number = atoi(colon + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The child's environment: ours, with DISPLAY naming the program's display.
std::vector<std::string> child_environment(const char* display) {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0) entries.emplace_back(*e);
    entries.push_back(std::string("DISPLAY=") + display);
    return entries;
}
}  // namespace

void platform_set_owner_window(unsigned long window_id) {
    owner_window.store(window_id);
}

void (*platform_end_own_dialogs)() = nullptr;

void platform_end_dialogs(bool for_good) {
    if (platform_end_own_dialogs != nullptr) platform_end_own_dialogs();
    if (for_good) dialogs_refused.store(true);
    for (std::atomic<pid_t>& place : open_dialogs) {
        pid_t pid = place.exchange(0);
        if (pid > 0) kill_and_reap(pid);
    }
}

int platform_default_message_box(const char* text, const char* caption, unsigned style) {
    if (dialogs_refused.load()) return 0;
    const char* display = display_to_use();
    if (!display_reachable(display)) return 0;
    bool yes_no = (style & 0xF) == 4;
    std::string title = std::string("--title=") + (caption ? caption : "");
    std::string body = std::string("--text=") + (text ? text : "");
    std::string attach;
    const char* argv[12];
    int n = 0;
    argv[n++] = "zenity";
    argv[n++] = yes_no ? "--question" : "--error";
    argv[n++] = title.c_str();
    argv[n++] = body.c_str();
    argv[n++] = "--no-markup";
    argv[n++] = "--no-wrap";
    argv[n++] = "--modal";
    if (yes_no) {
        argv[n++] = "--ok-label=Yes";
        argv[n++] = "--cancel-label=No";
    }
    if (unsigned long w = owner_window.load()) {
        attach = "--attach=" + std::to_string(w);
        argv[n++] = attach.c_str();
    }
    argv[n] = nullptr;
    std::vector<std::string> environment = child_environment(display);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "zenity", nullptr, nullptr, const_cast<char* const*>(argv), envp.data()) != 0)
        return 0;
    int place = remember_dialog(pid);
    // The program's end may have come between the check above and the spawn.
    if (dialogs_refused.load()) {
        if (forget_dialog(place, pid)) kill_and_reap(pid);
        return 0;
    }
    // Wait without reaping, so the child's pid cannot be reused while it is remembered.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    if (!forget_dialog(place, pid)) return 0;  // ended by the program's end
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 0;
    }
    if (!WIFEXITED(status)) return 0;
    int code = WEXITSTATUS(status);
    if (yes_no) return code == 0 ? mb_yes_result : code == 1 ? mb_no_result : 0;
    // An OK box closed with Escape or the close box still counts as acknowledged.
    return code == 0 || code == 1 ? mb_ok_result : 0;
}
