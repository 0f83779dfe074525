// What start-up and the frame thread call in the other subsystems.
#pragma once

#include <atomic>
#include <cstdint>

void frame_slots_reset();
void handle_lists_create();
void build_frame();
extern std::atomic<uint32_t> blink_counter;
void screen_startup();
void window_event_hook(int kind, int code, int direction);
