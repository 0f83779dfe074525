// The spell-battle game: one routine of numbered statements on the game thread.
#pragma once

void game_routine();
