// The seeding statement, whose asking form prints on the text page and reads the keyboard.
#pragma once

#include <cstdint>

// seed_kind 1 and 3 seed from `seed` (seed_random_given); any other kind asks the player.
void seed_random(double seed, int seed_kind);

// The seed prompt behind the asking form: prints the question, reads one signed 16-bit
// number typed on the text page. False when the reading was cut short (a runtime error
// or a stop request), and then the state stays as it was.
bool read_seed_from_user(int32_t* value);
