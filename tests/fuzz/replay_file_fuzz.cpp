// The replay file's parser on arbitrary bytes: it never crashes; a refusal gives one
// line; an accepted file has times that never go back, an end only as its last step,
// and written back step by step it reads as the same steps.
#include <cstdint>
#include <string>

#include "runtime/control/replay.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replay_script script;
    std::string why;
    const bool ok = replay_parse(reinterpret_cast<const char*>(data), size, &script, &why);
    if (!ok) {
        FUZZ_CHECK(!why.empty() && why.find('\n') == std::string::npos, "refusal without one line: \"%s\"",
                   why.c_str());
        return 0;
    }
    FUZZ_CHECK(script.start_ms_of_day >= 0 && script.start_ms_of_day < 86400000, "start %d",
               script.start_ms_of_day);
    std::string text = "spellbattle-replay 1\ns " + std::to_string(script.start_ms_of_day) + "\nh absent\n";
    uint64_t previous = 0;
    for (size_t i = 0; i < script.events.size(); ++i) {
        const replay_event& e = script.events[i];
        FUZZ_CHECK(e.time >= previous, "step %zu goes back in time", i);
        FUZZ_CHECK(e.kind != replay_end || i + 1 == script.events.size(), "an end before the last step");
        text += replay_step_text(e, previous);
        previous = e.time;
    }
    replay_script again;
    FUZZ_CHECK(replay_parse(text.data(), text.size(), &again, &why), "written back, refused: %s",
               why.c_str());
    FUZZ_CHECK(again.events.size() == script.events.size(), "written back, %zu steps instead of %zu",
               again.events.size(), script.events.size());
    for (size_t i = 0; i < again.events.size(); ++i) {
        const replay_event& a = again.events[i];
        const replay_event& b = script.events[i];
        FUZZ_CHECK(a.kind == b.kind && a.time == b.time && a.polls == b.polls && a.first == b.first &&
                       a.second == b.second && a.value == b.value,
                   "step %zu reads back differently", i);
    }
    return 0;
}
