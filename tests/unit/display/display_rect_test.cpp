/*
 * Checks with fixed numbers how a 640 x 400 frame gets onto a window. compute_display_rect turns
 * sizes and a display mode into a geometry, and map_to_window and window_rows_showing use that
 * geometry to turn frame positions into window positions. Other tests cover the Alt+Enter mode
 * cycle, the enlarging of pictures to power-of-two sizes, the search for changed rows and the
 * choice between drawing nothing, some rows or everything. The mode and title tests work on
 * globals, so they set a known state first and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "runtime/display/display_state.h"

namespace {
// One call of compute_display_rect: the window and mode go in, the rest is expected back. Right
// and bottom are inclusive. smooth_out is separate from smooth because a frame shown at its own
// size drops the request, as in "same size full screen", where 1 goes in and 0 comes out.
struct rect_case {
    const char* name;
    int32_t window_w, window_h, mode, smooth;
    int32_t left, top, right, bottom, bar_mode, smooth_out;
    float scale_x, scale_y;
};

// A 640 x 400 frame in various windows and display modes.
// clang-format off
const rect_case rect_cases[] = {
    {"same size windowed",         640,  400, 0, 0,    0,   0,  639,  399, 0, 0, 1.0f, 1.0f},
    {"same size full screen",      640,  400, 2, 1,    0,   0,  639,  399, 0, 0, 1.0f, 1.0f},
    {"larger window, windowed",   1920, 1080, 0, 0,    0,   0,  639,  399, 0, 0, 1.0f, 1.0f},
    {"stretched",                 1920, 1080, 1, 0,    0,   0, 1919, 1079, 0, 0, 3.0f, 2.7f},
    {"stretched smooth",          1920, 1080, 1, 1,    0,   0, 1919, 1079, 0, 1, 3.0f, 2.7f},
    {"aspect 1920x1080",          1920, 1080, 2, 0,   96,   0, 1823, 1079, 1, 0, 2.7f, 2.7f},
    {"aspect 1280x1024",          1280, 1024, 2, 1,    0, 113, 1279,  911, 2, 1, 2.0f, 1.9975f},
    {"aspect, same aspect",       1280,  800, 2, 0,    0,   0, 1279,  799, 0, 0, 2.0f, 2.0f},
};
// clang-format on

TEST(display_rect, frame_placed_in_window_by_mode) {
    for (const rect_case& c : rect_cases) {
        // Mode 2 takes the smaller of the two scales. For 1920 x 1080 these are 3.0 and 2.7, so
        // the picture is 640 * 2.7 = 1728 wide and starts at (1920 - 1728) / 2 = 96. For 1280 x
        // 1024 rows 113 to 911 are 799 rows, and scale_y follows from them: 799 / 400 = 1.9975,
        // not 2.
        display_geometry g = compute_display_rect(640, 400, c.window_w, c.window_h, c.mode, c.smooth);
        EXPECT_EQ(g.left, c.left) << c.name;
        EXPECT_EQ(g.top, c.top) << c.name;
        EXPECT_EQ(g.right, c.right) << c.name;
        EXPECT_EQ(g.bottom, c.bottom) << c.name;
        // In the table 1 goes with bars at the left and right, 2 with bars above and below, and 0
        // with no bars.
        EXPECT_EQ(g.bar_mode, c.bar_mode) << c.name;
        EXPECT_EQ(g.smooth, c.smooth_out) << c.name;
        EXPECT_FLOAT_EQ(g.scale_x, c.scale_x) << c.name;
        EXPECT_FLOAT_EQ(g.scale_y, c.scale_y) << c.name;
    }
}

TEST(display_rect, bars_are_equal_on_both_sides_for_the_wide_screen) {
    display_geometry g = compute_display_rect(640, 400, 1920, 1080, 2, 0);
    EXPECT_EQ(g.left, 96);
    // The right edge is inclusive, so the bar is counted from the last window column: 1919 - 1823
    // = 96.
    EXPECT_EQ(1920 - 1 - g.right, 96);
    EXPECT_EQ(g.right - g.left + 1, 1728);
}

TEST(display_rect, window_mapping_is_identity_at_scale_one_and_covers_scaled_rects) {
    display_geometry same = compute_display_rect(640, 400, 640, 400, 0, 0);
    window_rect r = map_to_window(0, 0, 639, 399, same);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 639);
    EXPECT_EQ(r.bottom, 399);
    r = map_to_window(8, 16, 15, 31, same);
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right, 15);
    EXPECT_EQ(r.bottom, 31);

    display_geometry wide = compute_display_rect(640, 400, 1920, 1080, 2, 0);
    // The whole frame must land on exactly the rectangle in the geometry: 96 + 1728 - 1 = 1823. A
    // larger result would draw into the right bar.
    r = map_to_window(0, 0, 639, 399, wide);
    EXPECT_EQ(r.left, 96);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1823);
    EXPECT_EQ(r.bottom, 1079);
    // One frame pixel at 2.7x covers trunc(2.7 + 0.99) = 3 window pixels.
    r = map_to_window(1, 1, 1, 1, wide);
    // Rounding the size up keeps gaps from opening between neighbours. Pixel 1 covers window
    // columns 99 to 101, and pixel 2 starts at 96 + round(5.4) = 101, so the two overlap by one
    // column.
    EXPECT_EQ(r.right - r.left + 1, 3);
    EXPECT_EQ(r.left, 96 + 3);  // round(2.7) = 3
}

TEST(display_rect, position_rounding_ties_to_even) {
    // The other fields are zero, so the result is the rounded position with no offset added.
    display_geometry g{};
    g.scale_x = g.scale_y = 1.5f;
    // 1 * 1.5 = 1.5 -> 2, 3 * 1.5 = 4.5 -> 4
    EXPECT_EQ(map_to_window(1, 3, 1, 3, g).left, 2);
    // This is the value that tells the rules apart: rounding halves up would give 5.
    EXPECT_EQ(map_to_window(1, 3, 1, 3, g).top, 4);
}

TEST(window_title, untitled_unless_set) {
    window_title = nullptr;
    EXPECT_STREQ(window_title_text(), "Untitled");
    window_title = "Named";
    EXPECT_STREQ(window_title_text(), "Named");
    // The title is a global, so it goes back to unset for whatever test runs next.
    window_title = nullptr;
    EXPECT_EQ(window_resizable_query(), 0);
}

TEST(window_arguments, display_name_taken_from_the_display_option) {
    // Arrays and not string literals, because the function takes char* entries as main does, and a
    // literal does not convert to char* in C++.
    char program[] = "prog", option[] = "-display", name[] = ":7", other[] = "-x";
    char* with[] = {program, other, option, name};
    char* without[] = {program, other};
    char* dangling[] = {program, option};
    EXPECT_STREQ(display_name_argument(4, with), ":7");
    EXPECT_EQ(display_name_argument(2, without), nullptr);
    // The option is the last argument and has no value after it. The result has to be null without
    // reading beyond the given count.
    EXPECT_EQ(display_name_argument(2, dangling), nullptr);
}

// Alt+Enter steps the request; the renderer applies it (here: by hand) before the next press.
TEST(display_modes, alt_enter_cycles_through_the_five_modes) {
    renderer_reset();
    struct step {
        int32_t request, smooth;
    };
    // A request of -1 means that none is pending. From mode 0 the first press asks for mode 1, and
    // the second turns on smoothing without a new request. The third and fourth do the same for
    // mode 2. The fifth asks for mode 0 and leaves smoothing at 1, and the sixth equals the first,
    // which closes the cycle of five.
    const std::vector<step> expected = {{1, 0}, {-1, 1}, {2, 0}, {-1, 1}, {0, 1}, {1, 0}};
    for (size_t i = 0; i < expected.size(); ++i) {
        display_mode_alt_enter();
        EXPECT_EQ(display_mode_request.load(), expected[i].request) << "press " << i + 1;
        EXPECT_EQ(smooth_scaling.load(), expected[i].smooth) << "press " << i + 1;
        // Plays the renderer's part. Presses that change smoothing alone leave -1 here, and
        // storing that as the mode would break the next step of the cycle.
        if (display_mode_request.load() != -1) {
            display_mode.store(display_mode_request.load());
            display_mode_request.store(-1);
        }
    }
    renderer_reset();
}

TEST(display_modes, pending_request_is_stepped_further_before_it_is_applied) {
    renderer_reset();
    display_mode_alt_enter();  // request 1
    // Steps from the pending request and not from display_mode, which is still 0. Quick presses
    // therefore each count, even when the renderer has not drawn between them.
    display_mode_alt_enter();  // still 1, now smooth
    EXPECT_EQ(display_mode_request.load(), 1);
    EXPECT_EQ(smooth_scaling.load(), 1);
    display_mode_alt_enter();
    EXPECT_EQ(display_mode_request.load(), 2);
    EXPECT_EQ(smooth_scaling.load(), 0);
    renderer_reset();
}

TEST(power_of_two, sizes_round_up_and_exact_powers_stay) {
    const uint32_t cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {400, 512}, {512, 512}, {640, 1024}, {1025, 2048}};
    for (const auto& c : cases) EXPECT_EQ(next_power_of_two(c[0]), c[1]) << c[0];
}

TEST(power_of_two, edge_pixels_repeat_into_the_enlarged_area) {
    // The 8 x 8 target is larger than 3 x 3 needs. The repeated edge fills column 3 and row 3,
    // which leaves pixels beyond it that can be checked as untouched.
    const int32_t w = 3, h = 3, tw = 8, th = 8;
    std::vector<uint32_t> pixels(w * h);
    // Each source pixel has its own value, so a pixel copied from the wrong place shows up.
    for (int i = 0; i < w * h; ++i) pixels[static_cast<size_t>(i)] = 0xFF000000u + static_cast<uint32_t>(i);
    // A filler value that no source pixel has marks the places that were not written.
    std::vector<uint32_t> out(tw * th, 0xDEADBEEFu);
    enlarge_to_power_of_two(pixels.data(), w, h, out.data(), tw, th);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(out[static_cast<size_t>(y * tw + x)], pixels[static_cast<size_t>(y * w + x)]);
        EXPECT_EQ(out[static_cast<size_t>(y * tw + w)], pixels[static_cast<size_t>(y * w + w - 1)])
            << "row " << y;
    }
    // Runs up to and including w, so the corner is checked as well: it repeats the last pixel of
    // the last row.
    for (int x = 0; x <= w; ++x)
        EXPECT_EQ(out[static_cast<size_t>(h * tw + x)], out[static_cast<size_t>((h - 1) * tw + x)]);
    // Pixels beyond the repeated edge are not written.
    EXPECT_EQ(out[static_cast<size_t>(0 * tw + w + 1)], 0xDEADBEEFu);
    EXPECT_EQ(out[static_cast<size_t>(h * tw + w + 1)], 0xDEADBEEFu);
    EXPECT_EQ(out[static_cast<size_t>((h + 1) * tw)], 0xDEADBEEFu);
}

TEST(changed_rows, the_first_and_last_rows_that_differ) {
    const int32_t w = 640, h = 400;
    const std::vector<uint32_t> before(static_cast<size_t>(w * h), 0xFF000000u);
    struct change_case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> pixels;  // (x, y) made different
        int32_t first, last;
    };
    // Equal pictures give 0 to -1, an empty span with first beyond last. One span is all that is
    // reported, so changes in rows 3 and 250 also take in the unchanged rows between them.
    const change_case cases[] = {
        {"equal pictures", {}, 0, -1},
        {"first pixel", {{0, 0}}, 0, 0},
        {"last pixel of the first row", {{639, 0}}, 0, 0},
        {"last pixel", {{639, 399}}, 399, 399},
        {"one text row", {{10, 176}, {300, 191}}, 176, 191},
        {"two rows far apart", {{5, 3}, {600, 250}}, 3, 250},
    };
    for (const change_case& c : cases) {
        std::vector<uint32_t> after = before;
        for (auto [x, y] : c.pixels) after[static_cast<size_t>(y * w + x)] = 0xFFAAAAAAu;
        const row_span rows = changed_rows(before.data(), after.data(), w, h);
        EXPECT_EQ(rows.first, c.first) << c.name;
        EXPECT_EQ(rows.last, c.last) << c.name;
    }
}

// Every window row whose picture reads a frame row of the span (nearest: the row under
// its centre; linear: the two rows around it) must be redrawn, in every display mode.
TEST(window_rows_showing, covers_every_window_row_that_reads_a_changed_frame_row) {
    struct geometry_case {
        const char* name;
        int32_t window_w, window_h, mode, smooth;
    };
    const geometry_case geometries[] = {
        {"same size", 640, 400, 0, 0},
        {"stretched", 1920, 1080, 1, 0},
        {"stretched smooth", 1920, 1080, 1, 1},
        {"aspect kept with bars, smooth", 1280, 1024, 2, 1},
        {"aspect kept, same aspect", 1280, 800, 2, 0},
    };
    const row_span spans[] = {{0, 0}, {0, 15}, {176, 191}, {399, 399}, {3, 250}, {0, 399}};
    for (const geometry_case& c : geometries) {
        const display_geometry g = compute_display_rect(640, 400, c.window_w, c.window_h, c.mode, c.smooth);
        for (const row_span span : spans) {
            // Each of the five geometries is tried with each of the six spans. The spans include
            // the first and last frame rows, where an added margin would leave the window if it
            // were not limited.
            const row_span shown = window_rows_showing(span, 400, g, c.window_h);
            ASSERT_LE(shown.first, shown.last) << c.name;
            EXPECT_GE(shown.first, 0) << c.name;
            EXPECT_LE(shown.last, c.window_h - 1) << c.name;
            for (int32_t wy = g.top; wy <= g.bottom; ++wy) {
                // Takes the centre of the window row back to a frame position. At scale 2.7 window
                // row 1 gives 1.5 / 2.7 = 0.56, so its nearest frame row is 0.
                const double fy = (wy + 0.5 - g.top) / g.scale_y;
                const int32_t nearest = static_cast<int32_t>(fy);
                // Needs floor and not a plain cast. Window row 0 at scale 2.7 gives 0.19 - 0.5 =
                // -0.31, which floor makes -1, while a cast would cut it to 0 and name the wrong
                // pair of rows.
                const int32_t below = static_cast<int32_t>(std::floor(fy - 0.5));
                // Both ways of reading count, whatever the smooth setting of the geometry, so the
                // returned rows have to be wide enough for either.
                const bool reads = (nearest >= span.first && nearest <= span.last) ||
                                   (below + 1 >= span.first && below <= span.last);
                if (reads) {
                    EXPECT_TRUE(wy >= shown.first && wy <= shown.last)
                        << c.name << ": window row " << wy << " shows frame rows " << span.first << ".."
                        << span.last << " but is outside " << shown.first << ".." << shown.last;
                }
            }
            // No more than the span with a frame row and a window row of margin on each side.
            const double most = (span.last - span.first + 3) * g.scale_y + 4;
            // The loop above accepts a span that is too large, so this sets the upper limit. For
            // rows 0 to 15 at scale 2.7 it is 18 * 2.7 + 4 = 52.6 window rows, against 43.2 for
            // the bare span.
            EXPECT_LE(shown.last - shown.first + 1, most) << c.name;
        }
    }
}

TEST(window_rows_showing, no_changed_rows_means_nothing_to_draw) {
    const display_geometry g = compute_display_rect(640, 400, 640, 400, 0, 0);
    // 0 to -1 is what changed_rows returns for equal pictures. It has to stay empty here, although
    // a margin added on each side would turn it into real rows.
    const row_span shown = window_rows_showing({0, -1}, 400, g, 400);
    EXPECT_GT(shown.first, shown.last);
}
}  // namespace

// The rows show an order of precedence. Without a frame nothing is drawn, whatever else is set. An
// Expose, a window change or a callback the loop did not post then forces a whole draw. After
// these a newer frame draws its changed rows, or the whole if rows cannot be drawn by themselves,
// and with no newer frame nothing is drawn.
TEST(choose_draw, a_redraw_the_window_system_asks_for_is_whole_even_with_a_frame) {
    // has_frame, newer_frame, posted_by_loop, exposed, window_changed, rows_can_be_drawn
    const struct {
        // Filled by position with six bools, so a change in the order of the fields would still
        // compile and silently change what each row tests.
        draw_reasons reasons;
        draw_kind kind;
        const char* name;
    } rows[] = {
        {{false, false, true, false, false, true}, draw_nothing, "no frame yet"},
        {{false, false, false, true, true, true}, draw_nothing, "no frame yet, asked for"},
        {{true, false, true, false, false, true}, draw_nothing, "the same frame, nothing else"},
        {{true, true, true, false, false, true}, draw_changed_rows, "a newer frame alone"},
        {{true, true, true, false, false, false}, draw_whole, "a newer frame, window not showing it all"},
        {{true, true, true, true, false, true}, draw_whole, "a newer frame read with an Expose"},
        {{true, false, true, true, false, true}, draw_whole, "an Expose the loop posted for"},
        {{true, true, false, false, false, true},
         draw_whole,
         "a callback the loop did not post, with a frame"},
        {{true, false, false, false, false, true}, draw_whole, "a callback the loop did not post"},
        {{true, true, true, false, true, true}, draw_whole, "a newer frame and a window change"},
        {{true, false, true, false, true, true}, draw_whole, "a window change alone"},
    };
    for (const auto& r : rows) EXPECT_EQ(choose_draw(r.reasons), r.kind) << r.name;
}
