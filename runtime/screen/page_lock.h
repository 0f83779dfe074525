// The lock between the game thread's console statements and the frame builder.
#pragma once

// The page lock: console statements hold it while they change a page's cells and
// cursor, and the frame builder while it copies them, so a frame never reads a cell or
// cursor field while it is being written. Held briefly; no other lock is taken inside.
// A plain mutex, not recursive: code that runs with it held (a form feed clearing the
// page inside a print) uses the variants that do not take it.
void page_lock();
void page_unlock();
