// Frame building on the default 80x25 text screen: a whole frame, an incremental frame
// with one changed cell, and the check of an unchanged page (the idle case, 30 times a
// second). The renderer's side of the hand-over is played by renderer_pick_frame.
#include <benchmark/benchmark.h>

#include "runtime/control/shared_flags.h"
#include "runtime/display/frame_builder.h"
#include "runtime/screen/image_table.h"

namespace {
void fresh_screen() {
    frame_thread_started.store(0);
    screen_startup();
    frame_slots_reset();
    blink_counter.store(0);
    image_record* page = display_page;
    for (int i = 0; i < page->width * page->height; ++i) {
        page->pixels[i * 2] = static_cast<uint8_t>(i & 255);
        page->pixels[i * 2 + 1] = static_cast<uint8_t>((i * 7) & 0x7F);
    }
}

void full_text_frame(benchmark::State& state) {
    fresh_screen();
    for (auto _ : state) {
        previous_frame_valid.store(0);
        build_frame();
        benchmark::DoNotOptimize(renderer_pick_frame(nullptr));
    }
}
BENCHMARK(full_text_frame);

void one_changed_cell(benchmark::State& state) {
    fresh_screen();
    build_frame();
    renderer_pick_frame(nullptr);
    uint8_t* cell = display_page->pixels + (12 * 80 + 40) * 2;
    for (auto _ : state) {
        cell[0] = static_cast<uint8_t>(cell[0] + 1);
        build_frame();
        benchmark::DoNotOptimize(renderer_pick_frame(nullptr));
    }
}
BENCHMARK(one_changed_cell);

void unchanged_page(benchmark::State& state) {
    fresh_screen();
    build_frame();
    renderer_pick_frame(nullptr);
    for (auto _ : state) {
        build_frame();
        benchmark::DoNotOptimize(latest_frame_sequence.load());
    }
}
BENCHMARK(unchanged_page);
}  // namespace
