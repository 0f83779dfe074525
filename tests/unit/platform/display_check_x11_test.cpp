// The start-up check of an X display: usable (the test's X server), unusable (nothing
// listens there), or silent (a server that accepts the connection and never answers, as
// a dead SSH X forwarding does), which Xlib alone would wait for without end. Needs
// DISPLAY (an X server with GLX).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/frontends/x11_window/platform_x11.h"
#include "runtime/platform/platform.h"

namespace {
// A TCP socket on 127.0.0.1:6000+N for some free N (100-199); listening or only bound
// (connections refused). -1 when no port is free.
int x_port_socket(bool listening, int* number) {
    for (int n = 100; n < 200; ++n) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            (!listening || listen(fd, 8) == 0)) {
            *number = n;
            return fd;
        }
        close(fd);
    }
    return -1;
}
}  // namespace

TEST(display_check, answers) {
    const char* display = getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "needs the test X server";
    int silent_number = 0, refusing_number = 0;
    const int silent = x_port_socket(true, &silent_number);  // accepted by the kernel, never answered
    ASSERT_GE(silent, 0);
    const int refusing = x_port_socket(false, &refusing_number);
    ASSERT_GE(refusing, 0);
    const std::string silent_name = "127.0.0.1:" + std::to_string(silent_number);
    const std::string refusing_name = "127.0.0.1:" + std::to_string(refusing_number);
    const struct {
        const char* name;
        platform_display_answer answer;
    } rows[] = {
        {display, display_answer_usable},
        {nullptr, display_answer_usable},  // $DISPLAY
        {refusing_name.c_str(), display_answer_unusable},
        {"nonsense", display_answer_unusable},
        {silent_name.c_str(), display_answer_silent},
        {silent_name.c_str(), display_answer_silent},  // again, with the first still blocked
    };
    for (const auto& r : rows) {
        int dpi = -1;
        EXPECT_EQ(platform_display_check(r.name, 300, &dpi), r.answer) << (r.name ? r.name : "$DISPLAY");
        if (r.answer == display_answer_usable) {
            EXPECT_GE(dpi, 0);
        }
        if (r.answer == display_answer_silent) {
            EXPECT_EQ(dpi, -1);  // nothing read from it
        }
    }
    close(refusing);
    // The silent server stays open until the process ends: closing it would wake the
    // abandoned check threads inside Xlib while exit() runs the libraries' finalizers
    // (the program itself leaves with _exit, so it never meets that race).
    (void)silent;
}
