// The process entry: start the runtime with the game routine.
#include "game/game_routine.h"
#include "runtime/startup/startup.h"

int main(int argc, char** argv) {
    runtime_main(argc, argv, game_routine);
}
