/*
 * Gives the game's numbered statements their common frame. statement_contract_enter takes the mark
 * for temporary strings, and end_statement releases back to it, so the mark has to be taken before
 * the first statement runs. Tests and prints both finish through end_statement, which means a
 * literal made for a comparison or a print lasts until its statement ends.
 */
#include "game/statement_contract.h"

#include <cmath>
#include <cstring>

#include "runtime/control/runtime_error.h"
#include "runtime/control/shared_flags.h"
#include "runtime/display/seed_prompt.h"
#include "runtime/screen/console.h"
#include "runtime/values/number_text.h"
#include "runtime/values/random_clock.h"
#include "runtime/values/string_ops.h"

namespace {
uint32_t statement_mark = 0;

rt_string* piece_text(const print_piece& p) {
    switch (p.kind) {
        case print_piece::literal_piece:
            return literal(p.literal);
        case print_piece::text_piece:
            return p.text;
        case print_piece::number_piece:
            break;
    }
    return string_concat(number_to_text(p.number), string_from_c_string(" "));
}
}  // namespace

void statement_contract_enter() {
    statement_mark = temp_mark();
}

void end_statement(unsigned line) {
    release_temporaries(statement_mark);
    if (event_pending.load() != 0) statement_hook(line, 0, nullptr);
}

bool test_statement(unsigned line, bool condition) {
    // Sampled before end_statement, so the answer reflects the test's own evaluation and not
    // anything statement_hook does.
    bool failed = pending_error.load() != 0;
    end_statement(line);
    return condition || failed;
}

void print_statement(unsigned line, std::initializer_list<print_piece> pieces) {
    for (const print_piece& p : pieces) {
        if (pending_error.load() != 0) break;
        // Each piece gets a scratch string released by hand at the end of its pass; temporaries
        // from piece_text wait for end_statement.
        rt_string* scratch = string_new(0, false);
        string_assign(scratch, piece_text(p));
        fit_on_line(scratch);
        print_text(scratch, false);
        string_release(scratch);
    }
    print_text(empty_string, true);
    end_statement(line);
}

rt_string* literal(const char* text) {
    return string_from_literal(text, static_cast<uint32_t>(std::strlen(text)));
}

bool text_is(rt_string* variable, const char* text) {
    return string_equal(variable, literal(text)) != 0;
}

bool text_is_not(rt_string* variable, const char* text) {
    return string_not_equal(variable, literal(text)) != 0;
}

float random_below(double n) {
    // With n = 6 and a draw of 0.75 the product is 4.5, which floors to 4.
    float product = static_cast<float>(static_cast<double>(random_single()) * n);
    return std::floor(product);
}

void reseed_from_clock() {
    seed_random(timer_seconds(), 1);
}
