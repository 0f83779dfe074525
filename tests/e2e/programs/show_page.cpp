// A small program on the real runtime and window: it fills the text page with all 256
// characters in several colours and stays idle until it is closed. When SB_FRAME_DUMP
// names a file, it writes the pixels of the frame the frame builder made for that page
// there (640 x 400 little-endian 0xAARRGGBB words), so a test can compare the window's
// picture with it. With SB_PAGE_STEPS=N as well, it then changes the page N times, one
// step each time a file named like the dump with ".next<i>" appears, and dumps each
// step's frame to the dump's name with ".<i>" (steps change one row, rows far apart, a
// colour only, the last row, the first row, in turn), so a test can check that the
// window follows changes of a few rows as well as whole pages.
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

void set_cell(int x, int y, uint8_t c, uint8_t a) {
    image_record* page = display_page;
    page->pixels[(y * page->width + x) * 2] = c;
    page->pixels[(y * page->width + x) * 2 + 1] = a;
}

void change_page(int step) {
    image_record* page = display_page;
    page_lock();
    switch (step % 5) {
        case 1:  // a few cells of one row, as a key press at a menu changes them
            for (int x = 5; x < 20; ++x) set_cell(x, 11, static_cast<uint8_t>('0' + step % 10), 0x1F);
            break;
        case 2:  // the first and the last cell of the page
            set_cell(0, 0, 0xDB, 0x0E);
            set_cell(page->width - 1, page->height - 1, 0xB0, 0x4A);
            break;
        case 3:  // colours only
            for (int x = 0; x < page->width; ++x)
                page->pixels[(12 * page->width + x) * 2 + 1] = static_cast<uint8_t>(0x10 + step % 7);
            break;
        case 4:  // the last row
            for (int x = 0; x < page->width; ++x) set_cell(x, page->height - 1, 'z', 0x2F);
            break;
        default:  // the first row
            for (int x = 0; x < page->width; x += 2) set_cell(x, 0, 0x03, 0x0C);
            break;
    }
    page_unlock();
}

void wait_for_file(const std::string& path) {
    for (;;) {
        if (FILE* f = fopen(path.c_str(), "rb")) {
            fclose(f);
            return;
        }
        if (event_pending.load()) statement_hook(0, 0, nullptr);
        platform_sleep_ms(20);
    }
}

void show_page_routine() {
    fill_page();
    const char* path = getenv("SB_FRAME_DUMP");
    if (path != nullptr) {
        dump_frame(path);
        const char* steps = getenv("SB_PAGE_STEPS");
        for (int step = 1; steps != nullptr && step <= atoi(steps); ++step) {
            const std::string name = std::string(path) + "." + std::to_string(step);
            wait_for_file(std::string(path) + ".next" + std::to_string(step));
            change_page(step);
            dump_frame(name.c_str());
        }
    }
    idle_until_stopped();
}
}  // namespace

int main(int argc, char** argv) {
    runtime_main(argc, argv, show_page_routine);
}
