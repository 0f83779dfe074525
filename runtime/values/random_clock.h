// The 24-bit random generator and the seconds-since-midnight clock.
#pragma once

#include <cstdint>

float random_single(float argument = 0.0f, bool argument_given = false);
void seed_random(double seed, int seed_kind);
double timer_seconds(double accuracy = 0.0, bool accuracy_given = false);

// generator state (24 bits), visible for tests
extern uint32_t random_state;
// the start value; the reset form of seeding keeps its low byte
extern const uint32_t random_default_state;

// The seed prompt behind seed_random's asking form: prints the question, reads one
// signed 16-bit number typed on the text page. False when the reading was cut short
// (a runtime error or a stop request), and then the state stays as it was.
bool read_seed_from_user(int32_t* value);
