// Frame building on frame_thread: text pages to 32-bit frames, incrementally. Only the
// cells whose character, attribute, blink phase or cursor changed since the last built
// frame are drawn, over a copy of that frame's pixels.
#include "runtime/display/frame_builder.h"

#include <cstdlib>
#include <cstring>

#include "runtime/control/shared_flags.h"
#include "runtime/display/alert.h"
#include "runtime/display/display_state.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/page_lock.h"

frame_slot frame_slots[frame_slot_count];
uint64_t frame_sequence = 1;
std::atomic<uint64_t> latest_frame_sequence{0};
std::atomic<uint32_t> blink_counter{0};
std::atomic<int32_t> blink_enabled{1};
void (*frame_built_hook)(const uint8_t* cells, uint32_t size, int32_t phase) = nullptr;
std::atomic<int32_t> frame_pixels_wanted{1};
bool frame_free_slots_later = false;
bool frame_pixels_rgba = false;

namespace {
// What the builder remembers of the last frame it built.
struct builder_memory {
    uint8_t* cells = nullptr;  // text cells of the last frame (2 bytes each)
    uint32_t cells_size = 1;   // 1 at start so the first page never matches
    uint32_t palette[256] = {};
    uint32_t drawn_palette[256] = {};  // the palette in the frame's pixel order
    bool drawn_rgba = false;           // frame_pixels_rgba when drawn_palette was made
    int32_t blink_phase = 0;
    int32_t cursor_phase = 0;
    int32_t cursor_col = -1, cursor_row = -1;
    bool cursor_visible = false;  // the page's cursor was switched on at the last frame
    uint8_t* snapshot = nullptr;  // this pass's reading of the page cells
    uint32_t snapshot_size = 0;
    // The last finished frame, which the next one starts from. Its slot stays ready or
    // shown until a newer frame is finished (the renderer only frees older ones), and
    // the builder never hands it to anyone else: when it is the only slot to be had,
    // the next frame is drawn over it in place.
    uint64_t base_sequence = 0;
    bool taken_base = false;   // builder_take_slot took the base slot itself
    bool shows_phase = false;  // the last frame has a blinking cell or a shown cursor
};
builder_memory memory;

bool compare_exchange(int slot, uint64_t expected, uint64_t wanted) {
    return frame_slots[slot].state_word.compare_exchange_strong(expected, wanted);
}

// The slot holding the last finished frame (ready or shown), or -1.
int base_slot() {
    if (memory.base_sequence == 0) return -1;
    for (int i = 0; i < frame_slot_count; ++i) {
        uint64_t w = frame_slots[i].state_word.load();
        uint32_t s = word_state(w);
        if ((s == slot_ready || s == slot_shown) && word_sequence(w) == memory.base_sequence) return i;
    }
    return -1;
}

// Whether the frame just built changes with the blink phase: a blinking cell (while
// attribute bit 7 blinks) or a shown cursor.
bool frame_shows_phase(const uint8_t* cells, uint32_t count, bool cursor_visible) {
    if (cursor_visible) return true;
    if (blink_enabled.load() == 0) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (cells[i * 2 + 1] & 0x80) return true;
    return false;
}

void answer_display_change() {
    int32_t expected = 1;
    if (display_change_state.compare_exchange_strong(expected, 2)) platform_sleep_ms(0);
}

void leave() {
    answer_display_change();
    int32_t one_frame = -1;
    autodisplay.compare_exchange_strong(one_frame, 0);
}

void release_unchanged(int slot) {
    if (word_state(frame_slots[slot].state_word.load()) == slot_building) builder_release_slot(slot);
}

// One cell: glyph rows in fg/bg, each glyph byte doubled for the wide fonts.
void draw_cell(uint32_t* frame, int32_t frame_w, int32_t x, int32_t y, int32_t cw, int32_t ch,
               const uint8_t* glyph, bool doubled, uint32_t fg, uint32_t bg) {
    uint32_t* row = frame + static_cast<size_t>(y) * ch * frame_w + static_cast<size_t>(x) * cw;
    for (int32_t r = 0; r < ch; ++r, row += frame_w, glyph += font_row_stride) {
        if (!doubled && cw == 8) {
            for (int k = 0; k < 8; ++k) row[k] = glyph[k] ? fg : bg;
        } else {
            for (int32_t k = 0; k < cw; ++k) row[k] = glyph[doubled ? k >> 1 : k] ? fg : bg;
        }
    }
}

// The page fields the builder uses that the game thread changes while printing, read
// together with the cells under the page lock.
struct page_cursor {
    int32_t col, row;
    int32_t start, stop;
    bool visible;
    int32_t wrap_pending;
};

void draw_cursor(uint32_t* frame, int32_t frame_w, int32_t x, int32_t y, int32_t cw, int32_t ch,
                 const page_cursor& cursor, uint32_t colour) {
    int32_t first = 0, last = 0;
    if (!cursor_shape(cursor.start, cursor.stop, ch, &first, &last)) return;
    uint32_t* cell = frame + static_cast<size_t>(y) * ch * frame_w + static_cast<size_t>(x) * cw;
    for (int32_t r = first; r <= last; ++r)
        for (int32_t k = 0; k < cw; ++k) cell[static_cast<size_t>(r) * frame_w + k] = colour;
}

// Whether a cell differs from the last frame in what it shows: its character or
// attribute, its blink phase (blinking cells only), or the cursor over it (moved, its
// phase, or switched on or off: a hidden cursor must never stay drawn).
bool cell_needs_drawing(int32_t x, int32_t y, uint8_t c, uint8_t a, const uint8_t* old_cell, int32_t phase,
                        int32_t cursor_col, int32_t cursor_row, bool cursor_visible) {
    const bool is_cursor = x == cursor_col && y == cursor_row;
    const bool was_cursor = x == memory.cursor_col && y == memory.cursor_row;
    const bool cursor_moved = cursor_col != memory.cursor_col || cursor_row != memory.cursor_row;
    return c != old_cell[0] || a != old_cell[1] || ((a & 0x80) && phase != memory.blink_phase) ||
           (is_cursor && (phase != memory.cursor_phase || cursor_visible != memory.cursor_visible)) ||
           ((is_cursor || was_cursor) && cursor_moved);
}

void remember_phases(int32_t phase, int32_t cursor_col, int32_t cursor_row, bool cursor_visible) {
    memory.cursor_visible = cursor_visible;
    memory.blink_phase = phase;
    memory.cursor_phase = phase;
    memory.cursor_col = cursor_col;
    memory.cursor_row = cursor_row;
}

bool ensure_buffer(uint8_t** buffer, uint32_t* size, uint32_t wanted) {
    if (*size == wanted && *buffer != nullptr) return true;
    free(*buffer);
    *buffer = static_cast<uint8_t*>(malloc(wanted));
    *size = *buffer != nullptr ? wanted : 0;
    return *buffer != nullptr;
}

// True when no cell would be drawn differently from the last frame. Only called when
// cells and palette are unchanged, so only blinking cells and the cursor can differ.
bool cells_unchanged_on_screen(const uint8_t* cells, int32_t cols, int32_t rows, int32_t phase,
                               bool cursor_visible) {
    if (memcmp(cells, memory.cells, static_cast<size_t>(cols) * static_cast<size_t>(rows) * 2) != 0)
        return false;
    const uint32_t count = static_cast<uint32_t>(cols) * static_cast<uint32_t>(rows);
    if (phase != memory.blink_phase)
        for (uint32_t i = 0; i < count; ++i)
            if (cells[i * 2 + 1] & 0x80) return false;
    // A cursor shown now or in the last frame follows the phase and the cursor cell.
    return !cursor_visible && !memory.cursor_visible;
}

// What the builder remembers once a frame of `size` cell bytes (already in memory.cells)
// is made: the phases and cursor it shows, whether it changes with the phase.
void frame_done(uint32_t size, int32_t phase, int32_t cursor_col, int32_t cursor_row, bool cursor_visible) {
    remember_phases(phase, cursor_col, cursor_row, cursor_visible);
    if (frame_built_hook != nullptr) frame_built_hook(memory.cells, size, phase);
    memory.shows_phase = frame_shows_phase(memory.cells, size / 2, cursor_visible);
    previous_frame_valid.store(1);
}

// Builds the text frame into `slot`; false when nothing changed (slot to be released).
bool build_text_frame(int slot, image_record* page) {
    const int32_t cw = font_cell_width(page->font);
    const int32_t ch = font_cell_height(page->font);
    const bool doubled = font_is_doubled(page->font);
    const int32_t cols = page->width, rows = page->height;
    if (!font_is_builtin(page->font) || cw <= 0 || ch <= 0 || cols <= 0 || rows <= 0 ||
        page->pixels == nullptr || page->palette == nullptr)
        return false;
    const int32_t width = cols * cw, height = rows * ch;
    bool previous_valid = previous_frame_valid.load() != 0;

    // Read the page once: the game thread may be printing, and every decision below
    // should see the same cells (a half-printed line is finished by the next frame).
    const uint32_t n = static_cast<uint32_t>(cols) * static_cast<uint32_t>(rows) * 2;
    if (memory.snapshot_size < n) {
        free(memory.snapshot);
        memory.snapshot = static_cast<uint8_t*>(malloc(n));
        memory.snapshot_size = memory.snapshot != nullptr ? n : 0;
        if (memory.snapshot == nullptr) return false;
    }
    page_lock();
    memcpy(memory.snapshot, page->pixels, n);
    const page_cursor cursor = {page->cursor_col,  page->cursor_row,          page->cursor_start,
                                page->cursor_stop, page->cursor_visible != 0, page->wrap_pending};
    page_unlock();
    const uint8_t* cells = memory.snapshot;

    if (n != memory.cells_size) {
        if (!ensure_buffer(&memory.cells, &memory.cells_size, n)) {
            memory.cells_size = 1;
            return false;
        }
        previous_valid = false;
    }
    if (!previous_valid || memcmp(page->palette, memory.palette, sizeof memory.palette) != 0 ||
        memory.drawn_rgba != frame_pixels_rgba) {
        memcpy(memory.palette, page->palette, sizeof memory.palette);
        for (int i = 0; i < 256; ++i) {
            const uint32_t p = memory.palette[i];
            // 0xAARRGGBB to the bytes R, G, B, 255 of a little-endian word.
            memory.drawn_palette[i] =
                frame_pixels_rgba ? 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu)
                                  : p;
        }
        memory.drawn_rgba = frame_pixels_rgba;
        previous_valid = false;
    }
    bool changed = previous_valid && memcmp(cells, memory.cells, n) != 0;
    const int32_t phase = (blink_counter.load() >> 3) & 1;
    int32_t cursor_col = 0, cursor_row = 0;
    shown_cursor_cell(cursor.col, cursor.row, cursor.wrap_pending, rows, &cursor_col, &cursor_row);
    if (previous_valid &&
        (phase != memory.blink_phase || phase != memory.cursor_phase || cursor_col != memory.cursor_col ||
         cursor_row != memory.cursor_row || cursor.visible != memory.cursor_visible))
        changed = true;
    if (!previous_valid) changed = true;
    if (!changed) return false;
    if (previous_valid && cells_unchanged_on_screen(cells, cols, rows, phase, cursor.visible)) {
        // Only a phase changed, and no cell shows it (nothing blinks, no cursor is
        // drawn): the picture would be the same, so no frame is made for it.
        remember_phases(phase, cursor_col, cursor_row, false);
        memory.shows_phase = false;
        return false;
    }

    frame_slot& target = frame_slots[slot];
    if (frame_pixels_wanted.load() == 0) {
        // The terminal draws the cells itself: the frame is the page's cells and phase.
        memcpy(memory.cells, cells, n);
        target.width = width;
        target.height = height;
        frame_done(n, phase, cursor_col, cursor_row, cursor.visible);
        return true;
    }
    const uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    if (target.capacity < bytes) {
        free(target.pixels);
        target.pixels = static_cast<uint32_t*>(malloc(bytes));
        target.capacity = target.pixels != nullptr ? bytes : 0;
        if (target.pixels == nullptr) return false;
    }
    if (previous_valid && memory.taken_base) {
        // Drawn over the last frame in place: its pixels are already the starting point.
        if (target.width != width || target.height != height) previous_valid = false;
    } else if (previous_valid) {
        int source = base_slot();
        if (source < 0 || source == slot || frame_slots[source].pixels == nullptr ||
            frame_slots[source].width != width || frame_slots[source].height != height) {
            alert("Text Screen Update: Failed to locate previous frame's data for comparison");
            previous_valid = false;
        } else {
            memcpy(target.pixels, frame_slots[source].pixels, bytes);
        }
    }
    target.width = width;
    target.height = height;

    const bool blinking = blink_enabled.load() != 0;
    const bool show_cursor = cursor.visible && phase == 1;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < cols; ++x) {
            const uint32_t i =
                (static_cast<uint32_t>(y) * static_cast<uint32_t>(cols) + static_cast<uint32_t>(x)) * 2;
            const uint8_t c = cells[i], a = cells[i + 1];
            if (previous_valid && !cell_needs_drawing(x, y, c, a, memory.cells + i, phase, cursor_col,
                                                      cursor_row, cursor.visible))
                continue;
            memory.cells[i] = c;
            memory.cells[i + 1] = a;
            const cell_colours colours = shown_colours(a, blinking, phase);
            draw_cell(target.pixels, width, x, y, cw, ch, font_glyph(page->font, c), doubled,
                      memory.drawn_palette[colours.foreground], memory.drawn_palette[colours.background]);
            if (show_cursor && x == cursor_col && y == cursor_row)
                draw_cursor(target.pixels, width, x, y, cw, ch, cursor, memory.drawn_palette[a & 15u]);
        }
    }
    frame_done(n, phase, cursor_col, cursor_row, cursor.visible);
    return true;
}
// After the first pixel frame: the free slots get their pixel memory now, touched,
// rather than on the first key, where the fresh pages' faults cost milliseconds. Free
// slots are the builder's alone (the renderer reads only shown ones).
void prepare_free_slots(int built) {
    const uint32_t bytes = frame_slots[built].capacity;
    if (bytes == 0 || frame_slots[built].pixels == nullptr) return;
    for (int i = 0; i < frame_slot_count; ++i) {
        frame_slot& s = frame_slots[i];
        if (i == built || s.capacity >= bytes || word_state(s.state_word.load()) != slot_free) continue;
        free(s.pixels);
        s.pixels = static_cast<uint32_t*>(malloc(bytes));
        s.capacity = s.pixels != nullptr ? bytes : 0;
        if (s.pixels != nullptr) memcpy(s.pixels, frame_slots[built].pixels, bytes);
    }
}
}  // namespace

void frame_slots_reset() {
    for (frame_slot& s : frame_slots) {
        s.state_word.store(slot_word(0, slot_free));
        free(s.pixels);
        s.pixels = nullptr;
        s.width = s.height = 0;
        s.capacity = 0;
    }
    frame_sequence = 1;
    latest_frame_sequence.store(0);
    free(memory.cells);
    free(memory.snapshot);
    memory = builder_memory{};
}

int builder_take_slot() {
    for (;;) {
        int chosen = -1;
        uint64_t chosen_word = 0;
        // The oldest ready frame is dropped unseen; the last finished one only when no
        // other slot can be had (the next frame is then drawn over it).
        for (int i = 0; i < frame_slot_count; ++i) {
            uint64_t w = frame_slots[i].state_word.load();
            if (word_state(w) != slot_ready) continue;
            const bool is_base = word_sequence(w) == memory.base_sequence;
            const bool chosen_is_base = chosen >= 0 && word_sequence(chosen_word) == memory.base_sequence;
            if (chosen < 0 || (chosen_is_base && !is_base) ||
                (chosen_is_base == is_base && word_sequence(w) < word_sequence(chosen_word))) {
                chosen = i;
                chosen_word = w;
            }
        }
        // The last free slot in index order wins over any ready one.
        for (int i = 0; i < frame_slot_count; ++i) {
            uint64_t w = frame_slots[i].state_word.load();
            if (word_state(w) == slot_free) {
                chosen = i;
                chosen_word = w;
            }
        }
        if (chosen < 0) return -1;
        if (compare_exchange(chosen, chosen_word, slot_word(frame_sequence, slot_building))) {
            ++frame_sequence;
            memory.taken_base = word_state(chosen_word) == slot_ready &&
                                word_sequence(chosen_word) == memory.base_sequence &&
                                memory.base_sequence != 0;
            return chosen;
        }
        // The renderer took that ready frame meanwhile: choose again.
    }
}

void builder_finish_slot(int slot) {
    uint64_t sequence = word_sequence(frame_slots[slot].state_word.load());
    memory.base_sequence = sequence;
    memory.taken_base = false;
    frame_slots[slot].state_word.store(slot_word(sequence, slot_ready));
    latest_frame_sequence.store(sequence);
    // The window thread draws it in this wake-up.
    platform_wake_signal(window_wake);
}

void builder_release_slot(int slot) {
    memory.taken_base = false;
    uint64_t sequence = word_sequence(frame_slots[slot].state_word.load());
    latest_frame_sequence.store(sequence);
    frame_slots[slot].state_word.store(slot_word(sequence, slot_free));
}

bool renderer_frame_waiting() {
    uint64_t shown_sequence = 0;
    uint64_t newest_ready = 0;
    bool any_ready = false;
    for (int i = 0; i < frame_slot_count; ++i) {
        const uint64_t word = frame_slots[i].state_word.load();
        if (word_state(word) == slot_shown) shown_sequence = word_sequence(word);
        if (word_state(word) == slot_ready) {
            any_ready = true;
            if (word_sequence(word) > newest_ready) newest_ready = word_sequence(word);
        }
    }
    return any_ready && newest_ready > shown_sequence;
}

int renderer_show_newest(int* previous_shown) {
    int shown = -1, chosen = -1;
    uint64_t chosen_sequence = 0;
    for (;;) {
        uint64_t words[frame_slot_count];
        for (int i = 0; i < frame_slot_count; ++i) words[i] = frame_slots[i].state_word.load();
        shown = -1;
        uint64_t shown_sequence = 0;
        for (int i = 0; i < frame_slot_count; ++i)
            if (word_state(words[i]) == slot_shown) {
                shown = i;
                shown_sequence = word_sequence(words[i]);
            }
        int best = -1;
        for (int i = 0; i < frame_slot_count; ++i)
            if (word_state(words[i]) == slot_ready && word_sequence(words[i]) > shown_sequence &&
                (best < 0 || word_sequence(words[i]) > word_sequence(words[best])))
                best = i;
        if (best < 0) {
            chosen = shown;
            chosen_sequence = shown_sequence;
            break;
        }
        chosen_sequence = word_sequence(words[best]);
        if (compare_exchange(best, words[best], slot_word(chosen_sequence, slot_shown))) {
            chosen = best;
            break;
        }
        // The builder recycled that frame meanwhile: look again.
    }
    if (previous_shown != nullptr) *previous_shown = shown;
    return chosen;
}

void renderer_free_older(int chosen) {
    if (chosen < 0) return;
    const uint64_t chosen_sequence = slot_sequence(chosen);
    for (int i = 0; i < frame_slot_count; ++i) {
        if (i == chosen) continue;
        uint64_t w = frame_slots[i].state_word.load();
        uint32_t s = word_state(w);
        if ((s == slot_ready || s == slot_shown) && word_sequence(w) < chosen_sequence)
            compare_exchange(i, w, slot_word(word_sequence(w), slot_free));
    }
}

int renderer_pick_frame(int* previous_shown) {
    int shown = -1;
    const int chosen = renderer_show_newest(&shown);
    if (previous_shown != nullptr) *previous_shown = shown;
    if (chosen >= 0 && chosen != shown) renderer_free_older(chosen);
    return chosen;
}

bool cursor_shape(int32_t start, int32_t stop, int32_t cell_height, int32_t* first, int32_t* last) {
    // Bottom rows count up from the last row, except that a 16-row cell's bottom is row 14.
    const int32_t bottom = cell_height == 16 ? 14 : cell_height - 1;
    int32_t a, b;
    if (stop == 0 && start == 0) {
        a = 0, b = 0;
    } else if (stop == 0) {
        return false;
    } else if (stop < start) {
        a = stop, b = cell_height - 1;
    } else if (start == stop && start <= 3) {
        a = start, b = start;
    } else if (start == stop) {
        a = bottom, b = bottom;
    } else if (start >= 3 && stop == start + 1) {
        a = bottom - 1, b = bottom;
    } else if (start >= 3 && stop == start + 2) {
        a = bottom - 2, b = bottom;
    } else if (start >= 3) {
        a = cell_height - cell_height / 2, b = cell_height - 1;
    } else if (start <= 1 && stop <= 3) {
        a = start, b = stop;
    } else if (start <= 1) {
        a = start, b = cell_height - 1;
    } else if (stop == 3) {
        a = 2, b = 3;
    } else if (stop == 4) {
        a = bottom - 2, b = bottom;
    } else {
        a = 2, b = cell_height - 1;
    }
    if (a < 0) a = 0;
    if (b > cell_height - 1) b = cell_height - 1;
    if (a >= cell_height || b < a) return false;
    *first = a;
    *last = b;
    return true;
}

void build_frame() {
    answer_display_change();
    if (display_change_state.load() != 0) {
        leave();
        return;
    }
    int slot = builder_take_slot();
    if (slot < 0) {
        alert("Software frame buffer: Failed to find available frame");
        return;
    }
    image_record* page = display_page;
    bool built = false;
    if (page != nullptr && page->mode == mode_text) built = build_text_frame(slot, page);
    // Graphics display pages are never shown by this program: no picture for them.
    // A frame drawn over the last one in place is finished even when nothing changed:
    // freeing it would lose the last frame's pixels.
    if (built || (memory.taken_base && word_state(frame_slots[slot].state_word.load()) == slot_building)) {
        builder_finish_slot(slot);
        if (!frame_free_slots_later) prepare_free_slots(slot);
    } else
        release_unchanged(slot);
    leave();
}

void frame_builder_prepare_free_slots() {
    const int base = base_slot();
    if (base >= 0) prepare_free_slots(base);
}

bool frame_changes_with_phase() {
    return memory.shows_phase;
}

bool draw_text_picture(const uint8_t* cells, int32_t cols, int32_t rows, int32_t font,
                       const uint32_t* palette, bool blinking, std::vector<uint32_t>* pixels, int32_t* width,
                       int32_t* height) {
    const int32_t cw = font_cell_width(font);
    const int32_t ch = font_cell_height(font);
    if (!font_is_builtin(font) || cw <= 0 || ch <= 0 || cols <= 0 || rows <= 0) return false;
    *width = cols * cw;
    *height = rows * ch;
    pixels->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
    const bool doubled = font_is_doubled(font);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < cols; ++x) {
            const size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)) * 2;
            const cell_colours colours = shown_colours(cells[i + 1], blinking, 0);
            draw_cell(pixels->data(), *width, x, y, cw, ch, font_glyph(font, cells[i]), doubled,
                      palette[colours.foreground], palette[colours.background]);
        }
    }
    return true;
}
