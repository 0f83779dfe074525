// blend_table and alpha_table of 32-bit drawing (image_table.h).
//
// blend_table[a][n][o] = x * n + (1 - x) * o with x = a / 255, where x and the sum are
// rounded to 32-bit floats and the result to the nearest integer, ties to even. With x a
// float, x * n, 1 - x, (1 - x) * o and their sum are all exact in double precision (at
// most 41 significant bits), so computing in double and rounding once to float gives the
// same float as the defined computation. The float is then rounded to an integer by
// adding and subtracting 2^23 (exact for 0 <= s < 2^23, ties to even in the default
// rounding mode), which keeps the inner loop free of library calls so it vectorises.
// The 16 MiB are built on first use rather than at start-up: nothing draws blended until
// a program asks for it, and the table costs tens of milliseconds of start-up otherwise.
#include "runtime/screen/blend_tables.h"

#include <cstdlib>
#include <mutex>

uint8_t* blend_table = nullptr;
uint8_t* alpha_table = nullptr;
uint8_t* alpha_row_127 = nullptr;
uint8_t* alpha_row_128 = nullptr;
std::atomic<int32_t> blend_tables_wanted{0};

namespace {
std::once_flag blend_once;
std::atomic<bool> blend_done{false};

void fill_blend_row(uint8_t* out, float x, int n) {
    const double xd = x;
    const double base = xd * n;
    const double keep = 1.0 - xd;
    for (int o = 0; o < 256; ++o) {
        const float sum = static_cast<float>(base + keep * o);
        const float rounded = (sum + 8388608.0f) - 8388608.0f;
        out[o] = static_cast<uint8_t>(static_cast<int>(rounded));
    }
}

void build_tables_once() {
    uint8_t* blend = static_cast<uint8_t*>(std::malloc(size_t(256) * 256 * 256));
    uint8_t* alpha = static_cast<uint8_t*>(std::malloc(size_t(256) * 256));
    if (!blend || !alpha) {
        std::free(blend);
        std::free(alpha);
        return;
    }
    for (int a = 0; a < 256; ++a) {
        const float x = static_cast<float>(a) / 255.0f;
        for (int n = 0; n < 256; ++n) fill_blend_row(blend + (size_t(a) * 256 + n) * 256, x, n);
    }
    for (int i = 0; i < 256; ++i) {
        const float ki = 1.0f - static_cast<float>(i) / 255.0f;
        for (int j = 0; j < 256; ++j) {
            const float kj = 1.0f - static_cast<float>(j) / 255.0f;
            const float product = ki * kj;
            const float value = (1.0f - product) * 255.0f;
            const float rounded = (value + 8388608.0f) - 8388608.0f;
            alpha[i * 256 + j] = static_cast<uint8_t>(static_cast<int>(rounded));
        }
    }
    blend_table = blend;
    alpha_table = alpha;
    alpha_row_127 = alpha + 127 * 256;
    alpha_row_128 = alpha + 128 * 256;
    blend_done.store(true);
}
}  // namespace

void build_blend_tables() {
    std::call_once(blend_once, build_tables_once);
}
void ensure_blend_tables() {
    if (!blend_done.load()) build_blend_tables();
}
bool blend_tables_built() {
    return blend_done.load();
}
