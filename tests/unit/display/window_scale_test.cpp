// The scaled window: the frame fills a window N times its size, each pixel an N x N
// block; full screen does not follow the scale.
#include "runtime/display/window_scale.h"

#include <gtest/gtest.h>

#include "runtime/display/display_state.h"

namespace {
struct scale_guard {
    explicit scale_guard(int32_t s) { window_scale = s; }
    ~scale_guard() { window_scale = 1; }
};
}  // namespace

TEST(window_scale, factor_follows_xft_dpi) {
    const struct {
        int dpi;
        int32_t scale;
    } rows[] = {{0, 1}, {96, 1}, {144, 1}, {191, 1}, {192, 2}, {288, 2}};
    for (const auto& r : rows) EXPECT_EQ(window_scale_for_dpi(r.dpi), r.scale) << r.dpi;
}

TEST(window_scale, falls_back_to_the_largest_factor_that_fits_the_screen) {
    const struct {
        int32_t scale, screen_w, screen_h, fitting;
    } rows[] = {
        {1, 1920, 1200, 1}, {2, 1920, 1200, 2},  // fits
        {2, 1280, 800, 1},                       // exactly the screen: no room for a frame
        {2, 1281, 801, 2},                       // a pixel to spare each way
        {2, 1281, 800, 1},  {2, 1280, 1024, 1},  // one side too large is enough
        {3, 1920, 1200, 2}, {4, 1920, 1200, 2}, {4, 2561, 1601, 4}, {4, 2560, 1601, 3},
        {2, 1024, 768, 1},  {1, 640, 480, 1},  // smaller than the frame itself: 1 all the same
        {3, 0, 0, 3},       {2, 0, 700, 1},    // an unknown size limits nothing
    };
    for (const auto& r : rows)
        EXPECT_EQ(window_scale_fitting(r.scale, 640, 400, r.screen_w, r.screen_h), r.fitting)
            << r.scale << " on " << r.screen_w << "x" << r.screen_h;
}

TEST(window_scale, windowed_frame_fills_the_scaled_window_in_whole_blocks) {
    for (int32_t s = 2; s <= largest_window_scale; ++s) {
        scale_guard guard(s);
        const display_geometry g = compute_display_rect(640, 400, 640 * s, 400 * s, 0, 1);
        EXPECT_EQ(g.left, 0);
        EXPECT_EQ(g.top, 0);
        EXPECT_EQ(g.right, 640 * s - 1) << s;
        EXPECT_EQ(g.bottom, 400 * s - 1) << s;
        EXPECT_FLOAT_EQ(g.scale_x, static_cast<float>(s));
        EXPECT_FLOAT_EQ(g.scale_y, static_cast<float>(s));
        EXPECT_EQ(g.smooth, 0);  // nearest neighbour in a window
        EXPECT_EQ(g.bar_mode, 0);
        // Every frame pixel is exactly an s x s block.
        for (const int32_t x : {0, 1, 317, 639}) {
            const window_rect r = map_to_window(x, 7, x, 7, g);
            EXPECT_EQ(r.left, x * s);
            EXPECT_EQ(r.right, x * s + s - 1);
            EXPECT_EQ(r.top, 7 * s);
            EXPECT_EQ(r.bottom, 7 * s + s - 1);
        }
    }
}

TEST(window_scale, full_screen_ignores_the_scale) {
    scale_guard guard(2);
    const display_geometry stretched = compute_display_rect(640, 400, 1920, 1080, 1, 0);
    EXPECT_EQ(stretched.right, 1919);
    EXPECT_EQ(stretched.bottom, 1079);
    const display_geometry kept = compute_display_rect(640, 400, 1920, 1080, 2, 0);
    EXPECT_EQ(kept.left, 96);
    EXPECT_EQ(kept.right, 1823);
}
