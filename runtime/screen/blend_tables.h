// The blend tables of 32-bit drawing (blend_tables.cpp).
#pragma once

#include <atomic>
#include <cstdint>

// blend_table[a][n][o] (16 MiB) and alpha_table[i][j] (64 KiB). Making a 32-bit image
// marks them wanted; they are computed on first use by ensure_blend_tables (any blended
// drawing calls it first), so start-up does not pay for the 16 MiB.
extern uint8_t* blend_table;
extern uint8_t* alpha_table;
extern uint8_t* alpha_row_127;  // alpha_table + 127 * 256
extern uint8_t* alpha_row_128;  // alpha_table + 128 * 256
extern std::atomic<int32_t> blend_tables_wanted;
void build_blend_tables();   // fills both tables (once per run; later calls do nothing)
void ensure_blend_tables();  // build_blend_tables if not built yet; safe from any thread
bool blend_tables_built();
