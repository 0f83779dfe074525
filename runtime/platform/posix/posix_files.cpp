// POSIX native file calls: open with access and sharing, unbuffered transfers with
// 64-bit positions, size, close, directory listing and delete (see platform_files.h).
// Linux: open-file-description locks (F_OFD_*) carry the sharing rules between
// processes. Depends on libc only.
//
// Result codes for errno after a failed open (also the truncation of creation kind 2),
// following how the Windows error table sorts its errors:
//
//   errno                                          code  why
//   ENOENT, parent directory exists                 -5   the file itself is missing
//   ENOENT, parent directory missing                -6   a directory in the path is missing
//   ENOTDIR                                         -6   a path component is not a directory
//   EACCES, EPERM, EROFS, ETXTBSY, EISDIR, EBUSY,   -7   access refused, write-protected,
//     EAGAIN/EWOULDBLOCK                                 busy or locked
//   (open succeeded on a directory)                 -7   a folder cannot be opened as a file
//   (sharing conflict, this or another process)     -7   sharing violation
//   ENXIO, ENODEV, ENOMEDIUM                        -8   no such device / not ready
//   EMFILE, ENFILE, EIO                             -9   too many open files, I/O fault
//   anything else (ENAMETOOLONG, ELOOP, ENOSPC,     -5   unlisted failure
//     EDQUOT, EINVAL, ENOMEM, EOVERFLOW, ...)
//
// After a failed read or write: EACCES, EPERM, EAGAIN/EWOULDBLOCK give -7 (access or
// lock refusal, e.g. a sealed file); anything else (EIO, ENOSPC, EDQUOT, EFBIG, ...)
// gives -9. EINTR is retried.
//
// Sharing (the deny bits of an open): like Windows, an open fails with -7 when the
// access it asks for is denied by an existing open of the same file, or when what it
// denies is already held by an existing open.
//   - Within this process the rule is exact: every open is recorded with its device,
//     inode, access and deny bits, and checked against the others before it succeeds.
//   - Across processes the same rule is carried by open-file-description locks on
//     marker bytes far beyond any real data (one range each for "has read access",
//     "has write access", "denies read", "denies write"). An open first places its own
//     markers and then tests the ranges it conflicts with, so two simultaneous
//     conflicting opens can both fail but never both succeed. This holds only between
//     processes of this runtime (the locks are advisory: other programs are not
//     stopped), only on file systems with OFD locks (where they are missing the
//     cross-process check is skipped), and a deletion is refused only while such
//     markers exist.
// Deleting a file that is open in this process (or marked open by another process of
// this runtime) is refused with -7, as Windows refuses to delete a file opened
// without delete sharing.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/platform_files.h"

namespace {

struct open_record {
    int32_t fd;
    dev_t device;
    ino_t inode;
    bool can_read, can_write, deny_read, deny_write;
};
// Every open made through platform_file_open (game thread; the close-all at exit).
std::vector<open_record> open_records;

// Largest piece handed to one read or write (Linux transfers at most this much).
constexpr uint64_t max_piece = 0x7ffff000;

// Marker ranges for the cross-process sharing rule, far beyond any real data.
constexpr off_t marker_range_length = 4096;
constexpr off_t marker_base = 0x7fffffffffff0000;
enum marker_kind {
    marker_has_read = 0,
    marker_has_write = 1,
    marker_denies_read = 2,
    marker_denies_write = 3
};
off_t marker_start(marker_kind kind) {
    return marker_base + kind * marker_range_length;
}

int32_t open_error_code(int error, const char* path) {
    switch (error) {
        case ENOENT: {
            // Missing file or missing directory: look at the folder the name is in.
            const char* slash = std::strrchr(path, '/');
            std::string parent =
                slash == nullptr ? std::string(".")
                                 : std::string(path, slash == path ? 1 : static_cast<size_t>(slash - path));
            struct stat st;
            if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return native_not_found;
            return native_path_not_found;
        }
        case ENOTDIR:
            return native_path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:
        case EBUSY:
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return native_denied;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return native_device_unavailable;
        case EMFILE:
        case ENFILE:
        case EIO:
            return native_io_fault;
        default:
            return native_not_found;
    }
}

int32_t transfer_error_code(int error) {
    if (error == EACCES || error == EPERM || error == EAGAIN || error == EWOULDBLOCK) return native_denied;
    return native_io_fault;
}

void close_retrying(int fd) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    close(fd);
}

// Places a marker of `kind` for the open description of `fd`. A readable descriptor
// shares the first byte of the range; a write-only one (which may only take write
// locks) takes a byte of its own. false when the file system has no OFD locks.
bool place_marker(int fd, bool fd_readable, marker_kind kind) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    if (fd_readable) {
        lock.l_type = F_RDLCK;
        lock.l_start = marker_start(kind);
        return fcntl(fd, F_OFD_SETLK, &lock) == 0;
    }
    lock.l_type = F_WRLCK;
    for (off_t k = 1; k < marker_range_length; ++k) {
        lock.l_start = marker_start(kind) + k;
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EAGAIN && errno != EACCES) return false;
    }
    return false;
}

// True when an open description other than fd's holds a marker of `kind`.
bool marker_held_elsewhere(int fd, marker_kind kind) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = marker_start(kind);
    lock.l_len = marker_range_length;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

bool conflicts(const open_record& other, bool read, bool write, bool deny_read, bool deny_write) {
    return (read && other.deny_read) || (write && other.deny_write) || (deny_read && other.can_read) ||
           (deny_write && other.can_write);
}

}  // namespace

int32_t platform_file_open(const char* path, bool read, bool write, bool deny_read, bool deny_write,
                           int32_t creation_kind) {
    // O_NONBLOCK only for the open itself, so a FIFO without a partner cannot hang it.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (creation_kind != 0) flags |= O_CREAT;
    int fd;
    do {
        fd = open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return open_error_code(errno, path);

    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close_retrying(fd);
        return open_error_code(error, path);
    }
    if (S_ISDIR(st.st_mode)) {
        close_retrying(fd);
        return native_denied;
    }
    int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);

    for (const open_record& other : open_records) {
        if (other.device == st.st_dev && other.inode == st.st_ino &&
            conflicts(other, read, write, deny_read, deny_write)) {
            close_retrying(fd);
            return native_denied;
        }
    }

    // Markers first, then the test: of two racing conflicting opens at least one fails.
    bool fd_readable = (flags & O_ACCMODE) != O_WRONLY;
    bool markers = true;
    if (read) markers = markers && place_marker(fd, fd_readable, marker_has_read);
    if (write) markers = markers && place_marker(fd, fd_readable, marker_has_write);
    if (deny_read) markers = markers && place_marker(fd, fd_readable, marker_denies_read);
    if (deny_write) markers = markers && place_marker(fd, fd_readable, marker_denies_write);
    if (markers) {
        bool refused = (read && marker_held_elsewhere(fd, marker_denies_read)) ||
                       (write && marker_held_elsewhere(fd, marker_denies_write)) ||
                       (deny_read && marker_held_elsewhere(fd, marker_has_read)) ||
                       (deny_write && marker_held_elsewhere(fd, marker_has_write));
        if (refused) {
            close_retrying(fd);
            return native_denied;
        }
    }

    if (creation_kind == 2 && st.st_size > 0) {
        // Emptying needs write access; without it the open is refused rather than
        // leaving a file that was meant to be emptied with its old contents.
        if (!write) {
            close_retrying(fd);
            return native_denied;
        }
        int result;
        do {
            result = ftruncate(fd, 0);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            int error = errno;
            close_retrying(fd);
            return open_error_code(error, path);
        }
    }

    open_records.push_back(open_record{fd, st.st_dev, st.st_ino, read, write, deny_read, deny_write});
    return fd;
}

void platform_file_close(int32_t fd) {
    if (fd < 0) return;
    for (size_t i = 0; i < open_records.size(); ++i) {
        if (open_records[i].fd == fd) {
            open_records.erase(open_records.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    close_retrying(fd);
}

int32_t platform_file_read(int32_t fd, void* buffer, uint64_t count, uint64_t* transferred) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        size_t piece = static_cast<size_t>(std::min(count - done, max_piece));
        ssize_t n = read(fd, bytes + done, piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            *transferred = done;
            return transfer_error_code(errno);
        }
        if (n == 0) break;  // end of the file
        done += static_cast<uint64_t>(n);
    }
    *transferred = done;
    return native_ok;
}

int32_t platform_file_write(int32_t fd, const void* buffer, uint64_t count, uint64_t* transferred) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        size_t piece = static_cast<size_t>(std::min(count - done, max_piece));
        ssize_t n = write(fd, bytes + done, piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            *transferred = done;
            return transfer_error_code(errno);
        }
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
    }
    *transferred = done;
    return native_ok;
}

int32_t platform_file_seek(int32_t fd, int64_t position) {
    if (lseek(fd, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(-1)) return native_no_access;
    return native_ok;
}

int64_t platform_file_size(int32_t fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return native_no_access;
    return static_cast<int64_t>(st.st_size);
}

int32_t platform_list_directory(const char* directory, std::vector<platform_dir_entry>* entries) {
    std::string folder =
        (directory == nullptr || directory[0] == 0) ? std::string(".") : std::string(directory);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return native_path_not_found;
    entries->clear();
    while (dirent* entry = readdir(dir)) {
        platform_dir_entry item{entry->d_name, entry->d_type == DT_DIR};
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            std::string full = folder + "/" + item.name;
            struct stat st;
            item.is_directory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries->push_back(std::move(item));
    }
    closedir(dir);
    std::sort(entries->begin(), entries->end(),
              [](const platform_dir_entry& a, const platform_dir_entry& b) { return a.name < b.name; });
    return native_ok;
}

int32_t platform_file_delete(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return (errno == EACCES || errno == EPERM) ? native_denied : native_not_found;
    if (S_ISREG(st.st_mode)) {
        for (const open_record& other : open_records)
            if (other.device == st.st_dev && other.inode == st.st_ino) return native_denied;
        // Held open by another process of this runtime?
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            bool held =
                marker_held_elsewhere(fd, marker_has_read) || marker_held_elsewhere(fd, marker_has_write);
            close_retrying(fd);
            if (held) return native_denied;
        }
    }
    if (unlink(path) == 0) return native_ok;
    switch (errno) {
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
        case ETXTBSY:
            return native_denied;
        default:
            return native_not_found;
    }
}

void platform_files_startup() {
    signal(SIGXFSZ, SIG_IGN);
}

bool platform_make_private_directory(char* path, size_t size) {
    const char* base = getenv("TMPDIR");
    if (base == nullptr || base[0] == 0) base = "/tmp";
    const int n = snprintf(path, size, "%s/spellbattle-replay-XXXXXX", base);
    if (n < 0 || static_cast<size_t>(n) >= size) return false;
    return mkdtemp(path) != nullptr;
}

bool platform_make_directory(const char* path) {
    return mkdir(path, 0700) == 0;
}

void platform_remove_private_directory(const char* path) {
    DIR* dir = opendir(path);
    if (dir != nullptr) {
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            const std::string inner = std::string(path) + "/" + entry->d_name;
            if (unlink(inner.c_str()) != 0) rmdir(inner.c_str());
        }
        closedir(dir);
    }
    rmdir(path);
}

FILE* platform_open_stream(const char* path, const char* mode) {
    return fopen(path, mode);
}

bool platform_read_whole_file(const char* path, std::string* text,
                              bool (*reads_on)(const std::string& text)) {
    int fd = -1;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return false;
    }
    text->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0) break;
        text->append(buffer, static_cast<size_t>(got));
        if (reads_on != nullptr && !reads_on(*text)) break;
    }
    close(fd);
    return true;
}

FILE* platform_create_file(const char* path) {
    int fd = -1;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
}

bool platform_is_special_file(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

bool platform_replace_file(const char* from, const char* to) {
    return rename(from, to) == 0;
}
