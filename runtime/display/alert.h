// The runtime's internal-failure box: modal, caption "Alert", an OK button.
// Used by the renderer, the frame builder and the handle lists.
#pragma once

#include <cstdint>

void alert(const char* text);
void alert_number(int64_t n);  // n in decimal
