// How every statement of the game routine is wrapped: after its work the statement's
// temporary strings are released and, when an event is pending, statement_hook is
// called with the statement's line number. Tests that leave a runtime error pending
// count as true. Printing statements print piece by piece.
#pragma once

#include <initializer_list>

#include "runtime/values/rt_string.h"

// Takes the mark that every statement releases temporaries back to.
void statement_contract_enter();

// End of a statement (or a label statement, which has no work of its own).
void end_statement(unsigned line);

// End of a test: true when the condition holds or its evaluation left an error pending.
bool test_statement(unsigned line, bool condition);

// A printed piece: a literal, a text variable or a number (its text and one space).
// Implicit, so that a print statement reads as its list of pieces.
struct print_piece {
    enum kind_t { literal_piece, text_piece, number_piece };
    print_piece(const char* words) : kind(literal_piece), literal(words) {}
    print_piece(rt_string* variable) : kind(text_piece), text(variable) {}
    print_piece(float value) : kind(number_piece), number(value) {}
    kind_t kind;
    const char* literal = nullptr;
    rt_string* text = nullptr;
    float number = 0.0f;
};

// Prints the pieces in order, each kept whole on a line, then ends the line. Once an
// error is pending the remaining pieces are skipped.
void print_statement(unsigned line, std::initializer_list<print_piece> pieces);

// A literal as a temporary runtime string.
rt_string* literal(const char* text);
// Comparisons of a text variable with a literal.
bool text_is(rt_string* variable, const char* text);
bool text_is_not(rt_string* variable, const char* text);

// A numeric result stored into a game variable: evaluated in double, rounded once.
inline float stored(double value) {
    return static_cast<float>(value);
}

// The second statement of a random integer below n (the first reseeds):
// floor of random_single() * n, the product rounded to a 32-bit float first.
float random_below(double n);
// The first statement: reseed the generator from the clock.
void reseed_from_clock();
