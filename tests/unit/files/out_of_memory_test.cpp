// A table of the file layer that cannot grow: one "Out of memory" dialog and one
// orderly end, with the files closed.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>

#include "runtime/control/runtime_error.h"
#include "runtime/platform/platform.h"
#include "tests/unit/files/files_fixture.h"

namespace {
int boxes_shown = 0;
int counting_box(const char* text, const char* caption, unsigned style) {
    fprintf(stderr, "[box %d: %s|%s|%u]", ++boxes_shown, caption, text, style);
    return mb_ok_result;
}

void* no_memory(void*, size_t) {
    return nullptr;
}

void open_numbered(int32_t number) {
    test_name name("f" + std::to_string(number) + ".dat");
    open_file(name.get(), file_mode_binary, 0, 0, number, 0, false);
}

// Opens files until a new slot record had to be added: every slot is then in use, so
// closing them all gives back more slots than were ever given back before.
int32_t open_until_a_slot_is_added() {
    int32_t before = file_slot_count;
    int32_t number = 1;
    while (file_slot_count == before) open_numbered(number++);
    return number;
}

struct memory_case {
    const char* label;
    std::function<void(int32_t next_number)> grow;
};

using file_memory_death_test = files_test;
}  // namespace

TEST_F(file_memory_death_test, failed_growth_shows_one_dialog_and_ends) {
    const memory_case cases[] = {
        {"slot records (open)", [](int32_t next) { open_numbered(next); }},
        {"file number table", [](int32_t next) { file_number_state(next + 5000); }},
    };
    for (const memory_case& c : cases) {
        EXPECT_EXIT(
            {
                platform.message_box = counting_box;
                int32_t next = open_until_a_slot_is_added();
                close_all_files_hook = [] {
                    close_all_files();
                    fprintf(stderr, "<closed, %d bound>", file_number_bound(1));
                };
                platform.reallocate = no_memory;
                c.grow(next);
            },
            ::testing::ExitedWithCode(0),
            ::testing::AllOf(
                ::testing::HasSubstr("[box 1: Critical Error #16|Out of memory|4096]<closed, 0 bound>"),
                ::testing::Not(::testing::HasSubstr("[box 2"))))
            << c.label;
    }
}
