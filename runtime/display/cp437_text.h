// Code page 437 as text, for whatever shows the page as characters: the terminal front
// ends and a replay's screens.txt.
#pragma once

#include <cstdint>

// UTF-8 text of a code page 437 character (0 reads as a space).
const char* cp437_utf8(uint8_t code);
// Plain ASCII stand-in for a terminal without UTF-8.
char cp437_ascii(uint8_t code);
// The code page 437 character for a Unicode code point, or -1 when it has none.
int cp437_from_unicode(uint32_t code_point);
// Whether the locale environment (LC_ALL, else LC_CTYPE, else LANG) names UTF-8.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);
