// The built-in colour tables: the VGA default 256-colour table and the EGA 64-colour set.
// The stored forms (0x00RRGGBB) are computed at compile time from the VGA 6-bit levels;
// palettes_startup makes the working copies with alpha 0xFF in every entry.
#pragma once

#include <cstdint>

// 6-bit VGA level to 8 bits: round(v * 255 / 63). v * 255 / 63 is never exactly half-way
// (63 is odd), so the rounding direction of ties does not matter.
constexpr uint32_t vga_level_to_8bit(uint32_t v) {
    return (v * 255 * 2 + 63) / 126;
}

// Stored tables, 0x00RRGGBB.
extern const uint32_t* const palette_256_stored;  // 256 entries
extern const uint32_t* const palette_64_stored;   // 64 entries

// Working tables, 0xFFRRGGBB, read-only after palettes_startup.
extern uint32_t palette_256[256];
extern uint32_t palette_64[64];

void palettes_startup();
