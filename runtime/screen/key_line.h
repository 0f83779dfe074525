// The function-key label line at the foot of the text page: redraw request, wanted and
// shown states (never on in this program). Clearing the page and changing the mode ask
// for a redraw.
#pragma once

#include <cstdint>

extern int32_t key_line_redraw;
extern int32_t key_line_wanted;
extern int32_t key_line_shown;
void refresh_key_line();
