// An operation stream over a few string variables (heap and segment) and a stack of
// values (temporaries and references to the variables), run against a model of the
// values in std::string. After every step the storage invariants hold, every value
// and variable reads as its model, and every live temporary is registered.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "runtime/values/number_text.h"
#include "runtime/values/string_ops.h"
#include "runtime/values/string_storage.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// Applies random string operations to the runtime and the same operations to std::string models,
// then compares the two. Variables live for the whole input, while a stack holds the operands:
// references to variables, or temporaries with their own model. Operations pop their operands, and
// push_result works out whether the string returned is a variable or a temporary before pushing
// it. After every step check_everything compares all texts and matches the runtime's list of
// temporaries against the stack, so a leaked or wrongly freed temporary shows at once. Each input
// resets the storage before it creates its variables.
constexpr int variable_count = 6;       // 0-3 on the heap, 4-5 in the string segment
constexpr size_t max_value_length = 2048;
constexpr size_t max_stack = 24;
constexpr size_t segment_budget = 40000;  // live segment bytes, well below its 64 KiB

struct value {
    rt_string* s;
    int variable;       // >= 0: a reference to that variable; -1: a temporary
    std::string model;  // for temporaries
};

rt_string* variables[variable_count];
// Kept apart from the stack because a variable can have several references there. After an
// assignment they all read the new text through this one model.
std::string variable_models[variable_count];
std::vector<value> stack;
std::deque<std::string> literal_texts;  // constant text of literals, alive for the input
// Counts the segment variables made again by recreate_variable, not the two created at the start
// of the input.
int segment_variables_made = 0;

// The reference points into the value or the variable's model, so it ends when a popped value
// dies. Callers that pop and need the text later copy it.
const std::string& model_of(const value& v) {
    return v.variable >= 0 ? variable_models[v.variable] : v.model;
}

std::string bytes_of(const rt_string* s) {
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

rt_string* new_variable(int i) {
    return i >= 4 ? string_segment_new(0, false) : string_new(0, false);
}

// References on the stack are skipped, since their bytes are already counted with the variables.
// Temporaries in the segment are added one by one.
size_t live_segment_bytes() {
    size_t total = 0;
    for (int i = 0; i < variable_count; ++i)
        if (variables[i]->in_segment) total += static_cast<size_t>(variables[i]->length);
    for (const value& v : stack)
        if (v.variable < 0 && v.s->in_segment) total += static_cast<size_t>(v.s->length);
    return total;
}

// What an operation returned: one of the variables, or a temporary with `model`.
void push_result(rt_string* r, const std::string& model, const char* op) {
    FUZZ_CHECK(r != nullptr, "%s returned null", op);
    // Identity is decided by address: an operation may hand back a variable itself, for instance
    // when trimming finds no spaces. That result must be pushed as a reference, or it would be
    // counted as a temporary.
    for (int i = 0; i < variable_count; ++i) {
        if (r == variables[i]) {
            FUZZ_CHECK(variable_models[i] == model, "%s returned variable %d with the wrong value", op, i);
            stack.push_back({r, i, {}});
            return;
        }
    }
    FUZZ_CHECK(r->temporary == 1, "%s returned a string that is neither a variable nor a temporary", op);
    stack.push_back({r, -1, model});
}

value pop() {
    value v = stack.back();
    stack.pop_back();
    return v;
}

// Expects the stack to describe the storage exactly, so it may run only after a step has pushed
// its result and dropped what it consumed.
void check_everything(const char* op) {
    std::string problem;
    FUZZ_CHECK(string_storage_check(&problem), "after %s: %s", op, problem.c_str());
    for (int i = 0; i < variable_count; ++i) {
        const rt_string* s = variables[i];
        FUZZ_CHECK(s->temporary == 0 && s->temp_index == 0, "after %s: variable %d is registered as temporary", op, i);
        // A literal carries read_only, so assigning one to a variable must not hand that flag to
        // the target.
        FUZZ_CHECK(!s->read_only && !s->fixed_length, "after %s: variable %d has storage flags", op, i);
        FUZZ_CHECK(bytes_of(s) == variable_models[i], "after %s: variable %d reads \"%s\", model \"%s\"", op, i,
                   bytes_of(s).c_str(), variable_models[i].c_str());
        FUZZ_CHECK(s->in_segment == (i >= 4 ? 1 : 0), "after %s: variable %d changed area", op, i);
    }
    for (size_t k = 0; k < stack.size(); ++k) {
        const value& v = stack[k];
        if (v.variable >= 0) {
            FUZZ_CHECK(v.s == variables[v.variable], "after %s: stale variable reference", op);
            continue;
        }
        // Index 0 means not registered, so a live temporary has an index from 1 to count - 1, and
        // the list entry at that index must point back to it.
        FUZZ_CHECK(v.s->temporary == 1 && v.s->temp_index > 0 && v.s->temp_index < temp_list.count &&
                       temp_list.entries[v.s->temp_index] == v.s,
                   "after %s: stack value %zu is not a registered temporary", op, k);
        FUZZ_CHECK(bytes_of(v.s) == v.model, "after %s: stack value %zu reads \"%s\", model \"%s\"", op, k,
                   bytes_of(v.s).c_str(), v.model.c_str());
        // Two stack values sharing one temporary would mean that consuming one frees the other.
        // Comparing all pairs is affordable with at most 24 values.
        for (size_t j = k + 1; j < stack.size(); ++j)
            FUZZ_CHECK(stack[j].s != v.s, "after %s: one descriptor stands for two values", op);
    }
    // Consumed temporaries are gone: the live temporaries are exactly the stack's.
    size_t live = 0, held = 0;
    // Released entries can leave gaps marked dead_entry, so count alone does not tell how many
    // temporaries are alive.
    for (uint32_t i = 1; i < temp_list.count; ++i)
        if (temp_list.entries[i] != dead_entry) ++live;
    for (const value& v : stack)
        if (v.variable < 0) ++held;
    FUZZ_CHECK(live == held, "after %s: %zu live temporaries, %zu values hold one", op, live, held);
}

// The expected result of string_mid, with positions counted from 1. The sums are 64-bit because
// start and count may be anywhere in the int32_t range.
std::string model_mid(const std::string& m, int32_t start, int32_t count, bool count_given) {
    int64_t first = start, n;
    int64_t length = static_cast<int64_t>(m.size());
    if (count_given) {
        n = count;
        if (first <= 0) {
            // Positions before the text use up part of the count: start -2 with count 5 covers
            // positions -2 to 2, so n becomes 5 - 2 - 1 = 2 and the first two characters remain.
            n += first - 1;
            first = 1;
        }
        if (n <= 0 || first > length) return "";
        // Cuts a count that runs past the end: for "HELLO", start 4 and count 10, 4 + 10 - 1 = 13
        // is beyond 5, so n becomes 2 and the result is "LO".
        if (first + n - 1 > length) n = length - first + 1;
    } else {
        // Without a count, a start before the text costs nothing: it becomes 1 and the whole text
        // results.
        if (first <= 0) first = 1;
        n = length - first + 1;
        if (n <= 0) return "";
    }
    return m.substr(static_cast<size_t>(first - 1), static_cast<size_t>(n));
}

// Half of the draws lie near the lengths in use, including a few negative ones. The other half
// cover the full range, where careless arithmetic would overflow.
int32_t small_count(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-3, 40) : in.ConsumeIntegral<int32_t>();
}

// Needs a value on the stack. Pops it, computes the expected text from the model, calls one
// operation and pushes what it returns.
void derived_op(FuzzedDataProvider& in) {
    value a = pop();
    const std::string m = model_of(a);
    int kind = in.ConsumeIntegralInRange<int>(0, 6);
    rt_string* r = nullptr;
    std::string result;
    bool same = false;  // the operation must give back its argument itself
    const char* name = "";
    switch (kind) {
        case 0: {
            name = "string_upper";
            result = m;
            // Only the ASCII letters change. Bytes above 127 must pass through as they are.
            for (char& c : result)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            // Only an empty value is required to come back itself. "ABC" has nothing to change,
            // yet for a variable the result must still be a new string.
            same = m.empty();
            r = string_upper(a.s);
            break;
        }
        case 1: {
            name = "string_lower";
            result = m;
            for (char& c : result)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            same = m.empty();
            r = string_lower(a.s);
            break;
        }
        case 2: {
            name = "string_left";
            int32_t n = small_count(in);
            // A negative count keeps nothing. It is tested before the cast, which would turn -1
            // into a huge number and keep the whole text.
            size_t keep = n < 0 ? 0 : std::min(static_cast<size_t>(n), m.size());
            result = m.substr(0, keep);
            same = keep == m.size();
            r = string_left(a.s, n);
            break;
        }
        case 3: {
            name = "string_right";
            int32_t n = small_count(in);
            size_t keep = n < 0 ? 0 : std::min(static_cast<size_t>(n), m.size());
            result = m.substr(m.size() - keep);
            same = keep == m.size();
            r = string_right(a.s, n);
            break;
        }
        case 4: {
            name = "string_mid";
            int32_t start = small_count(in);
            int32_t count = small_count(in);
            bool given = in.ConsumeBool();
            result = model_mid(m, start, count, given);
            // Only the whole value (start 1 after clamping) gives the argument back.
            same = result.size() == m.size();
            r = string_mid(a.s, start, count, given);
            break;
        }
        case 5: {
            name = "string_ltrim";
            size_t skip = m.find_first_not_of(' ');
            result = skip == std::string::npos ? "" : m.substr(skip);
            // Only spaces are trimmed, not tabs. A text made of spaces alone becomes empty and is
            // therefore not the unchanged case.
            same = m.empty() || m[0] != ' ';
            r = string_ltrim(a.s);
            break;
        }
        default: {
            name = "string_rtrim";
            size_t last = m.find_last_not_of(' ');
            result = last == std::string::npos ? "" : m.substr(0, last + 1);
            same = m.empty() || m.back() != ' ';
            r = string_rtrim(a.s);
            break;
        }
    }
    if (same) FUZZ_CHECK(r == a.s, "%s of \"%s\" did not give its argument back", name, m.c_str());
    // A variable must stay as it was, so a changed text needs another string. A temporary has no
    // other user, and reusing it in place is accepted.
    if (!same && a.variable >= 0) FUZZ_CHECK(r != a.s, "%s changed variable %d in place", name, a.variable);
    push_result(r, result, name);
}

void assign_op(FuzzedDataProvider& in) {
    int target = in.ConsumeIntegralInRange<int>(0, variable_count - 1);
    const value& top = stack.back();
    // Checked before the pop, so that a refused assignment leaves the stack alone. The target's
    // old bytes are taken off first: with 39900 live, 100 in the target and 300 coming in, the
    // total is 40100 and the step is skipped.
    if (variables[target]->in_segment &&
        live_segment_bytes() - variable_models[target].size() + model_of(top).size() > segment_budget)
        return;
    value source = pop();
    std::string m = model_of(source);
    // A temporary source has already left the stack, so string_assign must also free it, or
    // check_everything will find one live temporary too many.
    rt_string* r = string_assign(variables[target], source.s);
    FUZZ_CHECK(r == variables[target], "string_assign did not return its target");
    variable_models[target] = m;
}

void recreate_variable(FuzzedDataProvider& in) {
    int i = in.ConsumeIntegralInRange<int>(0, variable_count - 1);
    // Each permanent segment string keeps its 4-byte pair: bound how many are made.
    if (i >= 4 && ++segment_variables_made > 2000) return;
    // References have to go before the release: they hold the old address, and the new variable
    // may get a different one.
    stack.erase(std::remove_if(stack.begin(), stack.end(), [i](const value& v) { return v.variable == i; }),
                stack.end());
    string_release(variables[i]);
    variables[i] = new_variable(i);
    variable_models[i].clear();
}

// Runs one operation and then all checks. An operation that lacks operands or room does nothing,
// but the checks still run.
void step(FuzzedDataProvider& in) {
    int op = in.ConsumeIntegralInRange<int>(0, 12);
    const char* name = "";
    switch (op) {
        case 0:
            name = "variable reference";
            if (stack.size() < max_stack) {
                int i = in.ConsumeIntegralInRange<int>(0, variable_count - 1);
                stack.push_back({variables[i], i, {}});
            }
            break;
        case 1:
        case 2: {
            name = op == 1 ? "string_new" : "string_segment_new";
            std::string bytes = in.ConsumeRandomLengthString(64);
            if (stack.size() >= max_stack) break;
            if (op == 2 && live_segment_bytes() + bytes.size() > segment_budget) break;
            rt_string* s = op == 1 ? string_new(static_cast<uint32_t>(bytes.size()), true)
                                   : string_segment_new(static_cast<uint32_t>(bytes.size()), true);
            if (!bytes.empty()) std::memcpy(s->data, bytes.data(), bytes.size());
            push_result(s, bytes, name);
            break;
        }
        case 3: {
            name = "string_from_literal";
            std::string text = in.ConsumeRandomLengthString(32);
            if (stack.size() >= max_stack) break;
            // A deque does not move its elements when it grows at the end. In a vector the strings
            // would move, and short texts kept inside the string object would change address under
            // the literals.
            literal_texts.push_back(text);
            const std::string& kept = literal_texts.back();
            rt_string* s = string_from_literal(kept.data(), static_cast<uint32_t>(kept.size()));
            FUZZ_CHECK(s->read_only == 1 && s->data == reinterpret_cast<const uint8_t*>(kept.data()),
                       "a literal does not refer to its constant text");
            push_result(s, kept, name);
            break;
        }
        case 4: {
            name = "number_to_text";
            float f = in.ConsumeFloatingPoint<float>();
            if (stack.size() >= max_stack) break;
            rt_string* s = number_to_text(f);
            // The model is the returned text itself, since the digits do not matter here: what is
            // tested is that the bytes stay intact while later operations move storage around.
            push_result(s, bytes_of(s), name);
            break;
        }
        case 5: {
            name = "string_concat";
            if (stack.size() < 2) break;
            const value& b = stack[stack.size() - 1];
            const value& a = stack[stack.size() - 2];
            if (model_of(a).size() + model_of(b).size() > max_value_length) break;
            // The references a and b above are dead after these pops. From here on the models are
            // read from the popped copies.
            value right = pop();
            value left = pop();
            std::string m = model_of(left) + model_of(right);
            rt_string* r = string_concat(left.s, right.s);
            // The order settles the case of two empty values: the left one must come back. The
            // operand not returned is consumed, which the count of live temporaries confirms.
            if (model_of(right).empty())
                FUZZ_CHECK(r == left.s, "concatenating an empty right value did not return the left one");
            else if (model_of(left).empty())
                FUZZ_CHECK(r == right.s, "concatenating to an empty left value did not return the right one");
            if (r != left.s && r != right.s) FUZZ_CHECK(r->temporary, "a new concatenation is not temporary");
            push_result(r, m, name);
            break;
        }
        case 6:
            name = "derived value";
            if (!stack.empty()) derived_op(in);
            break;
        case 7:
            name = "string_assign";
            if (!stack.empty()) assign_op(in);
            break;
        case 8: {
            name = "string_equal";
            if (stack.size() < 2) break;
            const value& a = stack[stack.size() - 1];
            const value& b = stack[stack.size() - 2];
            // True is -1 and false is 0. Comparing must not consume its operands, so both stay on
            // the stack and are checked again after the step.
            int32_t expected = model_of(a) == model_of(b) ? -1 : 0;
            FUZZ_CHECK(string_equal(a.s, b.s) == expected, "string_equal of \"%s\" and \"%s\"",
                       model_of(a).c_str(), model_of(b).c_str());
            FUZZ_CHECK(string_not_equal(a.s, b.s) == (expected == 0 ? -1 : 0), "string_not_equal disagrees");
            break;
        }
        case 9: {
            name = "string_release";
            if (stack.empty()) break;
            value v = pop();
            // A reference is just dropped, since the variable still owns its string. Only a
            // temporary is released.
            if (v.variable < 0) string_release(v.s);
            break;
        }
        case 10: {
            name = "release_temporaries";
            // A mark releases the temporaries with that index or a higher one: mark 3 keeps 1 and
            // 2, and a mark equal to count releases nothing.
            uint32_t mark = in.ConsumeIntegralInRange<uint32_t>(1, temp_list.count);
            int32_t pass = in.ConsumeIntegral<int32_t>();
            // The survivors are picked before the call, because temp_index has to be read while
            // the descriptors are still alive.
            std::vector<value> kept;
            for (const value& v : stack)
                if (v.variable >= 0 || v.s->temp_index < mark) kept.push_back(v);
            FUZZ_CHECK(release_temporaries(mark, pass) == pass, "release_temporaries changed its pass-through value");
            stack = kept;
            break;
        }
        case 11:
            name = "recreate variable";
            recreate_variable(in);
            break;
        default:
            name = "drop";
            // Only a reference may be dropped without a call. Dropping a temporary this way would
            // leave it live with no stack value holding it.
            if (!stack.empty() && stack.back().variable >= 0) stack.pop_back();
            break;
    }
    check_everything(name);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_headless_platform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Small starting sizes so that compaction, heap growth and list growth all happen.
    size_t heap_bytes = in.ConsumeIntegralInRange<size_t>(64, 4096);
    uint32_t list_capacity = in.ConsumeIntegralInRange<uint32_t>(2, 64);
    // Discards what the previous input left before the stack and the literal texts are cleared.
    // The variables must be created after it, in the new storage.
    string_storage_reset(heap_bytes, list_capacity);
    stack.clear();
    literal_texts.clear();
    segment_variables_made = 0;
    const uint32_t mark = temp_mark();
    for (int i = 0; i < variable_count; ++i) {
        variables[i] = new_variable(i);
        variable_models[i].clear();
    }
    check_everything("start");
    while (in.remaining_bytes() > 0) step(in);
    release_temporaries(mark);
    stack.clear();
    // The variables are permanent and not in the list, so after the release the count must be back
    // at the mark taken before they were made.
    FUZZ_CHECK(temp_list.count == mark, "temporaries left after release_temporaries");
    check_everything("end");
    return 0;
}
