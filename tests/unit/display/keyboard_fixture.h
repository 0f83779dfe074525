// Shared set-up for the keyboard tests: lock and modifier states answered by the test,
// all flags cleared, an empty queue and no held keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/control/low_memory.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/key_translation.h"
#include "runtime/display/keyboard.h"
#include "runtime/platform/platform.h"

inline int fake_key_states[pk_count];
inline int fake_key_state(platform_key_state_id id) {
    return fake_key_states[id];
}

// The entries waiting in the queue, read straight from low memory at the BIOS offsets.
inline std::vector<key_entry> queued_entries() {
    std::vector<key_entry> entries;
    int head = low_memory[0x41A];
    int tail = low_memory[0x41C];
    while (head != tail) {
        entries.push_back({low_memory[0x400 + head], low_memory[0x401 + head]});
        head += 2;
        if (head == 62) head = 30;
    }
    return entries;
}

inline bool operator==(const key_entry& a, const key_entry& b) {
    return a.first == b.first && a.second == b.second;
}

inline void PrintTo(const key_entry& e, std::ostream* os) {
    *os << "(" << int(e.first) << ", 0x" << std::hex << int(e.second) << std::dec << ")";
}

class keyboard_test : public ::testing::Test {
   protected:
    void SetUp() override {
        for (int& s : fake_key_states) s = 0;
        platform_key_state_override = fake_key_state;
        pause_active.store(0);
        program_stopping.store(0);
        close_requests.store(0);
        program_handles_close.store(0);
        event_pending.store(0);
        pending_error.store(0);
        stop_requested.store(0);
        display_mode.store(0);
        display_mode_request.store(-1);
        smooth_scaling.store(0);
        keyboard_startup();
        key_wake.store(0);
    }
    void TearDown() override { platform_key_state_override = nullptr; }

    static uint8_t flags1() { return low_memory[0x417]; }
    static uint8_t flags2() { return low_memory[0x418]; }
};
