// Cost of the console operations the game uses most: drawing the spell menu (a clear
// and about forty printed pieces), printing a whole screen that scrolls, clearing,
// and the one-time costs of the screen start-up and the blend tables.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/control/shared_flags.h"
#include "runtime/screen/blend_tables.h"
#include "runtime/screen/console.h"
#include "runtime/screen/image_table.h"
#include "runtime/values/rt_string.h"

namespace {

// Descriptors over literal bytes, as the game's constant texts are.
struct piece {
    std::string bytes;
    rt_string descriptor{};
};

std::vector<piece*> make_pieces(const std::vector<std::string>& texts) {
    std::vector<piece*> out;
    for (const std::string& t : texts) {
        piece* p = new piece{t};
        p->descriptor.data = reinterpret_cast<uint8_t*>(p->bytes.data());
        p->descriptor.length = static_cast<int32_t>(p->bytes.size());
        p->descriptor.read_only = 1;
        out.push_back(p);
    }
    return out;
}

// The first visit's menu, one entry per printed piece; "" ends a screen line.
const std::vector<std::string> menu_texts = {
    "PLAYER WINS",
    " ",
    "0 ",
    "TIMES!!",
    "",
    "HIGHEST WIN SCORE:",
    " ",
    "0 ",
    "",
    "Choose 2 spells, spell skill left:",
    " ",
    "33 ",
    "",
    "life left:",
    " ",
    "1700 ",
    "",
    "q - HEAL          i - SING",
    "",
    "w - HEALMORE      J - SORE",
    "",
    "e - HURT          k - MIND",
    "",
    "r - HURTMORE      l - PSYCHIC",
    "",
    "t - HELL",
    "",
    "y - STING",
    "",
    "u - STINGMORE",
    "",
    "---spell selected: ",
    "",
    "--------------------",
    "",
    "1 - Set as spell 1 | 2 - set as spell 2",
    "",
    "spell 1: ",
    "",
    "|uses left:",
    " ",
    "0 ",
    "",
    "spell 2: ",
    "",
    "|uses left:",
    " ",
    "0 ",
    "",
    "press x when done",
    "",
};

void print_pieces(const std::vector<piece*>& pieces) {
    for (piece* p : pieces) {
        if (p->bytes.empty()) {
            print_text(&p->descriptor, true);
        } else {
            fit_on_line(&p->descriptor);
            print_text(&p->descriptor, false);
        }
    }
}

void start_screen() {
    pending_error.store(0);
    frame_thread_started.store(0);
    screen_startup();
}

void menu_screen(benchmark::State& state) {
    start_screen();
    const std::vector<piece*> pieces = make_pieces(menu_texts);
    for (auto _ : state) {
        clear_screen(0, 0, 0);
        print_pieces(pieces);
        benchmark::DoNotOptimize(text_video_area[0]);
    }
}
BENCHMARK(menu_screen);

// 25 lines of 80 characters from the top: fills the region and scrolls it.
void full_screen_scrolling(benchmark::State& state) {
    start_screen();
    std::vector<std::string> lines;
    for (int row = 0; row < 25; ++row) lines.push_back(std::string(80, static_cast<char>('A' + row)));
    const std::vector<piece*> pieces = make_pieces(lines);
    for (auto _ : state) {
        for (piece* p : pieces) print_text(&p->descriptor, true);
        benchmark::DoNotOptimize(text_video_area[0]);
    }
}
BENCHMARK(full_screen_scrolling);

void clear_whole_screen(benchmark::State& state) {
    start_screen();
    for (auto _ : state) {
        clear_screen(0, 0, 0);
        benchmark::DoNotOptimize(text_video_area[0]);
    }
}
BENCHMARK(clear_whole_screen);

void screen_start_up(benchmark::State& state) {
    for (auto _ : state) start_screen();
}
BENCHMARK(screen_start_up);

// Runs once: the tables are built on first use only.
void blend_tables_first_build(benchmark::State& state) {
    for (auto _ : state) ensure_blend_tables();
}
BENCHMARK(blend_tables_first_build)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
