// A replay's screens as pictures and text (see replay_screens.h).
#include "runtime/display/replay_screens.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/display/cp437_text.h"
#include "runtime/display/frame_builder.h"
#include "runtime/display/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/platform_files.h"
#include "runtime/platform/platform_image_file.h"
#include "runtime/screen/image_table.h"
#include "runtime/screen/page_lock.h"

namespace {
// Turns the text page into numbered pictures and a running text log, one for each screen that
// differs from the last. replay_screens_open settles the folder, starts screens.txt and hooks
// replay_screens_take into the game's waits for a key; replay_screens_finish takes a last screen
// and closes the log. The state here is shared by those calls, and a null text_file means that
// nothing is being taken. A screen is copied under the page lock and then compared, written and
// drawn from the copy.
std::string folder;
int picture_scale = 1;
FILE* text_file = nullptr;
unsigned taken = 0;
std::vector<uint8_t> last_cells;
uint32_t last_palette[16] = {};
std::vector<uint32_t> pixels;
bool failed = false;

// Only the first failure is reported, and the replay goes on; later ones are dropped, so a full
// disk does not print a message for every screen.
void say_failure(const char* what) {
    if (failed) return;
    failed = true;
    fprintf(stderr, "spellbattle: replay: %s in %s cannot be written\n", what, folder.c_str());
    fflush(stderr);
}
}  // namespace

std::string replay_screen_text(const uint8_t* cells, int cols, int rows) {
    std::string text;
    for (int r = 0; r < rows; ++r) {
        std::string row;
        // A length in bytes of UTF-8, not a column: one cell may give several bytes, so the cut
        // below falls between characters. Code 0 counts as blank, like a space.
        size_t kept = 0;
        for (int c = 0; c < cols; ++c) {
            const uint8_t code = cells[(static_cast<size_t>(r) * static_cast<size_t>(cols) + c) * 2];
            row += cp437_utf8(code);
            if (code != ' ' && code != 0) kept = row.size();
        }
        row.resize(kept);
        text += row;
        text += '\n';
    }
    return text;
}

bool replay_screen_file_name(const std::string& name) {
    if (name == "screens.txt") return true;
    // "0001.png" gives 4 digits and passes; "1.png" gives 1 and is refused. Names under 4
    // characters give 0 instead of wrapping round below zero.
    const size_t digits = name.size() >= 4 ? name.size() - 4 : 0;
    if (digits < 4 || name.compare(digits, 4, ".png") != 0) return false;
    for (size_t i = 0; i < digits; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

bool replay_screens_open(const char* directory, int scale, std::string* why) {
    folder = directory;
    // The game runs in a folder of its own: the pictures' folder is named from here.
    char current[4096];
    // With "/work" as the current folder, "out" becomes "/work/out". If the current folder cannot
    // be read, the name stays relative.
    if (directory[0] != '/' && platform_current_directory(current, sizeof current))
        folder = std::string(current) + "/" + directory;
    picture_scale = scale > 0 ? scale : 1;
    // A folder used before is emptied of the screens it holds, so none of a longer replay
    // is left beside these; one holding anything else is not this program's to empty.
    std::vector<platform_dir_entry> entries;
    if (platform_list_directory(folder.c_str(), &entries) != native_ok) {
        platform_make_directory(folder.c_str());  // a missing folder is made
    } else {
        // This pass only looks and the next one deletes, so a folder with a single foreign entry
        // is refused before any file is lost.
        for (const platform_dir_entry& entry : entries) {
            if (entry.name == "." || entry.name == "..") continue;
            if (entry.is_directory || !replay_screen_file_name(entry.name)) {
                *why = "--screens " + folder + ": holds " + entry.name +
                       ", not a replay's screens; give an empty or a new folder";
                return false;
            }
        }
        for (const platform_dir_entry& entry : entries) {
            if (entry.name == "." || entry.name == "..") continue;
            // A link is removed itself, never what it points at.
            if (platform_file_delete((folder + "/" + entry.name).c_str()) != native_ok) {
                *why = "--screens " + folder + ": " + entry.name + " cannot be removed";
                return false;
            }
        }
    }
    // Every file is made new: a link planted meanwhile is refused, not written through.
    text_file = platform_create_file((folder + "/screens.txt").c_str());
    if (text_file == nullptr) {
        *why = "--screens " + folder + ": not a folder this program can write to";
        return false;
    }
    // Set last, once screens.txt is open; a failed open leaves the hook as it was.
    replay_screen_point = replay_screens_take;
    return true;
}

void replay_screens_take() {
    if (text_file == nullptr || display_page == nullptr) return;
    page_lock();
    const image_record* page = display_page;
    const int cols = page->width, rows = page->height;
    const size_t n = static_cast<size_t>(cols) * static_cast<size_t>(rows) * 2;
    // A page without pixels, or one that is not text, gives an empty copy and is passed over below
    // without using up a number.
    std::vector<uint8_t> cells(page->pixels, page->pixels + (page->pixels && page->is_text ? n : 0));
    uint32_t palette[16] = {};
    if (page->palette) memcpy(palette, page->palette, sizeof palette);
    const int32_t font = page->font;
    page_unlock();
    if (cells.empty()) return;
    // A change of colours alone counts as a new screen, but a change of font or of blink_enabled
    // alone does not. last_cells starts empty, so the first text screen is always taken.
    if (cells == last_cells && memcmp(palette, last_palette, sizeof palette) == 0) return;
    last_cells = cells;
    memcpy(last_palette, palette, sizeof palette);
    ++taken;
    fprintf(text_file, "--- screen %u ---\n%s", taken, replay_screen_text(cells.data(), cols, rows).c_str());
    // Flushed after each screen, so the log is complete up to here even if the replay is cut
    // short.
    if (fflush(text_file) != 0) say_failure("screens.txt");
    if (!platform_png_available()) return;  // only the text on this system
    int32_t width = 0, height = 0;
    // The number is already used and the text written, so a picture that cannot be drawn leaves a
    // gap in the .png names while the other numbers still match screens.txt.
    if (!draw_text_picture(cells.data(), cols, rows, font, palette, blink_enabled.load() != 0, &pixels,
                           &width, &height))
        return;
    char name[32];
    // Screen 7 gives "/0007.png" and screen 10000 "/10000.png", which replay_screen_file_name
    // accepts too. The message below skips the slash.
    snprintf(name, sizeof name, "/%04u.png", taken);
    if (!platform_write_png((folder + name).c_str(), pixels.data(), width, height, picture_scale))
        say_failure(name + 1);
}

void replay_screens_finish() {
    if (text_file == nullptr) return;
    replay_screens_take();
    fclose(text_file);
    // The hook stays set; the null makes later calls of replay_screens_take and of this function
    // return at once.
    text_file = nullptr;
}
