// The US keyboard layout's character of a key by its place: the window front ends give it
// for a key whose own layout's character the game has no key for (Cyrillic, Greek, Hebrew,
// Arabic letters), so the game plays without switching layouts. Pure: no system calls.
#pragma once

// The character of the main block's key with PC scan code `scan_code` (set 1: 0x10 is the
// key where a US keyboard has Q; an X11 key code of the evdev driver is this plus 8), with
// or without Shift; -1 for a key with no character there.
int us_layout_character(unsigned scan_code, bool shift);
