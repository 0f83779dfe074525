// Helpers shared by the runtime-value tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/platform/platform.h"

#include "runtime/control/shared_flags.h"
#include "runtime/values/rt_string.h"
#include "runtime/values/string_storage.h"

inline std::string text_of(const rt_string* s) {
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

inline size_t heap_offset_of(const rt_string* s) { return static_cast<size_t>(s->data - heap_base); }
inline uint32_t segment_offset_of(const rt_string* s) { return static_cast<uint32_t>(s->data - segment_base); }

// Descriptors handed out and not given back.
inline uint32_t descriptors_out() {
    return (descriptor_chunk_count() - 1) * descriptor_chunk_size + descriptor_chunk_used() - descriptor_free_count();
}

// A heap string holding `text`, permanent or temporary.
inline rt_string* heap_text(const std::string& text, bool temporary = false) {
    rt_string* s = string_new(static_cast<uint32_t>(text.size()), temporary);
    for (size_t i = 0; i < text.size(); ++i) s->data[i] = static_cast<uint8_t>(text[i]);
    return s;
}

inline rt_string* segment_text(const std::string& text, bool temporary = false) {
    rt_string* s = string_segment_new(static_cast<uint32_t>(text.size()), temporary);
    for (size_t i = 0; i < text.size(); ++i) s->data[i] = static_cast<uint8_t>(text[i]);
    write_segment_pair(s);
    return s;
}

// A storage failure ends the process: show its box on stderr so the end is explained.
inline int box_on_stderr(const char* text, const char* caption, unsigned style) {
    fprintf(stderr, "[%s|%s|%u]\n", caption, text, style);
    return 1;
}

// Every test starts from fresh storage (the tables are process-global).
class fresh_strings : public ::testing::Test {
protected:
    void SetUp() override {
        pending_error.store(0);
        platform.message_box = box_on_stderr;
        string_storage_reset();
    }
    static void expect_storage_sound() {
        std::string problem;
        EXPECT_TRUE(string_storage_check(&problem)) << problem;
    }
};
