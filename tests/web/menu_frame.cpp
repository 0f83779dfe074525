// The Linux frame of the first menu, for the browser test to compare the canvas with:
// the real game routine under the headless runtime (no record file in a fresh folder),
// and the frame the frame builder made once the menu has settled, written as 640 x 400
// R, G, B, A bytes (the canvas's getImageData order). With RECORD, that file is the
// folder's HIWINS.DAT. Usage: web_menu_frame OUT FOLDER [RECORD]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "game/game_routine.h"
#include "runtime/display/frame_builder.h"
#include "tests/support/headless.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: web_menu_frame OUT FOLDER [RECORD]\n");
        return 2;
    }
    if (argc == 4) {
        std::filesystem::create_directories(argv[2]);
        std::filesystem::copy_file(argv[3], std::filesystem::path(argv[2]) / "HIWINS.DAT",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    headless_start(game_routine, argv[2]);
    if (!headless_wait_for_text("press x when done", 10000)) {
        fprintf(stderr, "web_menu_frame: the menu did not appear\n");
        return 1;
    }
    headless_settle(200);
    int previous = -1;
    const int slot = renderer_pick_frame(&previous);
    if (slot < 0 || frame_slots[slot].pixels == nullptr) {
        fprintf(stderr, "web_menu_frame: no frame was built\n");
        return 1;
    }
    const frame_slot& s = frame_slots[slot];
    std::vector<unsigned char> rgba(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
        const uint32_t p = s.pixels[i];
        rgba[i * 4 + 0] = static_cast<unsigned char>(p >> 16);
        rgba[i * 4 + 1] = static_cast<unsigned char>(p >> 8);
        rgba[i * 4 + 2] = static_cast<unsigned char>(p);
        rgba[i * 4 + 3] = 255;
    }
    FILE* out = fopen(argv[1], "wb");
    if (out == nullptr || fwrite(rgba.data(), 1, rgba.size(), out) != rgba.size() || fclose(out) != 0) {
        fprintf(stderr, "web_menu_frame: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("%dx%d\n", s.width, s.height);
    fflush(stdout);
    _Exit(0);
}
