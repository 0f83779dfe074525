// Key event sequences: presses and releases of any key code (and the window layer's
// character and special-key callbacks), lock states changing under check_lock_keys,
// and read_key, against a model of the BIOS queue. After every step head and tail are
// even offsets inside the buffer, at most 15 entries wait, the waiting entries are the
// model's, read_key gives 0-2 bytes of the oldest entry, and only the keyboard bytes of
// low memory change.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "runtime/control/low_memory.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/key_translation.h"
#include "runtime/display/keyboard.h"
#include "runtime/platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// Head and tail are each stored as two bytes, low byte first. They hold offsets counted from
// 0x400, so slot 30 is the entry at 0x41E and slot 60 the one at 0x43C.
constexpr size_t head_at = 0x41A;
constexpr size_t tail_at = 0x41C;
// Slots 30 to 60 in steps of 2 make 16 places, but equal head and tail mean an empty queue, so one
// place stays free and at most 15 entries can wait.
constexpr int first_slot = 30;
constexpr int last_slot = 60;

int lock_states[pk_count];
// Stands in for the platform's key state query, so the lock states come from the fuzz input and a
// finding repeats on any machine. The id indexes lock_states directly and must be below pk_count.
int fake_key_state(platform_key_state_id id) {
    return lock_states[id];
}

// The entries that should be waiting, oldest at the front. after_press appends, the read_key step
// pops, and check_queue compares the whole of it with low memory.
std::deque<key_entry> model;
// Copy of low memory taken just after keyboard_startup; a byte outside the keyboard area must
// still equal it after each step.
std::vector<uint8_t> low_before;

// Key codes with a meaning of their own: modifiers, lock states, Pause, Break, SysReq,
// Scroll Lock, Insert, F4, Enter, the character 0.
const int32_t special_codes[] = {100019, 100296, 100300, 100301, 100302, 100303, 100304, 100305,
                                 100306, 100307, 100308, 100317, 100318, 200011, 200012, 200013,
                                 0x5200, 0x3E00, 13,     0,      0x5300, 10,     127};

// Wraps only from the last slot: 58 gives 60, and 60 gives 30.
int next_slot(int at) {
    return at + 2 == last_slot + 2 ? first_slot : at + 2;
}

// The two flag bytes, then head, tail and the buffer in one run. The last slot's second byte lies
// at 0x400 + 60 + 1 = 0x43D, hence the exclusive end 0x43E.
bool allowed_low_memory_byte(size_t at) {
    return at == bios_keyboard_flags_offset || at == bios_keyboard_flags_offset + 1 ||
           (at >= head_at && at < 0x43E);
}

// Compares the queue in low memory with the model. The range and evenness checks come before the
// walk because it ends only by meeting tail: from an odd or out-of-range offset it could miss
// tail.
void check_queue(const char* op) {
    int head = low_memory[head_at], tail = low_memory[tail_at];
    FUZZ_CHECK(low_memory[head_at + 1] == 0 && low_memory[tail_at + 1] == 0,
               "after %s: high byte of head/tail set", op);
    FUZZ_CHECK(head >= first_slot && head <= last_slot && head % 2 == 0, "after %s: head %d", op, head);
    FUZZ_CHECK(tail >= first_slot && tail <= last_slot && tail % 2 == 0, "after %s: tail %d", op, tail);
    size_t waiting = 0;
    // With head 58 and tail 32 this visits 58, 60 and 30, which are the entries at 0x43A, 0x43C
    // and 0x41E.
    for (int at = head; at != tail; at = next_slot(at)) {
        // Checked before the model is indexed, so a surplus entry in low memory is reported
        // instead of read past the model's end.
        FUZZ_CHECK(waiting < model.size(), "after %s: more entries waiting than were queued", op);
        const key_entry& e = model[waiting];
        FUZZ_CHECK(low_memory[0x400 + at] == e.first && low_memory[0x401 + at] == e.second,
                   "after %s: entry %zu reads (%d, %d), queued (%d, %d)", op, waiting, low_memory[0x400 + at],
                   low_memory[0x401 + at], e.first, e.second);
        ++waiting;
    }
    FUZZ_CHECK(waiting == model.size(), "after %s: %zu entries waiting, %zu queued", op, waiting,
               model.size());
    FUZZ_CHECK(waiting <= 15, "after %s: %zu entries waiting", op, waiting);
    for (size_t at = 0x400; at < 0x500; ++at)
        FUZZ_CHECK(allowed_low_memory_byte(at) || low_memory[at] == low_before[at],
                   "after %s: low memory 0x%zx written", op, at);
}

// Rebuilds both flag bytes from the held keys. The bytes must be up to date, so the caller runs
// update_keyboard_flags first. Holding only 100306 gives first = 0x04 (shared with 100305) and
// second = 0x01 (its own bit).
void check_flag_bytes() {
    // The comparison turns the result into a bool, so each key can set just its own bit when
    // shifted.
    auto down = [](int32_t k) { return key_is_down(k) != 0; };
    uint8_t first =
        static_cast<uint8_t>(down(100303) | down(100304) << 1 | (down(100305) || down(100306)) << 2 |
                             (down(100307) || down(100308)) << 3 | down(200011) << 4 | down(100300) << 5 |
                             down(100301) << 6 | down(200012) << 7);
    uint8_t second = static_cast<uint8_t>(down(100306) | down(100308) << 1 | down(100317) << 2 |
                                          down(100019) << 3 | down(100302) << 4 | down(0x5200) << 7);
    FUZZ_CHECK(keyboard_flags_byte(1) == first && keyboard_flags_byte(2) == second,
               "flag bytes 0x%02x 0x%02x, held keys say 0x%02x 0x%02x", keyboard_flags_byte(1),
               keyboard_flags_byte(2), first, second);
}

// Five of the six choices aim at small groups of codes, because a random 32-bit value would hardly
// ever hit one. The last still allows any value, negative ones included.
int32_t pick_key(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return in.ConsumeIntegral<uint8_t>();
        case 1:
            return in.ConsumeIntegral<uint8_t>() << 8;
        case 2:
            return in.ConsumeIntegralInRange<int32_t>(100256, 100271);
        case 3:
            return in.ConsumeIntegralInRange<int32_t>(200000, 200013);
        case 4:
            return in.PickValueInArray(special_codes);
        default:
            return in.ConsumeIntegral<int32_t>();
    }
}

// Codes outside this range do not count, so a plain key must be queued as itself even while one of
// them is down.
bool modifier_held() {
    for (int32_t k = 100303; k <= 100308; ++k)
        if (key_is_down(k)) return true;
    return false;
}

// A press appends at most one entry, or none when the queue is full; the head stays.
void after_press(int head, int tail, const char* op) {
    // head and tail are the offsets from before the press; these are the ones after it.
    int new_head = low_memory[head_at], new_tail = low_memory[tail_at];
    FUZZ_CHECK(new_head == head, "%s moved the head", op);
    FUZZ_CHECK(key_wake.load() == 1, "%s did not set key_wake", op);
    // An unmoved tail is accepted here, since a full queue or a key that queues nothing leaves it
    // alone. The plain key check in step is stricter.
    if (new_tail == tail) return;
    FUZZ_CHECK(new_tail == next_slot(tail), "%s moved the tail from %d to %d", op, tail, new_tail);
    FUZZ_CHECK(model.size() < 15, "%s queued into a full queue", op);
    // The entry is copied from the slot the old tail named, so the model takes over whatever was
    // queued. Later checks then show whether it stays unchanged until it is read.
    model.push_back({low_memory[0x400 + tail], low_memory[0x401 + tail]});
}

// One random operation, then the checks common to all. Choosing the operation uses up at least one
// input byte, which is what ends the caller's loop.
void step(FuzzedDataProvider& in) {
    const int head = low_memory[head_at], tail = low_memory[tail_at];
    const char* name = "";
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
        case 0:
        case 1:
        case 2: {
            name = "key_press";
            int32_t k = pick_key(in);
            // A printable key with no modifier held and no pause is queued as itself.
            bool plain = k >= 32 && k <= 126 && !modifier_held() && (pause_active.load() & 1) == 0;
            // Taken before the press, because after_press may add to the model.
            bool was_full = model.size() == 15;
            // Cleared first, so the 1 that after_press demands can only come from this press.
            key_wake.store(0);
            key_press(k);
            after_press(head, tail, name);
            if (k != 0) FUZZ_CHECK(key_is_down(k) == 1, "key %d is not down after its press", k);
            if (plain && !was_full) {
                // The tail test stands first: once the tail has moved, after_press has pushed an
                // entry and model.back() is valid.
                FUZZ_CHECK(low_memory[tail_at] != tail && model.back().first == k && model.back().second != 0,
                           "plain key %d was not queued as itself", k);
            }
            break;
        }
        case 3: {
            name = "key_release";
            // The key need not be down; releasing one that was never pressed must leave the queue
            // alone too.
            int32_t k = pick_key(in);
            key_release(k);
            FUZZ_CHECK(low_memory[head_at] == head && low_memory[tail_at] == tail,
                       "key_release moved the queue");
            break;
        }
        case 4: {
            name = "on_key_down/on_special_down";
            key_wake.store(0);
            if (in.ConsumeBool()) {
                on_key_down(in.ConsumeIntegral<uint8_t>(), 0, 0);
                after_press(head, tail, name);
            } else {
                int special = in.ConsumeIntegralInRange<int>(-2, 130);
                on_special_down(special, 0, 0);
                // A special code may be ignored altogether, with no wake and no entry. after_press
                // insists on key_wake, so it runs only if the callback did something.
                if (low_memory[tail_at] != tail || key_wake.load()) after_press(head, tail, name);
            }
            break;
        }
        case 5: {
            name = "on_key_up/on_special_up";
            if (in.ConsumeBool())
                on_key_up(in.ConsumeIntegral<uint8_t>(), 0, 0);
            else
                on_special_up(in.ConsumeIntegralInRange<int>(-2, 130), 0, 0);
            FUZZ_CHECK(low_memory[head_at] == head && low_memory[tail_at] == tail,
                       "a key release moved the queue");
            break;
        }
        case 6:
        case 7: {
            name = "read_key";
            // An empty queue makes read_key wait briefly for a key: only read a waiting
            // entry, or read while an error is pending (which returns at once).
            bool with_error = in.ConsumeIntegralInRange<int>(0, 7) == 0;
            // Leaves before pending_error is set or a mark is taken, so there is nothing to undo.
            if (model.empty() && !with_error) break;
            if (with_error) pending_error.store(5);
            // The mark comes before read_key so that release_temporaries can drop the result,
            // after the last check that looks at r.
            const uint32_t mark = temp_mark();
            rt_string* r = read_key();
            FUZZ_CHECK(r != nullptr && r->length >= 0 && r->length <= 2, "read_key gave %d bytes",
                       r ? r->length : -1);
            if (with_error) {
                FUZZ_CHECK(r->length == 0 && low_memory[head_at] == head,
                           "read_key took a key with an error pending");
            } else {
                // A copy, not a reference, because pop_front destroys the element while the checks
                // below still need it.
                key_entry e = model.front();
                model.pop_front();
                FUZZ_CHECK(low_memory[head_at] == next_slot(head), "read_key moved the head from %d to %d",
                           head, low_memory[head_at]);
                // (97, 30) must read as the single byte 97, (0, 59) as the two bytes 0 and 59, and
                // (0, 0) as a single 0 byte.
                if (e.first != 0 || e.second == 0) {
                    FUZZ_CHECK(r->length == 1 && r->data[0] == e.first, "read_key of (%d, %d) gave %d bytes",
                               e.first, e.second, r->length);
                } else {
                    FUZZ_CHECK(r->length == 2 && r->data[0] == 0 && r->data[1] == e.second,
                               "read_key of (0, %d) gave %d bytes", e.second, r->length);
                }
            }
            // Left set, the error would make the next ordinary read return without taking a key,
            // and its head check would fail.
            pending_error.store(0);
            release_temporaries(mark);
            break;
        }
        default: {
            name = "check_lock_keys";
            for (int& s : lock_states) s = in.ConsumeBool() ? 1 : 0;
            key_wake.store(0);
            check_lock_keys();
            // Lock states never queue anything.
            FUZZ_CHECK(low_memory[tail_at] == tail && low_memory[head_at] == head,
                       "check_lock_keys moved the queue");
            // The flag bytes are compared only here, right after this call has brought them in
            // line with the held keys.
            update_keyboard_flags();
            check_flag_bytes();
            break;
        }
    }
    // Break, Alt+F4 and Pause set these; they would stop the program: start over.
    program_stopping.store(0);
    // pause_active is not reset between steps, so a pause can outlast the step that began it; the
    // plain key test looks at it for that reason.
    close_requests.store(0);
    event_pending.store(0);
    check_queue(name);
}
}  // namespace

// libFuzzer calls this once, before the first input. Strings must be started here because read_key
// returns one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_headless_platform();
    strings_startup();
    platform_key_state_override = fake_key_state;
    return 0;
}

// Many inputs run in one process, so the globals are set back first; otherwise a finding could
// depend on earlier inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    for (int& s : lock_states) s = 0;
    pause_active.store(0);
    program_stopping.store(0);
    close_requests.store(0);
    // The first input value fixes this setting for the whole sequence.
    program_handles_close.store(in.ConsumeBool() ? 1 : 0);
    event_pending.store(0);
    pending_error.store(0);
    display_mode.store(0);
    display_mode_request.store(-1);
    smooth_scaling.store(0);
    keyboard_startup();
    model.clear();
    // Taken after keyboard_startup, so the bytes it writes belong to the baseline.
    low_before.assign(low_memory, low_memory + low_memory_size);
    // The model is empty at this point, so this demands that keyboard_startup leaves head equal to
    // tail.
    check_queue("keyboard_startup");
    while (in.remaining_bytes() > 0) step(in);
    // 0x400-0x4FF is checked byte by byte after each step; the rest must be untouched.
    FUZZ_CHECK(std::memcmp(low_memory, low_before.data(), 0x400) == 0 &&
                   std::memcmp(low_memory + 0x500, low_before.data() + 0x500, low_memory_size - 0x500) == 0,
               "low memory outside the keyboard area was written");
    return 0;
}
