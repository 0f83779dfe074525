// The program's files in the browser page: the native file calls over the in-memory
// folder tree (memory_files.cpp), filled at the first call with the files the page
// stored (Module.sbSeeds: [path, bytes], or [path, null] for a folder), and the files the
// page keeps (Module.sbKept: paths) handed back to it (Module.sbKeep(path, bytes or
// null)) whenever they changed, from the game's next wait; what another tab stored for
// them since (Module.sbNews) is taken in before each open. The page loads no file system
// of its own: its runtime script is a third of the size and starts sooner.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/platform/platform_files.h"
#include "runtime/platform/platform_user_files.h"
#include "runtime/platform/web/memory_files.h"
#include "runtime/platform/web/platform_web.h"

namespace {
// The size of the page's file `i`: -1 for a folder, -2 past the last one.
EM_JS(int, page_seed_size, (int i), {
    var s = Module.sbSeeds;
    if (!s || i >= s.length) return -2;
    return s[i][1] == null ? -1 : s[i][1].length;
});
// The page's file `i`: its path (ASCII, cut to fit) and its bytes.
EM_JS(void, page_seed_take, (int i, char* name, int name_size, uint8_t* bytes), {
    var s = Module.sbSeeds[i], n = Math.min(s[0].length, name_size - 1);
    for (var j = 0; j < n; j++) HEAPU8[name + j] = s[0].charCodeAt(j) & 255;
    HEAPU8[name + n] = 0;
    if (s[1] != null) HEAPU8.set(s[1], bytes);
});
EM_JS(void, page_seeds_taken, (), { Module.sbSeeds = null; });
// The path of the page's kept file `i`, or 0 past the last one.
EM_JS(int, page_kept_path, (int i, char* name, int name_size), {
    var k = Module.sbKept;
    if (!k || i >= k.length) return 0;
    var n = Math.min(k[i].length, name_size - 1);
    for (var j = 0; j < n; j++) HEAPU8[name + j] = k[i].charCodeAt(j) & 255;
    HEAPU8[name + n] = 0;
    return 1;
});
// A kept file's bytes (copied out of the module's memory), or null when it is gone.
EM_JS(void, page_keep, (const char* path, const uint8_t* bytes, int size), {
    if (!Module.sbKeep) return;
    var name = "";
    for (var p = path; HEAPU8[p]; p++) name += String.fromCharCode(HEAPU8[p]);
    Module.sbKeep(name, size < 0 ? null : HEAPU8.slice(bytes, bytes + size));
});
// What the page's storage holds now for a kept file when another tab changed it (always
// looked at when `at_open`): -2 nothing new, -1 gone, else the size of the bytes that
// page_news_take then copies.
EM_JS(int, page_news_size, (const char* path, int at_open), {
    if (!Module.sbNews) return -2;
    var name = "";
    for (var p = path; HEAPU8[p]; p++) name += String.fromCharCode(HEAPU8[p]);
    var news = Module.sbNews(name, at_open != 0);
    if (typeof news == "undefined") return -2;
    Module.sbNewBytes = news;
    return news == null ? -1 : news.length;
});
EM_JS(void, page_news_take, (int size, uint8_t* bytes), {
    if (Module.sbNewBytes) HEAPU8.set(Module.sbNewBytes.subarray(0, size), bytes);
    Module.sbNewBytes = null;
});

struct kept_file {
    std::string path;
    uint64_t stamp;  // as last handed to the page (0: absent)
};
std::vector<kept_file> kept;
bool seeded = false;
uint64_t kept_at_stamp = 0;

void take_page_files() {
    if (seeded) return;
    seeded = true;
    char name[4096];
    for (int i = 0;; ++i) {
        const int size = page_seed_size(i);
        if (size == -2) break;
        std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
        page_seed_take(i, name, sizeof name, bytes.data());
        if (size == -1) {
            memory_file_delete(name);
            memory_make_directory(name);
        } else {
            memory_file_put(name, bytes.data(), bytes.size());
        }
    }
    page_seeds_taken();
    for (int i = 0; page_kept_path(i, name, sizeof name) != 0; ++i) kept.push_back(kept_file{name, 0});
    // What the page gave is what it has: nothing to hand back until it changes.
    for (kept_file& k : kept) k.stamp = memory_file_stamp(k.path.c_str());
    kept_at_stamp = memory_files_stamp();
}

// The kept files the game changed since they were last handed to the page.
void hand_back_changes() {
    if (memory_files_stamp() == kept_at_stamp) return;
    kept_at_stamp = memory_files_stamp();
    for (kept_file& k : kept) {
        const uint64_t stamp = memory_file_stamp(k.path.c_str());
        if (stamp == k.stamp) continue;
        k.stamp = stamp;
        const std::vector<uint8_t>* bytes = memory_file_bytes(k.path.c_str());
        page_keep(k.path.c_str(), bytes != nullptr ? bytes->data() : nullptr,
                  bytes != nullptr ? static_cast<int>(bytes->size()) : -1);
    }
}

// Another tab of the page may have stored a kept file since (the record of a game ended
// there): its bytes replace this tab's, as a file another program wrote is read natively.
// Taken before each open, so the game compares with the newest record at its GAME OVER,
// and on the page's word (a storage event) whenever the game waits. Not handed back.
void take_page_news(bool at_open) {
    for (kept_file& k : kept) {
        const int size = page_news_size(k.path.c_str(), at_open ? 1 : 0);
        if (size == -2) continue;
        std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
        page_news_take(static_cast<int>(bytes.size()), bytes.data());
        if (size == -1)
            memory_file_delete(k.path.c_str());
        else
            memory_file_put(k.path.c_str(), bytes.data(), bytes.size());
        k.stamp = memory_file_stamp(k.path.c_str());
    }
    kept_at_stamp = memory_files_stamp();
}
}  // namespace

int32_t platform_file_open(const char* path, bool read, bool write, bool deny_read, bool deny_write,
                           int32_t creation_kind) {
    take_page_files();
    // This tab's own changes go out first: the storage then holds the newest of both.
    hand_back_changes();
    take_page_news(true);
    return memory_file_open(path, read, write, deny_read, deny_write, creation_kind);
}
void platform_file_close(int32_t fd) {
    memory_file_close(fd);
}
int32_t platform_file_read(int32_t fd, void* buffer, uint64_t count, uint64_t* transferred) {
    return memory_file_read(fd, buffer, count, transferred);
}
int32_t platform_file_write(int32_t fd, const void* buffer, uint64_t count, uint64_t* transferred) {
    return memory_file_write(fd, buffer, count, transferred);
}
int32_t platform_file_seek(int32_t fd, int64_t position) {
    return memory_file_seek(fd, position);
}
int64_t platform_file_size(int32_t fd) {
    return memory_file_size(fd);
}
int32_t platform_list_directory(const char* directory, std::vector<platform_dir_entry>* entries) {
    take_page_files();
    return memory_list_directory(directory, entries);
}
int32_t platform_file_delete(const char* path) {
    take_page_files();
    return memory_file_delete(path);
}
void platform_files_startup() {
    take_page_files();
}
bool platform_make_private_directory(char* path, size_t size) {
    take_page_files();
    return memory_make_private_directory(path, size);
}
bool platform_make_directory(const char* path) {
    take_page_files();
    return memory_make_directory(path);
}
void platform_remove_private_directory(const char* path) {
    memory_remove_private_directory(path);
}
FILE* platform_open_stream(const char* path, const char* mode) {
    return fopen(path, mode);
}
// The file is in memory already, whole: there is no endless device to stop reading.
bool platform_read_whole_file(const char* path, std::string* text, bool (*)(const std::string&)) {
    take_page_files();
    return memory_read_whole_file(path, text);
}
// The page starts the program with --replay only: it records nothing and writes no screens.
FILE* platform_create_file(const char*) {
    return nullptr;
}
bool platform_is_special_file(const char*) {
    return false;
}
bool platform_replace_file(const char*, const char*) {
    return false;
}

const char* platform_environment(const char* name) {
    return getenv(name);
}
bool platform_file_exists(const char* path) {
    take_page_files();
    return memory_file_exists(path);
}
// A page has no player's home folder: the program is never installed there.
bool platform_home_folder(char* out, size_t out_size) {
    if (out_size > 0) out[0] = 0;
    return false;
}
bool platform_make_folders(const char* path) {
    take_page_files();
    return memory_make_folders(path);
}

bool platform_current_directory(char* buffer, size_t size) {
    return memory_current_directory(buffer, size);
}
bool platform_change_directory(const char* path) {
    take_page_files();
    return memory_change_directory(path);
}

void platform_web_keep_files() {
    hand_back_changes();
    take_page_news(false);
}
