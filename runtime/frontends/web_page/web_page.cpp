// The browser page as the program's display: the key events the page queued (index.html
// turns KeyboardEvents into the runtime's key codes and queues them, because compiled
// code must not be entered while the game routine is suspended), the wait for the next
// one, the canvas and the error box drawn in the page, and the page's lock states handed
// to the runtime (platform_window.h). Depends on Emscripten's EM_JS/EM_ASYNC_JS and the
// page's Module.sb* members (web/index.html).
#include <emscripten.h>

#include <cstdint>

#include "runtime/platform/platform.h"
#include "runtime/platform/platform_window.h"
#include "runtime/platform/web/platform_web.h"

namespace {
EM_JS(int, page_lock_states, (), { return Module.sbLocks | 0; });

// One queued event as code * 4 + (direction + 1), or -1 when the queue is empty.
EM_JS(double, page_take_key, (), {
    var q = Module.sbKeys;
    if (!q || q.length == 0) return -1;
    var e = q.shift();
    return e[0] * 4 + (e[1] + 1);
});

// Resolves on the page's next key event or after `ms` (-1: none).
EM_ASYNC_JS(void, page_wait, (int ms), {
    if (Module.sbKeys && Module.sbKeys.length > 0) return;
    await new Promise(function(resolve) {
        var timer = ms >= 0 ? setTimeout(resolve, ms) : 0;
        Module.sbWake = function() {
            if (timer) clearTimeout(timer);
            resolve();
        };
    });
    Module.sbWake = null;
});

EM_JS(void, page_show, (const uint32_t* pixels, int width, int height), {
    if (Module.sbShow) Module.sbShow(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});

EM_JS(void, page_text, (const char* rows, const char* lines), {
    if (Module.sbText) Module.sbText(UTF8ToString(rows), UTF8ToString(lines));
});

EM_ASYNC_JS(int, page_message_box, (const char* text, const char* caption, int yes_no), {
    if (!Module.sbDialog) return 0;
    return await Module.sbDialog(UTF8ToString(text), UTF8ToString(caption), yes_no != 0);
});
}  // namespace

bool platform_web_next_key(int* code, int* direction) {
    const double packed = page_take_key();
    if (packed < 0) return false;
    const int64_t whole = static_cast<int64_t>(packed);
    *code = static_cast<int>(whole >> 2);
    *direction = static_cast<int>(whole & 3) - 1;
    return true;
}

void platform_web_wait_for_key(int timeout_ms) {
    page_wait(timeout_ms);
}

void platform_web_show_frame(const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // The frame builder draws the page's frames in the canvas's byte order already
    // (frame_pixels_rgba): they are put as they are.
    page_show(pixels, width, height);
}

void platform_web_show_text(const char* rows, const char* lines) {
    page_text(rows, lines);
}

int platform_web_message_box(const char* text, const char* caption, unsigned style) {
    // The page may be closed while the box waits for its answer: what the game wrote is
    // kept first.
    platform_web_keep_files();
    const int answer = page_message_box(text, caption, style == mb_style_yes_no ? 1 : 0);
    if (answer == 0) return 0;
    if (style == mb_style_yes_no) return answer == 1 ? mb_yes_result : mb_no_result;
    return mb_ok_result;
}

namespace {
// The lock states the page last saw (Module.sbLocks); the held modifiers arrive as key
// events. The page delivers key codes whole: no event of a window system is at hand.
int page_key_state(platform_key_state_id id) {
    const int locks = page_lock_states();
    switch (id) {
        case pk_caps_lock:
            return locks & 1;
        case pk_num_lock:
            return (locks >> 1) & 1;
        case pk_scroll_lock:
            return (locks >> 2) & 1;
        default:
            return 0;
    }
}
}  // namespace

void platform_web_install_keys() {
    window_keys = {page_key_state, nullptr, nullptr, nullptr};
}
