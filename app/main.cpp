// The process entry: start the runtime with the game routine.
#include "game/game_routine.h"
#include "runtime/platform/platform.h"
#include "runtime/startup/startup.h"

int main(int argc, char** argv) {
    // Names outside the ANSI code page (--record with a Cyrillic name) on Windows.
    platform_utf8_arguments(&argc, &argv);
    runtime_main(argc, argv, game_routine);
}
