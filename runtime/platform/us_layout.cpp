// The US layout's characters by scan code: see us_layout.h.
#include "runtime/platform/us_layout.h"

namespace {
// From scan code 0x02 (the 1 key) to 0x39 (Space): plain and shifted, a space for none.
constexpr char plain[] = "1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./    ";
constexpr char shifted[] = "!@#$%^&*()_+  QWERTYUIOP{}  ASDFGHJKL:\"~ |ZXCVBNM<>?    ";
constexpr unsigned first_scan = 0x02;
constexpr unsigned space_scan = 0x39;
}  // namespace

int us_layout_character(unsigned scan_code, bool shift) {
    if (scan_code == space_scan) return ' ';
    if (scan_code < first_scan || scan_code - first_scan >= sizeof plain - 1) return -1;
    const char c = (shift ? shifted : plain)[scan_code - first_scan];
    return c == ' ' ? -1 : static_cast<unsigned char>(c);
}
