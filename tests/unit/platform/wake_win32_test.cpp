// The window thread's wake-up on Windows: it sleeps on its message queue and the wake-up
// together. A signal given before its first such sleep is kept, and later signals from
// another thread end the sleep. A lost one would leave the sleep to the guard's message.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "runtime/frontends/win32_window/platform_win32.h"
#include "runtime/platform/platform.h"

namespace {
struct owned_wake {
    platform_wake* wake = platform_wake_create();
    ~owned_wake() { platform_wake_destroy(wake); }
};

// Ends a lost sleep after 10 s with a message, and says so.
struct sleep_guard {
    DWORD thread_id = GetCurrentThreadId();
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> fired{0};
    std::thread timer{[this] {
        if (WaitForSingleObject(cancel, 10000) == WAIT_TIMEOUT) {
            fired.store(1);
            PostThreadMessageW(thread_id, WM_NULL, 0, 0);
        }
    }};
    ~sleep_guard() {
        SetEvent(cancel);
        timer.join();
        CloseHandle(cancel);
    }
};

TEST(wake_win32, a_signal_before_the_first_message_sleep_is_kept) {
    owned_wake owned;
    platform_wake* wake = owned.wake;
    ASSERT_NE(wake, nullptr);
    sleep_guard guard;
    platform_wake_signal(wake);
    platform_win32_wait_for_messages(wake);
    EXPECT_EQ(guard.fired.load(), 0);
}

TEST(wake_win32, signals_from_another_thread_end_each_message_sleep) {
    owned_wake owned;
    platform_wake* wake = owned.wake;
    ASSERT_NE(wake, nullptr);
    std::atomic<int> woken{0};
    std::thread signaller([&] {
        for (int i = 0; i < 200; i++) {
            while (woken.load() != i) platform_yield();
            platform_wake_signal(wake);
        }
    });
    int fired = 0;
    for (int i = 0; i < 200; i++) {
        sleep_guard guard;
        platform_win32_wait_for_messages(wake);
        fired += guard.fired.load();
        woken.fetch_add(1);
    }
    signaller.join();
    EXPECT_EQ(fired, 0);
}
// A box shown on another thread sends the owner window's thread its messages and waits for
// each answer: the window thread's sleeps (its waits while the program ends) answer them, or
// the box could never close and the ending would wait for it for ever.
LRESULT CALLBACK answering_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER + 1) return 42;
    return DefWindowProcW(window, message, wparam, lparam);
}

TEST(wake_win32, the_window_threads_sleep_answers_messages_sent_to_it) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = answering_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"sleep_answers_test";
    RegisterClassW(&window_class);
    const HWND window = CreateWindowW(L"sleep_answers_test", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    platform_set_owner_window(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    std::atomic<LRESULT> answer{0};
    std::thread sender([&] { answer.store(SendMessageW(window, WM_USER + 1, 0, 0)); });
    for (int i = 0; i < 100 && answer.load() == 0; i++) platform_sleep_ms(20);
    EXPECT_EQ(answer.load(), 42) << "the message waited through the window thread's sleeps";
    // Answered here all the same, so the sender can end.
    MSG message;
    while (answer.load() == 0) {
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        platform_yield();
    }
    sender.join();
    platform_set_owner_window(0);
    DestroyWindow(window);
}
}  // namespace
