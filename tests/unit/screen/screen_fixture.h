// Shared set-up for the screen tests: a fresh default text screen per test, and
// runtime strings made over test-owned bytes (read-only descriptors, no string pool).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "runtime/control/shared_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/console.h"
#include "runtime/screen/image_table.h"
#include "runtime/values/rt_string.h"

class screen_test : public ::testing::Test {
   protected:
    void SetUp() override { fresh_screen(); }
    // The start-up screen again, with no error pending (table-driven cases call it per case).
    static void fresh_screen() {
        pending_error.store(0);
        frame_thread_started.store(0);
        platform.allocate_zeroed = std::calloc;
        control_characters_enabled = 1;
        screen_startup();
    }
    void TearDown() override {
        pending_error.store(0);
        platform.allocate_zeroed = std::calloc;
    }

    // A descriptor over a copy of `bytes` that lives as long as the test.
    rt_string* text(const std::string& bytes) {
        storage.push_back(bytes);
        descriptors.push_back(rt_string{});
        rt_string& s = descriptors.back();
        s.data = reinterpret_cast<uint8_t*>(storage.back().data());
        s.length = static_cast<int32_t>(storage.back().size());
        s.read_only = 1;
        return &s;
    }
    rt_string* empty() { return text(""); }

    static image_record& page0() { return image_table[page_table[0]]; }
    static uint8_t cell_char(int col, int row) {
        return page0().pixels[((row - 1) * page0().width + (col - 1)) * 2];
    }
    static uint8_t cell_attr(int col, int row) {
        return page0().pixels[((row - 1) * page0().width + (col - 1)) * 2 + 1];
    }
    // Characters of a page-0 row (1-based), all columns.
    static std::string row_text(int row) {
        std::string out;
        for (int col = 1; col <= page0().width; ++col) out += static_cast<char>(cell_char(col, row));
        return out;
    }
    static void set_cursor(int col, int row) {
        page0().cursor_col = static_cast<int16_t>(col);
        page0().cursor_row = static_cast<int16_t>(row);
    }

   private:
    std::deque<std::string> storage;
    std::deque<rt_string> descriptors;
};
