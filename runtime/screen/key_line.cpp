// The function-key label line (key_line.h).
#include "runtime/screen/key_line.h"

int32_t key_line_redraw = 0;
int32_t key_line_wanted = 0;
int32_t key_line_shown = 0;

void refresh_key_line() {
    if (key_line_redraw) {
        key_line_redraw = 0;
        if (!key_line_wanted) return;
    } else {
        if (key_line_wanted == key_line_shown) return;
    }
    key_line_shown = key_line_wanted;
    // Drawing the labels would follow; nothing in this program turns the line on.
}
