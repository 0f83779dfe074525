// The browser page's loop on its one thread (web_page.cpp underneath): what frame_thread
// and the window thread do natively happens whenever the game routine waits — the page's
// keys are taken, a frame is built from the settled screen and put on the canvas — and
// then control goes back to the browser until a key arrives.
#pragma once

// Connects the loop to the routine's waits and to the page's idle hook, and marks the
// threads the page does not have as started or parked. Called once by the browser's
// start-up, after the keyboard's start-up and before the routine runs.
void page_loop_start();
