// Frame building: frame_thread turns the display page into 32-bit pixel frames and
// hands them to the renderer through three slots.
//
// Slot states: 1 free, 2 being built (builder), 3 ready, 4 shown (renderer). The builder
// moves 1->2, 3->2, 2->3, 2->1; the renderer 3->4, 3->1, 4->1. Every move is a
// compare-exchange of the state word, so a ready slot that both threads reach for at
// the same moment is taken by exactly one of them. Pixels are written only by the
// builder, only in state 2; the renderer reads them only in state 4.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

enum : uint32_t { slot_free = 1, slot_building = 2, slot_ready = 3, slot_shown = 4 };
constexpr int frame_slot_count = 3;

// The state and the sequence share one atomic word (sequence << 3 | state), so every
// change compares both: a slot that left the observed state and came back with a newer
// frame in between can never be mistaken for the one that was seen.
struct frame_slot {
    std::atomic<uint64_t> state_word;
    uint32_t* pixels;  // width x height, 0xAARRGGBB, row-major from the top
    int32_t width, height;
    uint32_t capacity;  // bytes at pixels
};

extern frame_slot frame_slots[frame_slot_count];

constexpr uint64_t slot_word(uint64_t sequence, uint32_t state) {
    return sequence << 3 | state;
}
constexpr uint32_t word_state(uint64_t word) {
    return static_cast<uint32_t>(word & 7);
}
constexpr uint64_t word_sequence(uint64_t word) {
    return word >> 3;
}
inline uint32_t slot_state(int slot) {
    return word_state(frame_slots[slot].state_word.load());
}
inline uint64_t slot_sequence(int slot) {
    return word_sequence(frame_slots[slot].state_word.load());
}
extern uint64_t frame_sequence;                      // next sequence to give (builder only)
extern std::atomic<uint64_t> latest_frame_sequence;  // last slot finished or released unchanged
extern std::atomic<uint32_t> blink_counter;          // +1 after each frame pass; bit 3 = phase
extern std::atomic<int32_t> blink_enabled;           // attribute bit 7: blink (1) or bright bg (0)

// Start-up: all slots free, sequences reset, builder memory forgotten, renderer
// bookkeeping reset.
void frame_slots_reset();
// frame_thread, when the screen changed and has settled, or a blink phase flipped.
void build_frame();
// frame_thread: whether the last frame changes with the blink phase (a blinking cell or
// a shown cursor), so a phase flip needs a new frame.
bool frame_changes_with_phase();
// Tests only: called on frame_thread with the text cells (2 bytes each) and the blink
// phase of every frame finished from a text page. A plain pointer rather than a
// platform table entry: it observes the builder, it replaces no system service.
extern void (*frame_built_hook)(const uint8_t* cells, uint32_t size, int32_t phase);
// 1: frames are drawn as pixels for the window; 0: only the cells and the phase are
// kept (the terminal draws the page's cells itself), which saves the pixel memory.
extern std::atomic<int32_t> frame_pixels_wanted;

// After the first pixel frame the free slots get their memory, a copy of that frame (so a
// key's frame does not pay for fresh pages). Where one thread both builds and shows the
// frames (the browser page), set this: build_frame then leaves it to the caller, who calls
// frame_builder_prepare_free_slots once the frame is on the screen.
extern bool frame_free_slots_later;
void frame_builder_prepare_free_slots();
// Set where the frames go to a canvas as they are (the browser page): their pixels hold
// red, green, blue and 255 in that byte order rather than 0xAARRGGBB words, so the page
// puts them without converting 256,000 pixels first. Set before the first build.
extern bool frame_pixels_rgba;

// ---- slot hand-over (exposed for tests) -------------------------------------------
// Builder: take the last free slot in index order, else the oldest ready one (dropped
// unseen), the last finished frame's only when nothing else is left (the next frame is
// drawn over it); marks it 2 with a new sequence. -1 when none can be had.
int builder_take_slot();
// Builder: 2 -> 3 and publish; or 2 -> 1 (nothing changed).
void builder_finish_slot(int slot);
void builder_release_slot(int slot);
// Renderer: choose the newest ready frame newer than the shown one and show it (3 -> 4),
// freeing every older ready or shown slot. Returns the slot to draw (the shown one when
// nothing newer is ready), or -1 when there is nothing to draw. *previous_shown gets the
// slot that was shown before (-1 when none).
int renderer_pick_frame(int* previous_shown);
// The two steps of renderer_pick_frame, apart so tests can act between them: show the
// newest ready frame (3 -> 4), then free every older ready or shown slot.
int renderer_show_newest(int* previous_shown);
void renderer_free_older(int chosen);
// Renderer: whether a ready frame newer than the shown one (or any, when none is shown)
// is waiting. Reads the state words only.
bool renderer_frame_waiting();

// ---- the text cursor ---------------------------------------------------------------
// Rows drawn for cursor lines start..stop in a cell of `cell_height` rows: first..last
// inclusive, or false when no row is drawn.
bool cursor_shape(int32_t start, int32_t stop, int32_t cell_height, int32_t* first, int32_t* last);

// ---- whole pictures ---------------------------------------------------------------------
// The picture of a text page's cells (2 bytes each, cols x rows) as the builder draws it,
// in the blink phase in which blinking cells show their character and without the
// cursor: into `pixels` (0xAARRGGBB, rows from the top); *width and *height get its size.
// False for a font that is not built in. Any thread (reads only its arguments).
bool draw_text_picture(const uint8_t* cells, int32_t cols, int32_t rows, int32_t font,
                       const uint32_t* palette, bool blinking, std::vector<uint32_t>* pixels, int32_t* width,
                       int32_t* height);
