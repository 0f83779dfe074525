// The cost of recording: one key written to the replay file (formatted, written and
// flushed to the kernel, as --record does at every key the game takes), and reading a
// whole recorded game.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/control/replay.h"

namespace {
void record_key(benchmark::State& state) {
    char path[] = "/tmp/sb_replay_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    std::string why;
    if (fd >= 0) replay_record_to(path);
    if (fd < 0 || !replay_record_start(&why)) {
        state.SkipWithError("no scratch file");
        return;
    }
    replay_record_header(0, replay_wins_absent, nullptr, 0);
    uint32_t t = 0;
    for (auto _ : state) replay_note_key(t += 300, 'q', 16);
    replay_mode = replay_off;
    std::remove(path);
    std::remove((std::string(path) + ".partial").c_str());  // when no key was written
}
BENCHMARK(record_key);

void parse_whole_game(benchmark::State& state) {
    std::ifstream in(SB_WHOLE_GAME_REPLAY, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string whole = text.str();
    replay_script script;
    std::string why;
    for (auto _ : state) {
        benchmark::DoNotOptimize(replay_parse(whole.data(), whole.size(), &script, &why));
    }
    state.counters["steps"] = static_cast<double>(script.events.size());
}
BENCHMARK(parse_whole_game);
}  // namespace
