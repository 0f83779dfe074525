// The emulated first megabyte of a PC: a zero-filled block in which the runtime keeps
// data at the classic offsets (keyboard flags and queue, tick count, string segment,
// text video area).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t low_memory_size = 1114099;
constexpr size_t bios_keyboard_flags_offset = 0x417;
constexpr size_t bios_tick_count_offset = 0x46C;
constexpr size_t string_segment_offset = 0x500;
constexpr size_t text_video_offset = 0xB8000;

extern uint8_t low_memory[low_memory_size];
// the further 64 KiB work area zeroed at start-up
extern uint8_t work_area[65536];
// Set by a start-up that runs once in a freshly loaded program (the browser page's): low
// memory and the work area are still zero as loaded, so runtime_startup leaves them
// untouched instead of reading every page of them (it clears the flag).
extern bool low_memory_as_loaded;

// Clears `size` bytes at `block`, writing only the pages that hold something: memory
// never written stays unmapped, so a large zero block costs no resident memory.
void clear_block(void* block, size_t size);

// 3 bytes, least significant first, at 0x46C; 0x46F is never written
void set_bios_tick_count(uint32_t ticks);
// Brings the tick count up to the clock (frame_thread on each pass, and every reader, so
// it is current though frame_thread sleeps while nothing happens).
void update_bios_tick_count();
uint32_t bios_tick_count();
