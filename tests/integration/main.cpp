// The integration tests' main. The runtime's threads are still asleep when the tests
// are done (the game thread parked, frame_thread polling), so the process ends with
// _Exit instead of returning through static destructors under their feet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/integration/game_driver.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    drive::remove_folder();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
