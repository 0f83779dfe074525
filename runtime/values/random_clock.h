// The 24-bit random generator and the seconds-since-midnight clock.
#pragma once

#include <cstdint>

float random_single(float argument = 0.0f, bool argument_given = false);
// The seeding forms with a given seed: 1 keeps the state's low byte, 3 (the reset form)
// takes the start value's. The asking form is seed_random (seed_prompt.h), which reads
// the number from the keyboard.
void seed_random_given(double seed, int seed_kind);
// A typed seed (not folded like a given one) becomes the upper 16 bits of the state.
void seed_random_typed(int32_t value);
double timer_seconds(double accuracy = 0.0, bool accuracy_given = false);

// generator state (24 bits), visible for tests
extern uint32_t random_state;
// the start value; the reset form of seeding keeps its low byte
extern const uint32_t random_default_state;
