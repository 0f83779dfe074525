/*
 * Shows a text, or a number first printed in decimal, in the modal box captioned "Alert".
 */
#include "runtime/display/alert.h"

#include <cinttypes>
#include <cstdio>

#include "runtime/control/runtime_error.h"
#include "runtime/platform/platform.h"

void alert(const char* text) {
    show_message_box(text, "Alert", mb_style_ok);
}

void alert_number(int64_t n) {
    char text[24];
    snprintf(text, sizeof text, "%" PRId64, n);
    alert(text);
}
