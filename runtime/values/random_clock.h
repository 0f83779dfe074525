// The 24-bit random generator and the seconds-since-midnight clock.
#pragma once

#include <cstdint>

float random_single(float argument = 0.0f, bool argument_given = false);
void seed_random(double seed, int seed_kind);
double timer_seconds(double accuracy = 0.0, bool accuracy_given = false);

// generator state (24 bits), visible for tests
extern uint32_t random_state;
