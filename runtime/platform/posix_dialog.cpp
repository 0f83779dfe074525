// The modal message box as a real desktop dialog: a zenity child process.
// Why a child process: it has its own X connection and main loop, so the game thread
// can block in it while the window thread keeps running freeglut, and nothing GTK
// is linked into (or installs X error handlers in) the game's process.
// Limits: needs zenity (Debian package zenity) and a reachable X display; without
// either the box is "not shown" and the answer is 0, which callers take as Yes.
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

#include "runtime/platform/platform.h"

extern char** environ;

namespace {
std::atomic<unsigned long> owner_window{0};

// zenity exits 1 both for "No" and for "cannot open display", so make sure a local
// display answers before asking it. Remote displays (host:N) are assumed reachable.
bool display_reachable() {
    const char* name = getenv("DISPLAY");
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
}  // namespace

void platform_set_owner_window(unsigned long window_id) { owner_window.store(window_id); }

int platform_default_message_box(const char* text, const char* caption, unsigned style) {
    if (!display_reachable()) return 0;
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
    pid_t pid;
    if (posix_spawnp(&pid, "zenity", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return 0;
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
