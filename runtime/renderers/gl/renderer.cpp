// The renderer: on each display callback, show the newest finished frame. The frame is
// kept as one texture, updated in place where rows changed, and drawn as two triangles
// over the display rectangle; the buffers are swapped. While the window shows the whole
// last picture and nothing about the window changed, and where the GL can show part of
// the back buffer, a new frame redraws and shows only the window rows whose frame rows
// changed (most key presses change a line or two). When nothing new is ready and the
// window has not changed, nothing is drawn at all. GL state changes go through a small
// cache.
#include "runtime/renderers/gl/platform_gl.h"
// The GL headers first: the system's own must come before anything else's.

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/control/shared_flags.h"
#include "runtime/display/alert.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/window_scale.h"
#include "runtime/renderers/gl/renderer.h"
#include "runtime/renderers/gl/window_services.h"

namespace {
int32_t render_busy = 0;
uint64_t shown_image_sequence = 0;  // frame sequence uploaded into software_screen_hardware_frame
int32_t swap_skipped = 0;           // a draw was not swapped (paused): draw again afterwards
int32_t bar_image = 0;              // 1 x 1 black image for the letterbox bars
int32_t drawn_smoothing = 0;        // smooth_scaling at the last draw
unsigned refused_at_draw = 0;       // window_refused_pictures() at the last draw
unsigned exposed_at_draw = 0;       // window_exposures() at the last draw

// GL state cache; -1 = unknown.
int32_t current_target = -1;
int32_t projection_mode = -1;
int32_t bound_image = -1;
int32_t blend_mode = -1;
int32_t depth_mode = -1;
int32_t cull_mode = -1;

// Triangle queue: 2D positions and texture coordinates, drawn by flush_triangles.
std::vector<float> positions;
std::vector<float> coordinates;

std::vector<uint32_t> enlarge_buffer;  // reused for power-of-two uploads

// What the frame texture holds, row for row, so that a new frame replaces only the rows
// that differ; empty while the texture is not updated in place.
std::vector<uint32_t> texture_pixels;
// The window shows the whole picture last drawn, with this geometry at this window size.
bool window_shows_picture = false;
display_geometry shown_geometry{};
int32_t shown_width = 0, shown_height = 0;

hardware_img* image_record_of(int32_t handle) {
    return static_cast<hardware_img*>(list_get(hardware_img_list, handle));
}

void clear_gl_errors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Exact size first, then power-of-two sizes, then mipmaps through GLU.
void upload_texture(hardware_img* img, const uint32_t* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    img->texture = texture;
    clear_gl_errors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img->width, img->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    if (glGetError() == GL_NO_ERROR) return;
    const int32_t tw = static_cast<int32_t>(next_power_of_two(static_cast<uint32_t>(img->width)));
    const int32_t th = static_cast<int32_t>(next_power_of_two(static_cast<uint32_t>(img->height)));
    const size_t needed = static_cast<size_t>(tw) * static_cast<size_t>(th);
    if (enlarge_buffer.size() < needed) enlarge_buffer.resize(needed);
    enlarge_to_power_of_two(pixels, img->width, img->height, enlarge_buffer.data(), tw, th);
    clear_gl_errors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_BGRA, GL_UNSIGNED_BYTE, enlarge_buffer.data());
    if (glGetError() == GL_NO_ERROR) {
        img->texture_kind = 1;
        img->texture_width = tw;
        img->texture_height = th;
        return;
    }
    GLint error =
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, img->width, img->height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    if (error != 0) {
        alert("gluBuild2DMipmaps failed");
        alert_number(error);
    }
    img->texture_kind = 2;
    img->texture_width = img->width;
    img->texture_height = img->height;
}

void set_render_target(int32_t target) {
    if (target == current_target) return;
    flush_triangles();
    current_target = target;
    projection_mode = 0;
    if (framebuffer_support == 1) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void set_blend_mode(int32_t mode) {
    if (mode == blend_mode) return;
    flush_triangles();
    blend_mode = mode;
    if (mode == 1) {
        glEnable(GL_BLEND);
        if (framebuffer_support == 1 && glBlendFuncSeparateEXT != nullptr)
            glBlendFuncSeparateEXT(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void set_projection_mode(int32_t mode) {
    if (mode == projection_mode) return;
    flush_triangles();
    projection_mode = mode;
    if (mode != 1) return;
    glColor4f(1, 1, 1, 1);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    set_blend_mode(1);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glCullFace(GL_BACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, window_width, 0, window_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // y runs downward from the top-left corner, as in the frame.
    glScalef(1, -1, 1);
    glTranslatef(0, static_cast<float>(-window_height), 0);
    glViewport(0, 0, window_width, window_height);
}

void bind_hardware_img(int32_t handle) {
    if (handle == bound_image) return;
    flush_triangles();
    hardware_img* img = image_record_of(handle);
    if (img == nullptr) return;
    if (img->texture == 0 && img->deferred_pixels != nullptr) {
        upload_texture(img, img->deferred_pixels);
        free(img->deferred_pixels);
        img->deferred_pixels = nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, img->texture);
    bound_image = handle;
}

void set_texture_filter(hardware_img* img, int32_t min, int32_t mag) {
    if (img->cached_min_filter == min && img->cached_mag_filter == mag) return;
    flush_triangles();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    img->cached_min_filter = min;
    img->cached_mag_filter = mag;
}

void set_texture_wrap(hardware_img* img, int32_t mode) {
    if (img->cached_wrap == mode) return;
    flush_triangles();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    img->cached_wrap = mode;
}

void set_depth_mode(int32_t mode) {
    if (mode == depth_mode) return;
    flush_triangles();
    depth_mode = mode;
    glDisable(GL_DEPTH_TEST);
    glAlphaFunc(GL_ALWAYS, 0);
}

void set_cull_mode(int32_t mode) {
    if (mode == cull_mode) return;
    flush_triangles();
    cull_mode = mode;
    glDisable(GL_CULL_FACE);
}

// Two triangles covering window pixels left..right, top..bottom (inclusive).
void queue_quad(const window_rect& r, float u1, float v1, float u2, float v2) {
    const float x1 = static_cast<float>(r.left), x2 = static_cast<float>(r.right + 1);
    const float y1 = static_cast<float>(r.top), y2 = static_cast<float>(r.bottom + 1);
    const float p[12] = {x1, y1, x2, y1, x1, y2, x1, y2, x2, y1, x2, y2};
    const float t[12] = {u1, v1, u2, v1, u1, v2, u1, v2, u2, v1, u2, v2};
    positions.insert(positions.end(), p, p + 12);
    coordinates.insert(coordinates.end(), t, t + 12);
}

void paint_bars(const display_geometry& g) {
    if (g.bar_mode == 0) return;
    if (bar_image == 0 || image_record_of(bar_image) == nullptr) {
        uint32_t black = 0xFF000000u;
        bar_image = create_hardware_img(1, 1, &black, 0);
    }
    hardware_img* img = image_record_of(bar_image);
    if (img == nullptr) return;
    bind_hardware_img(bar_image);
    set_texture_filter(img, GL_NEAREST, GL_NEAREST);
    set_blend_mode(0);
    set_texture_wrap(img, 0);
    if (g.bar_mode == 1) {
        if (g.left > 0) queue_quad({0, 0, g.left - 1, window_height - 1}, 0.01f, 0.01f, 0.99f, 0.99f);
        if (g.right < window_width - 1)
            queue_quad({g.right + 1, 0, window_width - 1, window_height - 1}, 0.01f, 0.01f, 0.99f, 0.99f);
    } else {
        if (g.top > 0) queue_quad({0, 0, window_width - 1, g.top - 1}, 0.01f, 0.01f, 0.99f, 0.99f);
        if (g.bottom < window_height - 1)
            queue_quad({0, g.bottom + 1, window_width - 1, window_height - 1}, 0.01f, 0.01f, 0.99f, 0.99f);
    }
    flush_triangles();
}

void apply_display_mode_request(int32_t fw, int32_t fh) {
    const int32_t request = display_mode_request.load();
    if (reshape_pending != 0 || request == -1) return;
    if (request == 0) {
        if (display_mode.load() != 0) {
            reshape_pending = 1;
            window_request_size(fw * window_scale, fh * window_scale);
            window_request_redisplay();
        }
        display_mode.store(0);
    } else {
        if (display_mode.load() == 0) {
            window_request_full_screen();
        }
        display_mode.store(request);
    }
    display_mode_request.store(-1);
}
}  // namespace

void renderer_forget_projection() {
    projection_mode = 0;
}

void renderer_take_window_size(int width, int height) {
    previous_window_width = window_width;
    previous_window_height = window_height;
    window_width = width;
    window_height = height;
    reshape_pending = 0;
    window_reshaped = 1;
    renderer_forget_projection();
}

void flush_triangles() {
    if (positions.empty()) return;
    glVertexPointer(2, GL_FLOAT, 8, positions.data());
    glTexCoordPointer(2, GL_FLOAT, 8, coordinates.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(positions.size() / 2));
    positions.clear();
    coordinates.clear();
}

int32_t create_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags) {
    const int32_t handle = list_add(hardware_img_list);
    hardware_img* img = image_record_of(handle);
    if (img == nullptr) return 0;
    img->width = width;
    img->height = height;
    img->cached_mag_filter = img->cached_min_filter = img->cached_wrap = -1;
    if (flags & 1) {
        if (flags & 2) {
            const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
            img->deferred_pixels = static_cast<uint32_t*>(malloc(bytes));
            if (img->deferred_pixels != nullptr) memcpy(img->deferred_pixels, pixels, bytes);
        } else {
            img->deferred_pixels = pixels;
        }
        return handle;
    }
    flush_triangles();
    upload_texture(img, pixels);
    bound_image = -1;
    return handle;
}

void free_hardware_img(int32_t handle) {
    hardware_img* img = image_record_of(handle);
    if (img == nullptr) {
        alert("free_hardware_img: image does not exist");
        return;
    }
    flush_triangles();
    if (img->texture != 0) glDeleteTextures(1, &img->texture);
    if (img->framebuffer != 0 && framebuffer_support == 1) glDeleteFramebuffersEXT(1, &img->framebuffer);
    if (img->depth_texture != 0) glDeleteTextures(1, &img->depth_texture);
    free(img->deferred_pixels);
    img->deferred_pixels = nullptr;
    if (bound_image == handle) bound_image = -1;
    list_remove(hardware_img_list, handle);
}

void draw_image_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t image, int32_t target,
                     int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth) {
    if (target < 0) target = 0;
    if (dx2 < dx1) {
        std::swap(dx1, dx2);
        std::swap(sx1, sx2);
    }
    if (dy2 < dy1) {
        std::swap(dy1, dy2);
        std::swap(sy1, sy2);
    }
    set_render_target(target);
    set_projection_mode(1);
    window_rect r{dx1, dy1, dx2, dy2};
    if (target == 0) r = map_to_window(dx1, dy1, dx2, dy2, display_rect);
    bind_hardware_img(image);
    hardware_img* img = image_record_of(image);
    if (img == nullptr) return;
    const int32_t filter = smooth || img->texture_kind == 2 ? GL_LINEAR : GL_NEAREST;
    set_texture_filter(img, filter, filter);
    set_blend_mode(blend);
    set_depth_mode(0);
    set_cull_mode(0);
    set_texture_wrap(img, 0);
    const float tw = static_cast<float>(img->texture_kind != 0 ? img->texture_width : img->width);
    const float th = static_cast<float>(img->texture_kind != 0 ? img->texture_height : img->height);
    // Each edge samples just inside its edge pixel.
    const float u1 = (static_cast<float>(sx1) + (sx1 <= sx2 ? 0.01f : 0.99f)) / tw;
    const float u2 = (static_cast<float>(sx2) + (sx1 <= sx2 ? 0.99f : 0.01f)) / tw;
    const float v1 = (static_cast<float>(sy1) + (sy1 <= sy2 ? 0.01f : 0.99f)) / th;
    const float v2 = (static_cast<float>(sy2) + (sy1 <= sy2 ? 0.99f : 0.01f)) / th;
    queue_quad(r, u1, v1, u2, v2);
}

namespace {
// The window system asked for a redraw (an Expose) since the last draw. Counted as the
// events are read, so one read together with a frame is not mistaken for the loop's.
bool window_exposed() {
    return window_exposures() != exposed_at_draw;
}

// Whatever besides a newer frame calls for a draw: a window, mode or smoothing change, a
// swap owed after a pause, a picture the server refused, an uncovered window.
bool window_needs_drawing() {
    return display_mode_request.load() != -1 || window_reshaped != 0 ||
           (swap_skipped && pause_active.load() == 0) || smooth_scaling.load() != drawn_smoothing ||
           window_refused_pictures() != refused_at_draw || window_exposed();
}

bool same_geometry(const display_geometry& a, const display_geometry& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
           a.scale_x == b.scale_x && a.scale_y == b.scale_y && a.bar_mode == b.bar_mode &&
           a.smooth == b.smooth;
}

// Brings the frame texture to the slot's pixels and returns the frame rows that changed.
// The texture is updated in place, rows that differ from what it holds; a first frame,
// another size or a texture that is not of exact size is uploaded anew, every row.
row_span update_frame_texture(const frame_slot& slot, uint64_t sequence) {
    const size_t count = static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height);
    hardware_img* img =
        software_screen_hardware_frame != 0 ? image_record_of(software_screen_hardware_frame) : nullptr;
    if (img != nullptr && img->texture != 0 && img->texture_kind == 0 && img->width == slot.width &&
        img->height == slot.height && texture_pixels.size() == count) {
        if (sequence == shown_image_sequence) return {0, -1};
        shown_image_sequence = sequence;
        const row_span rows = changed_rows(texture_pixels.data(), slot.pixels, slot.width, slot.height);
        if (rows.first > rows.last) return rows;
        const size_t at = static_cast<size_t>(rows.first) * static_cast<size_t>(slot.width);
        const size_t changed =
            static_cast<size_t>(rows.last - rows.first + 1) * static_cast<size_t>(slot.width);
        memcpy(texture_pixels.data() + at, slot.pixels + at, changed * 4);
        bind_hardware_img(software_screen_hardware_frame);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rows.first, slot.width, rows.last - rows.first + 1, GL_BGRA,
                        GL_UNSIGNED_BYTE, slot.pixels + at);
        return rows;
    }
    if (software_screen_hardware_frame != 0) free_hardware_img(software_screen_hardware_frame);
    software_screen_hardware_frame = create_hardware_img(slot.width, slot.height, slot.pixels, 0);
    shown_image_sequence = sequence;
    img = software_screen_hardware_frame != 0 ? image_record_of(software_screen_hardware_frame) : nullptr;
    if (img != nullptr && img->texture_kind == 0)
        texture_pixels.assign(slot.pixels, slot.pixels + count);
    else
        texture_pixels.clear();
    return {0, slot.height - 1};
}

// Shows what was drawn: a patch by copying its rows from the back buffer, a whole
// picture by swapping. Nothing is shown while the program is paused; the draw after the
// pause shows everything.
void present(bool patch, row_span rows) {
    if (pause_active.load() != 0) {
        swap_skipped = 1;
        window_shows_picture = false;
        return;
    }
    swap_skipped = 0;
    if (patch)
        window_copy_sub_buffer(0, window_height - 1 - rows.last, window_width, rows.last - rows.first + 1);
    else
        window_show_back_buffer();
    window_shows_picture = true;
    shown_geometry = display_rect;
    shown_width = window_width;
    shown_height = window_height;
}

// Whether the window shows the rest of the picture as it must look now, so that only
// changed rows need drawing: the same geometry at the same size, and no new size asked
// for (until the window has it, the GL's buffer and the window may differ, and a copy
// must fit both).
bool rows_can_be_drawn() {
    return window_shows_picture && reshape_pending == 0 && window_can_copy_sub_buffer() &&
           shown_width == window_width && shown_height == window_height &&
           same_geometry(shown_geometry, display_rect);
}

// Draws the picture from the frame texture into the back buffer: window rows `rows`
// only when `patch`, else all of it.
void draw_picture(bool patch, row_span rows) {
    if (patch) {
        flush_triangles();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, window_height - 1 - rows.last, window_width, rows.last - rows.first + 1);
    }
    // Layer 0: the window, cleared.
    set_render_target(0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Layer 1: the software screen.
    if (software_screen_hardware_frame == 0) {
        alert("Invalid software_screen_hardware_frame!!");
    } else if (hardware_img* img = image_record_of(software_screen_hardware_frame); img == nullptr) {
        alert("Invalid software_screen_hardware_frame!");
    } else {
        draw_image_rect(0, 0, frame_width - 1, frame_height - 1, software_screen_hardware_frame, 0, 0, 0,
                        img->width - 1, img->height - 1, 0, display_rect.smooth);
        flush_triangles();
    }
    // Layers 2-4 hold program images and queued draw commands, which this program never makes.
    // Layer 5: letterbox bars.
    paint_bars(display_rect);
    if (patch) glDisable(GL_SCISSOR_TEST);
}
}  // namespace

bool renderer_warm_up_changed_rows() {
    // Without a copy of part of the back buffer every draw is whole: nothing to warm.
    if (!window_can_copy_sub_buffer()) return true;
    if (render_busy || pause_active.load() != 0 || texture_pixels.empty() || !rows_can_be_drawn() ||
        window_needs_drawing())
        return false;
    // The last frame row, put again with the pixels it holds and drawn and shown again:
    // the same picture, through every step a changed row takes (the row upload, the
    // scissored clear and draw, the copy to the window), whose first time costs llvmpipe
    // a compile and the server its first partial picture.
    const int32_t y = frame_height - 1;
    bind_hardware_img(software_screen_hardware_frame);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, frame_width, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                    texture_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame_width));
    const row_span rows = window_rows_showing({y, y}, frame_height, display_rect, window_height);
    if (rows.first > rows.last) return true;
    render_busy = 1;
    draw_picture(true, rows);
    present(true, rows);
    render_busy = 0;
    return true;
}

bool renderer_has_work() {
    return renderer_frame_waiting() || window_needs_drawing();
}

void on_display() {
    if (render_busy) return;
    render_busy = 1;
    // A redisplay the window loop did not post came from the window system (the window was
    // uncovered or mapped): the picture must be drawn again.
    const bool asked_by_window = redisplay_from_loop == 0;
    redisplay_from_loop = 0;

    int previous_shown = -1;
    const int chosen = renderer_pick_frame(&previous_shown);
    // Only a newer frame, a window change, a mode or smoothing change, an uncovered
    // window or the end of a pause cause a draw; frames the builder released unchanged
    // do not, so a still page costs no drawing at all.
    draw_reasons reasons{chosen >= 0,      chosen != previous_shown, !asked_by_window,
                         window_exposed(), window_needs_drawing(),   true};
    if (choose_draw(reasons) == draw_nothing) {
        render_busy = 0;
        return;
    }
    exposed_at_draw = window_exposures();
    const frame_slot& slot = frame_slots[chosen];
    const uint64_t sequence = slot_sequence(chosen);
    frame_width = slot.width;
    frame_height = slot.height;
    window_reshaped = 0;

    if (display_mode.load() == 0 && display_mode_request.load() == -1) {
        const bool size_changed =
            frame_width != previous_frame_width || frame_height != previous_frame_height;
        previous_frame_width = frame_width;
        previous_frame_height = frame_height;
        const int32_t scaled_width = frame_width * window_scale, scaled_height = frame_height * window_scale;
        if ((window_width != scaled_width || window_height != scaled_height) &&
            (window_follows_frame == 1 || size_changed)) {
            // Set before the request: a window system that resizes at once (Win32's
            // SetWindowPos) reports the new size inside it, and a flag set after would wait
            // for ever, dropping every display mode request.
            reshape_pending = 1;
            window_request_size(scaled_width, scaled_height);
            window_request_redisplay();
        }
    }
    apply_display_mode_request(frame_width, frame_height);
    drawn_smoothing = smooth_scaling.load();
    display_rect = compute_display_rect(frame_width, frame_height, window_width, window_height,
                                        display_mode.load(), drawn_smoothing);

    const row_span changed = update_frame_texture(slot, sequence);
    // No refusal since the last draw: that picture was taken, and refusals in a row
    // start again (a picture refused each time is no longer dropped but reported).
    const unsigned refused = window_refused_pictures();
    if (refused == refused_at_draw) window_picture_not_refused();
    refused_at_draw = refused;
    reasons.rows_can_be_drawn = rows_can_be_drawn();
    const bool patch = choose_draw(reasons) == draw_changed_rows;
    row_span rows{0, window_height - 1};
    if (patch) {
        rows = window_rows_showing(changed, frame_height, display_rect, window_height);
        if (rows.first > rows.last) {
            // The new frame shows the same picture.
            last_drawn_sequence = latest_frame_sequence.load();
            render_busy = 0;
            return;
        }
    }
    draw_picture(patch, rows);

    last_drawn_sequence = latest_frame_sequence.load();
    present(patch, rows);
    render_busy = 0;
}
