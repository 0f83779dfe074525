// Window and renderer state that needs no GL (display_state.h).
#include "runtime/display/display_state.h"

#include <cmath>
#include <cstring>

#include "runtime/display/handle_list.h"
#include "runtime/display/window_scale.h"

int32_t window_width = initial_window_width, window_height = initial_window_height;
int32_t previous_window_width = initial_window_width, previous_window_height = initial_window_height;
int32_t reshape_pending = 0;
int32_t window_reshaped = 0;
int32_t window_created = 0;
int32_t framebuffer_support = 0;
const char* window_title = nullptr;
int32_t redisplay_from_loop = 0;
platform_wake* window_wake = nullptr;
handle_list* hardware_img_list = nullptr;

std::atomic<int32_t> display_mode{0};
std::atomic<int32_t> display_mode_request{-1};
std::atomic<int32_t> smooth_scaling{0};

int32_t software_screen_hardware_frame = 0;
int32_t window_follows_frame = 1;
int32_t frame_width = initial_window_width, frame_height = initial_window_height;
int32_t previous_frame_width = initial_window_width, previous_frame_height = initial_window_height;
uint64_t last_drawn_sequence = 0;
// Right and bottom are inclusive, hence the - 1.
display_geometry display_rect = {0, 0, initial_window_width - 1, initial_window_height - 1, 1.0f, 1.0f, 0, 0};

const char* window_title_text() {
    return window_title != nullptr ? window_title : "Untitled";
}

int window_resizable_query() {
    return 0;
}

// The first match wins. A "-display" that is the last argument has no name after it and gives
// null. The result points into argv and is not a copy.
const char* display_name_argument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "-display") == 0) return argv[i + 1];
    return nullptr;
}

void display_mode_alt_enter() {
    int32_t mode = display_mode.load();
    int32_t request = display_mode_request.load();
    // A request the renderer has not applied yet counts as the current mode, so two quick presses
    // from windowed give mode 1 and then mode 1 with smoothing.
    int32_t m = request == -1 ? mode : request;
    if (m == 2 && smooth_scaling.load() == 1) {
        // Smoothing stays 1 here; compute_display_rect ignores it in mode 0, and the next press
        // clears it on the way to mode 1.
        m = 0;
    } else if (smooth_scaling.load() == 0 && m != 0) {
        smooth_scaling.store(1);
    } else {
        m = m + 1;
        smooth_scaling.store(0);
    }
    // A press that only turned smoothing on leaves the mode as it is and needs no request.
    if (m != mode) display_mode_request.store(m);
}

// Both heights must be above zero, as the aspects and scale_y divide by them.
display_geometry compute_display_rect(int32_t fw, int32_t fh, int32_t ww, int32_t wh, int32_t mode,
                                      int32_t smooth_wanted) {
    display_geometry g{};
    int32_t scale = 0, keep_aspect = 0;
    if (mode == 1 || mode == 2) {
        scale = 1;
        g.smooth = smooth_wanted;
        keep_aspect = mode == 2;
    }
    // At equal sizes each frame pixel is one window pixel in every mode, so smoothing is dropped.
    if (fw == ww && fh == wh) {
        g.left = 0, g.top = 0, g.right = fw - 1, g.bottom = fh - 1;
        g.scale_x = g.scale_y = 1.0f;
        g.smooth = 0;
        return g;
    }
    const float fa = static_cast<float>(fw) / static_cast<float>(fh);
    const float wa = static_cast<float>(ww) / static_cast<float>(wh);
    if (scale == 0) {
        // Windowed: the frame at the window scale (each pixel an N x N block), top left.
        g.left = 0, g.top = 0, g.right = fw * window_scale - 1, g.bottom = fh * window_scale - 1;
    } else if (keep_aspect == 0 || fa == wa) {
        g.left = 0, g.top = 0, g.right = ww - 1, g.bottom = wh - 1;
    } else if (wa > fa) {
        // The products are taken at double precision: with the float aspect of 1.6
        // (slightly above it) a 1280-wide screen must give 799 rows, not 800.
        const int32_t w = static_cast<int32_t>(static_cast<double>(wh) * static_cast<double>(fa));
        // A 640x400 frame in a 1920x1080 window gets w = 1728, left = 960 - 864 = 96 and right =
        // 1823.
        g.left = ww / 2 - w / 2;
        g.right = g.left + w - 1;
        g.top = 0;
        g.bottom = wh - 1;
        g.bar_mode = 1;
    } else {
        const int32_t h = static_cast<int32_t>(static_cast<double>(ww) / static_cast<double>(fa));
        // In a 1280x1024 window h is 799, so top = 512 - 399 = 113 and bottom = 911.
        g.top = wh / 2 - h / 2;
        g.bottom = g.top + h - 1;
        g.left = 0;
        g.right = ww - 1;
        g.bar_mode = 2;
    }
    // Taken from the final rectangle, so the scale includes the truncation above: 799 rows for 400
    // give 1.9975, not 2.
    g.scale_x = static_cast<float>(g.right - g.left + 1) / static_cast<float>(fw);
    g.scale_y = static_cast<float>(g.bottom - g.top + 1) / static_cast<float>(fh);
    return g;
}

window_rect map_to_window(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, const display_geometry& g) {
    window_rect r{};
    r.left = static_cast<int32_t>(std::nearbyint(static_cast<float>(dx1) * g.scale_x)) + g.left;
    r.top = static_cast<int32_t>(std::nearbyint(static_cast<float>(dy1) * g.scale_y)) + g.top;
    // Rounding sizes up makes neighbours overlap rather than leave gaps: at scale 1.5 a single
    // pixel is int(2.49) = 2 wide, so pixels 1 and 2 cover 2..3 and 3..4.
    const int32_t w = static_cast<int32_t>(static_cast<float>(std::abs(dx2 - dx1) + 1) * g.scale_x + 0.99f);
    const int32_t h = static_cast<int32_t>(static_cast<float>(std::abs(dy2 - dy1) + 1) * g.scale_y + 0.99f);
    r.right = r.left + w - 1;
    r.bottom = r.top + h - 1;
    return r;
}

// The span runs from the first differing row to the last; equal rows between them are included.
row_span changed_rows(const uint32_t* before, const uint32_t* after, int32_t width, int32_t height) {
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    auto differs = [&](int32_t y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
        return memcmp(before + at, after + at, row_bytes) != 0;
    };
    row_span rows{0, -1};
    int32_t first = 0;
    while (first < height && !differs(first)) ++first;
    if (first == height) return rows;
    // This search needs no lower bound, since row `first` is known to differ.
    int32_t last = height - 1;
    while (!differs(last)) --last;
    rows.first = first;
    rows.last = last;
    return rows;
}

row_span window_rows_showing(row_span rows, int32_t frame_h, const display_geometry& g, int32_t window_h) {
    if (rows.first > rows.last) return rows;
    const int32_t first = rows.first > 0 ? rows.first - 1 : 0;
    const int32_t last = rows.last + 1 < frame_h ? rows.last + 1 : frame_h - 1;
    // Only top and bottom are used, so column 0 stands in for the width. At scale 2 with no
    // offset, frame row 10 widens to 9..11, maps to 18..23 and ends as 17..24.
    const window_rect r = map_to_window(0, first, 0, last, g);
    row_span shown{r.top - 1, r.bottom + 1};
    if (shown.first < 0) shown.first = 0;
    if (shown.last > window_h - 1) shown.last = window_h - 1;
    return shown;
}

draw_kind choose_draw(const draw_reasons& r) {
    if (!r.has_frame) return draw_nothing;
    // An expose counts even when the loop posted the callback, because the two may arrive merged
    // into one.
    const bool asked_by_window = !r.posted_by_loop || r.exposed;
    if (!r.newer_frame && !asked_by_window && !r.window_changed) return draw_nothing;
    // Past this test a newer frame is the only reason left, so its changed rows are enough.
    if (asked_by_window || r.window_changed || !r.rows_can_be_drawn) return draw_whole;
    return draw_changed_rows;
}

// 640 gives 1024, and a power of two gives itself. n must not exceed 2^31, the largest power a
// uint32_t holds.
uint32_t next_power_of_two(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void enlarge_to_power_of_two(const uint32_t* pixels, int32_t w, int32_t h, uint32_t* out, int32_t tw,
                             int32_t th) {
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = out + static_cast<size_t>(y) * tw;
        memcpy(row, pixels + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
        // Filtering at the picture's edge reads one texel beyond it, which would otherwise be
        // whatever `out` held. Anything further out is left unwritten.
        if (tw > w) row[w] = row[w - 1];
    }
    if (th > h) {
        const int32_t copy = tw > w ? w + 1 : w;
        // Copied from `out` after the loop, so the last row already has its repeated pixel and the
        // corner is filled too.
        memcpy(out + static_cast<size_t>(h) * tw, out + static_cast<size_t>(h - 1) * tw,
               static_cast<size_t>(copy) * 4);
    }
}

// The window's own size, title and wake-up are left alone.
void renderer_reset() {
    software_screen_hardware_frame = 0;
    window_follows_frame = 1;
    frame_width = previous_frame_width = initial_window_width;
    frame_height = previous_frame_height = initial_window_height;
    last_drawn_sequence = 0;
    display_mode.store(0);
    display_mode_request.store(-1);
    smooth_scaling.store(0);
    display_rect = {0, 0, initial_window_width - 1, initial_window_height - 1, 1.0f, 1.0f, 0, 0};
}

void handle_lists_create() {
    // A repeated call keeps the existing list and its records.
    if (hardware_img_list == nullptr) hardware_img_list = list_new_locked(sizeof(hardware_img));
}
