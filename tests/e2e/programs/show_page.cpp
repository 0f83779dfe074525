// A small program on the real runtime and window: it fills the text page with all 256
// characters in several colours and stays idle until it is closed. When SB_FRAME_DUMP
// names a file, it writes the pixels of the frame the frame builder made for that page
// there (640 x 400 little-endian 0xAARRGGBB words), so a test can compare the window's
// picture with it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/frame_builder.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/page_lock.h"
#include "runtime/screen/screen_changes.h"
#include "runtime/startup/startup.h"

namespace {
// One colour per block of 16 columns; none blinks, so the picture holds still.
const uint8_t block_attributes[5] = {0x07, 0x1E, 0x4F, 0x2A, 0x70};

void idle_until_stopped() {
    for (;;) {
        if (event_pending.load()) statement_hook(0, 0, nullptr);
        platform_sleep_ms(50);
    }
}

void fill_page() {
    image_record* page = display_page;
    page_lock();  // the frame builder copies the page under this lock
    for (int y = 0; y < page->height; ++y)
        for (int x = 0; x < page->width; ++x) {
            uint8_t c, a;
            if (y < 16) {
                c = static_cast<uint8_t>(y * 16 + x % 16);
                a = block_attributes[x / 16];
            } else {
                c = static_cast<uint8_t>('a' + (x + y) % 26);
                a = static_cast<uint8_t>((x + y) & 0x7F);
            }
            page->pixels[(y * page->width + x) * 2] = c;
            page->pixels[(y * page->width + x) * 2 + 1] = a;
        }
    page_unlock();
}

// Copies the newest built frame; retries when the builder took the slot meanwhile
// (a slot's sequence changes before the builder writes into it).
bool copy_newest_frame(std::vector<uint32_t>* out, int* width, int* height) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int best = -1;
        uint64_t best_word = 0;
        for (int i = 0; i < frame_slot_count; ++i) {
            uint64_t w = frame_slots[i].state_word.load();
            uint32_t s = word_state(w);
            if ((s == slot_ready || s == slot_shown) &&
                (best < 0 || word_sequence(w) > word_sequence(best_word))) {
                best = i;
                best_word = w;
            }
        }
        if (best < 0) return false;
        const frame_slot& slot = frame_slots[best];
        *width = slot.width;
        *height = slot.height;
        out->assign(slot.pixels, slot.pixels + static_cast<size_t>(slot.width) * slot.height);
        uint64_t after = frame_slots[best].state_word.load();
        uint32_t s = word_state(after);
        if (word_sequence(after) == word_sequence(best_word) && (s == slot_ready || s == slot_shown))
            return true;
    }
    return false;
}

void dump_frame(const char* path) {
    // A frame taken after the page was complete: the page is filled under the page
    // lock, so any frame the builder takes after the change was reported shows all of it.
    const uint64_t filled_at = latest_frame_sequence.load();
    screen_changed();  // as a console statement reports its change
    screen_settled();  // and as the game reports waiting for a key
    while (latest_frame_sequence.load() < filled_at + 1) platform_sleep_ms(5);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!copy_newest_frame(&pixels, &width, &height)) return;
    std::string partial = std::string(path) + ".part";
    FILE* f = fopen(partial.c_str(), "wb");
    if (f == nullptr) return;
    fwrite(pixels.data(), 4, pixels.size(), f);
    fclose(f);
    rename(partial.c_str(), path);
}

void show_page_routine() {
    fill_page();
    if (const char* path = getenv("SB_FRAME_DUMP")) dump_frame(path);
    idle_until_stopped();
}
}  // namespace

int main(int argc, char** argv) {
    runtime_main(argc, argv, show_page_routine);
}
