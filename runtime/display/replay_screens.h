// A replay's screens (--screens DIR): every screen the game shows while it waits for a
// key, as DIR/NNNN.png (the picture the window shows, times the scale) and as text in
// DIR/screens.txt (code page 437 as UTF-8), numbered from 1 in the order shown.
#pragma once

#include <string>

// Start-up: makes DIR when missing, or empties it of the screens an earlier replay left
// (NNNN.png and screens.txt), and starts screens.txt; from then on the game's waits take
// the screens. Every file is made new, never written through a link. False with a reason
// in `why` when DIR cannot be used, or holds anything else.
bool replay_screens_open(const char* directory, int scale, std::string* why);
// A name a replay's screens take: screens.txt, or four or more digits and ".png".
bool replay_screen_file_name(const std::string& name);
// Game thread (at every wait for a key), and once more at the end: a screen that differs
// from the last one taken becomes the next picture.
void replay_screens_take();
// The end: the last screen taken, screens.txt closed.
void replay_screens_finish();
// The text of a page's 25 rows as screens.txt has it: each row without trailing blanks.
std::string replay_screen_text(const uint8_t* cells, int cols, int rows);
