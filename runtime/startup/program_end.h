// The end of the game routine: close files, "Press any key to continue", wait for a
// fresh key, then let frame_thread end the process.
#pragma once

[[noreturn]] void program_end();
