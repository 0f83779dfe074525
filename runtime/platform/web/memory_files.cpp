// Files and folders in memory: see memory_files.h. The codes follow posix_files.cpp's
// table for the same situations (a missing folder in the path -6, a folder opened as a
// file -7, a file open here cannot be deleted -7, a refused transfer -9, ...).
#include "runtime/platform/web/memory_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// A file's contents or a folder's mark. A folder holds no list of its children: the tree exists
// only in the path keys of `nodes`.
struct memory_node {
    bool folder = false;
    std::vector<uint8_t> bytes;
    uint64_t stamp = 0;
};

// One descriptor's own position and sharing terms. The node is shared, so bytes written through
// one descriptor are seen at once by the others on the same file.
struct memory_open {
    std::shared_ptr<memory_node> node;  // null: a free descriptor
    uint64_t position = 0;
    bool can_read = false, can_write = false, deny_read = false, deny_write = false;
};

// Absolute normalized path -> node. A deleted file that is still open lives on in its
// descriptors, as an unlinked file does.
std::map<std::string, std::shared_ptr<memory_node>> nodes;
// Indexed by descriptor minus first_fd; closed slots stay in place, so the other descriptors keep
// their numbers.
std::vector<memory_open> opens;
std::string current = "/";
// Only ever grows, and memory_files_reset leaves it alone, so a stamp is not given out twice.
uint64_t last_stamp = 0;
uint32_t private_count = 0;

// Descriptors start above the standard streams' numbers, as the system's do.
constexpr int32_t first_fd = 3;
constexpr size_t most_open = 4096;
// A file larger than this cannot be written (a full disk for the program): memory is the
// page's, and a write far past the end must not take it all.
constexpr uint64_t largest_file = 256u << 20;

// Takes a stamp at once, so even a new file that stays empty shows as a change.
std::shared_ptr<memory_node> make_node(bool folder) {
    auto node = std::make_shared<memory_node>();
    node->folder = folder;
    node->stamp = ++last_stamp;
    return node;
}

// An empty map means the tree was not set up yet. Every lookup passes here through find, so
// callers must look up before they insert: a node put in first would keep "/" from being made.
bool ensure_root() {
    if (nodes.empty()) {
        nodes["/"] = make_node(true);
        nodes["/tmp"] = make_node(true);
    }
    return true;
}

// The absolute form of `path`: relative to the current folder, "." and ".." resolved,
// repeated and trailing slashes dropped.
std::string absolute(const char* path) {
    // With "/tmp" current, "../a//b/." becomes "/tmp/../a//b/.": "tmp" is pushed, ".." pops it,
    // the empty and "." pieces are dropped, and "/a/b" comes out.
    std::string whole = path[0] == '/' ? std::string(path) : current + "/" + path;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= whole.size()) {
        size_t end = whole.find('/', i);
        if (end == std::string::npos) end = whole.size();
        const std::string part = whole.substr(i, end - i);
        if (part == "..") {
            // ".." at the root stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// Needs a path from absolute(): "/a/b" gives "/a", "/a" gives "/", and "/" is its own parent.
std::string parent_of(const std::string& full) {
    const size_t slash = full.rfind('/');
    return slash == 0 ? "/" : full.substr(0, slash);
}

// Compares keys exactly, so `full` must already be normalized.
std::shared_ptr<memory_node> find(const std::string& full) {
    ensure_root();
    auto it = nodes.find(full);
    return it == nodes.end() ? nullptr : it->second;
}

bool is_folder(const std::string& full) {
    auto node = find(full);
    return node != nullptr && node->folder;
}

// Null for a number out of range or a closed descriptor. The pointer goes into `opens`, so it must
// not be kept across an open, which may grow the vector.
memory_open* open_of(int32_t fd) {
    if (fd < first_fd || static_cast<size_t>(fd - first_fd) >= opens.size()) return nullptr;
    memory_open& o = opens[static_cast<size_t>(fd - first_fd)];
    return o.node != nullptr ? &o : nullptr;
}

bool is_open(const std::shared_ptr<memory_node>& node) {
    return std::any_of(opens.begin(), opens.end(), [&](const memory_open& o) { return o.node == node; });
}

// Checked both ways: what the new open wants against what the other denies, and what the new open
// denies against what the other already has. A reader that denies writing thus refuses a later
// writer, and an existing writer refuses such a reader.
bool conflicts(const memory_open& other, bool read, bool write, bool deny_read, bool deny_write) {
    return (read && other.deny_read) || (write && other.deny_write) || (deny_read && other.can_read) ||
           (deny_write && other.can_write);
}

// The direct children of folder `full`: (name, node).
std::vector<std::pair<std::string, std::shared_ptr<memory_node>>> children_of(const std::string& full) {
    std::vector<std::pair<std::string, std::shared_ptr<memory_node>>> found;
    // The closing slash keeps "/tmpfile" out of the children of "/tmp". Keys with one prefix stand
    // together in the sorted map, so the walk can stop at the first other key; "/tmp/a/b" leaves
    // "a/b", which is not a direct child.
    const std::string prefix = full == "/" ? "/" : full + "/";
    for (auto it = nodes.lower_bound(prefix);
         it != nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string::npos) found.emplace_back(rest, it->second);
    }
    return found;
}

// The terminating zero counts: "/tmp" needs a size of 5. A text that does not fit leaves the
// buffer untouched.
bool fits_in(const std::string& text, char* buffer, size_t size) {
    if (text.size() + 1 > size) return false;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int32_t memory_file_open(const char* path, bool read, bool write, bool deny_read, bool deny_write,
                         int32_t creation_kind) {
    // Tested before absolute(), which would turn an empty path into the current folder.
    if (path == nullptr || path[0] == 0) return native_not_found;
    const std::string full = absolute(path);
    std::shared_ptr<memory_node> node = find(full);
    if (node == nullptr) {
        // Kind 0 opens only what exists; the other kinds make a missing file, but never its
        // folder.
        if (!is_folder(parent_of(full))) return native_path_not_found;
        if (creation_kind == 0) return native_not_found;
        node = make_node(false);
        nodes[full] = node;
    } else if (node->folder) {
        return native_denied;
    }
    // Comes before the emptying below, so an open refused for sharing leaves the bytes as they
    // were. Closed slots have a null node and cannot match.
    for (const memory_open& other : opens)
        if (other.node == node && conflicts(other, read, write, deny_read, deny_write)) return native_denied;
    // Only kind 2 empties. A file that is already empty, a new one included, needs no write access
    // here and takes no further stamp.
    if (creation_kind == 2 && !node->bytes.empty()) {
        // Emptying needs write access, as natively.
        if (!write) return native_denied;
        node->bytes.clear();
        node->stamp = ++last_stamp;
    }
    // The lowest free slot is used again: with 3 closed and 4 still open, the next open returns 3.
    size_t slot = 0;
    while (slot < opens.size() && opens[slot].node != nullptr) ++slot;
    if (slot == opens.size()) {
        if (opens.size() >= most_open) return native_io_fault;
        opens.emplace_back();
    }
    opens[slot] = memory_open{node, 0, read, write, deny_read, deny_write};
    return first_fd + static_cast<int32_t>(slot);
}

void memory_file_close(int32_t fd) {
    // Letting go of the node also frees the bytes when its name is already gone and this was the
    // last descriptor.
    if (memory_open* o = open_of(fd)) *o = memory_open{};
}

int32_t memory_file_read(int32_t fd, void* buffer, uint64_t count, uint64_t* transferred) {
    *transferred = 0;
    memory_open* o = open_of(fd);
    if (o == nullptr || !o->can_read) return native_io_fault;  // EBADF natively
    const std::vector<uint8_t>& bytes = o->node->bytes;
    // At or past the end is a success with 0 bytes transferred, not an error.
    if (o->position >= bytes.size()) return native_ok;
    // With 10 bytes and the position at 8, a read of 5 gives 2.
    const uint64_t n = std::min<uint64_t>(count, bytes.size() - o->position);
    memcpy(buffer, bytes.data() + o->position, static_cast<size_t>(n));
    o->position += n;
    *transferred = n;
    return native_ok;
}

int32_t memory_file_write(int32_t fd, const void* buffer, uint64_t count, uint64_t* transferred) {
    *transferred = 0;
    memory_open* o = open_of(fd);
    if (o == nullptr || !o->can_write) return native_io_fault;  // EBADF natively
    if (count == 0) return native_ok;
    // Subtracting instead of adding keeps a huge count from wrapping round. A write that would
    // pass the limit is refused whole; no part of it is stored.
    if (o->position > largest_file || count > largest_file - o->position) return native_io_fault;
    std::vector<uint8_t>& bytes = o->node->bytes;
    const uint64_t end = o->position + count;
    if (bytes.size() < end) bytes.resize(static_cast<size_t>(end), 0);  // a gap reads as zeros
    memcpy(bytes.data() + o->position, buffer, static_cast<size_t>(count));
    o->position = end;
    o->node->stamp = ++last_stamp;
    *transferred = count;
    return native_ok;
}

// Past the end is allowed: a read there gives nothing, and a write fills the gap.
int32_t memory_file_seek(int32_t fd, int64_t position) {
    memory_open* o = open_of(fd);
    if (o == nullptr || position < 0) return native_no_access;
    o->position = static_cast<uint64_t>(position);
    return native_ok;
}

int64_t memory_file_size(int32_t fd) {
    memory_open* o = open_of(fd);
    if (o == nullptr) return native_no_access;
    return static_cast<int64_t>(o->node->bytes.size());
}

int32_t memory_list_directory(const char* directory, std::vector<platform_dir_entry>* entries) {
    // A null or empty directory means the current folder.
    const std::string full = absolute(directory == nullptr ? "" : directory);
    if (!is_folder(full)) return native_path_not_found;
    entries->clear();
    entries->push_back(platform_dir_entry{".", true});
    entries->push_back(platform_dir_entry{"..", true});
    for (const auto& [name, node] : children_of(full))
        entries->push_back(platform_dir_entry{name, node->folder});
    // Sorted by byte value with the dot entries among the rest, so a name starting with "!" or "-"
    // comes before ".".
    std::sort(entries->begin(), entries->end(),
              [](const platform_dir_entry& a, const platform_dir_entry& b) { return a.name < b.name; });
    return native_ok;
}

int32_t memory_file_delete(const char* path) {
    if (path == nullptr || path[0] == 0) return native_not_found;
    const std::string full = absolute(path);
    std::shared_ptr<memory_node> node = find(full);
    if (node == nullptr || node->folder) return native_not_found;  // a folder is not a file to delete
    // Any descriptor counts, whatever sharing it was opened with.
    if (is_open(node)) return native_denied;
    nodes.erase(full);
    // The erased node can no longer show a change, so the common stamp must move for
    // memory_files_stamp's callers to notice the deletion.
    ++last_stamp;
    return native_ok;
}

// False for a name already taken, even by a folder, unlike memory_make_folders.
bool memory_make_directory(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    const std::string full = absolute(path);
    if (find(full) != nullptr || !is_folder(parent_of(full))) return false;
    nodes[full] = make_node(true);
    return true;
}

bool memory_make_folders(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    const std::string full = absolute(path);
    // "/a/b" is checked at "/a" (i = 2), then at "/a/b" (i = 4). Folders made before a file in the
    // way is met stay.
    for (size_t i = 1; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == '/') {
            const std::string partial = full.substr(0, i);
            std::shared_ptr<memory_node> node = find(partial);
            if (node == nullptr)
                nodes[partial] = make_node(true);
            else if (!node->folder)
                return false;  // a file in the way
        }
    }
    return is_folder(full);
}

bool memory_make_private_directory(char* path, size_t size) {
    // /tmp can have been removed since the start, so it is made again when missing.
    if (!is_folder("/tmp") && !memory_make_directory("/tmp")) return false;
    for (;;) {
        char name[64];
        snprintf(name, sizeof name, "/tmp/spellbattle-replay-%u", ++private_count);
        if (find(name) != nullptr) continue;
        // Tested before the folder is made, so a buffer too small leaves no folder whose name the
        // caller never learns.
        if (!fits_in(name, path, size)) return false;
        return memory_make_directory(name);
    }
}

void memory_remove_private_directory(const char* path) {
    if (path == nullptr || path[0] == 0) return;
    const std::string full = absolute(path);
    if (!is_folder(full) || full == "/") return;
    // children_of returns a copy, so erasing from `nodes` inside the loop does not disturb it.
    for (const auto& [name, node] : children_of(full)) {
        if (node->folder && !children_of(full + "/" + name).empty()) continue;  // only empty folders go
        nodes.erase(full + "/" + name);
        if (!node->folder) ++last_stamp;
    }
    // A subfolder that was kept keeps this folder too; otherwise its path would have no parent.
    if (children_of(full).empty()) nodes.erase(full);
}

bool memory_read_whole_file(const char* path, std::string* text) {
    if (path == nullptr || path[0] == 0) return false;
    std::shared_ptr<memory_node> node = find(absolute(path));
    if (node == nullptr || node->folder) return false;
    // Reads the node directly: no descriptor is used, and the sharing terms of open ones are not
    // asked.
    text->assign(node->bytes.begin(), node->bytes.end());
    return true;
}

bool memory_file_exists(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    std::shared_ptr<memory_node> node = find(absolute(path));
    return node != nullptr && !node->folder;
}

bool memory_current_directory(char* buffer, size_t size) {
    ensure_root();
    return fits_in(current, buffer, size);
}

bool memory_change_directory(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    const std::string full = absolute(path);
    if (!is_folder(full)) return false;
    // Kept in normalized form, already checked to be a folder.
    current = full;
    return true;
}

bool memory_file_put(const char* path, const uint8_t* bytes, size_t size) {
    if (path == nullptr || path[0] == 0 || size > largest_file) return false;
    const std::string full = absolute(path);
    if (!is_folder(parent_of(full))) return false;
    std::shared_ptr<memory_node> node = find(full);
    if (node != nullptr && node->folder) {
        // Erasing a folder that has children would leave their paths without a parent.
        if (!children_of(full).empty()) return false;
        nodes.erase(full);
        node = nullptr;
    }
    if (node == nullptr) {
        node = make_node(false);
        nodes[full] = node;
    }
    // An existing file keeps its node, so descriptors open on it see the new bytes from their old
    // positions.
    node->bytes.assign(bytes, bytes + size);
    node->stamp = ++last_stamp;
    return true;
}

uint64_t memory_files_stamp() {
    return last_stamp;
}

// 0 is free to mean "no file" because the first stamp given is 1. `path` must not be null.
uint64_t memory_file_stamp(const char* path) {
    std::shared_ptr<memory_node> node = find(absolute(path));
    return node == nullptr || node->folder ? 0 : node->stamp;
}

// The pointer is to the live bytes, not a copy: use it before the file is next changed or deleted.
const std::vector<uint8_t>* memory_file_bytes(const char* path) {
    std::shared_ptr<memory_node> node = find(absolute(path));
    return node == nullptr || node->folder ? nullptr : &node->bytes;
}

void memory_files_reset() {
    nodes.clear();
    opens.clear();
    current = "/";
    private_count = 0;
    // Must follow the clearing, since the folders are made only while the map is empty.
    ensure_root();
}
