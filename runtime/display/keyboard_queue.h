// The 16-slot BIOS keyboard queue at 0x41A-0x43D of low memory: one writer (key
// processing) and one reader (read_key). Head and tail are byte offsets from 0x400,
// 30, 32, ..., 60; head == tail means empty, so at most 15 entries wait.
#pragma once

#include <cstdint>

#include "runtime/display/key_translation.h"

constexpr int key_buffer_first = 30;
constexpr int key_buffer_end = 62;

// Empties the queue (head = tail = 30).
void key_buffer_clear();
// Appends an entry; returns false (and changes nothing) when the queue is full.
bool key_buffer_append(key_entry entry);
// Takes the oldest entry; returns false when the queue is empty.
bool key_buffer_take(key_entry* entry);
// True when no entry waits (any thread).
bool key_buffer_empty();
// Wakes a reader or waiter blocked in key_buffer_wait / key_wait_default_sleep.
void key_buffer_notify();
