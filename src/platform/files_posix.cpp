/*
 * Implements File and the path calls on POSIX. A program path in code page 850 with backslashes
 * becomes a UTF-8 path with slashes. When that path does not exist, each component is matched
 * against its directory without regard to case, by comparing upper-cased code page 850 names.
 * File::open maps Access to open flags and Share to a non-blocking flock. read_some and write_some
 * wrap pread, pwrite and write for the common part's loops, repeating any call interrupted with
 * EINTR, and last_file_error maps errno to FileError.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/files_registry.h"

namespace platform {

namespace {

bool exists(const std::string& native) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is missing still counts as present.
    return ::lstat(native.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case, or
// nothing.
std::string find_entry(const std::string& dir, const std::string& name) {
    // An empty folder part means the current directory. The first entry in readdir order that
    // matches wins, and a name with characters outside the code page is compared with those
    // characters dropped.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    const std::string wanted = upper_case(utf8_to_cp850(name));
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (upper_case(utf8_to_cp850(entry)) == wanted) {
            found = entry;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        // Every slash makes a cut, so "/a/b" gives "", "a", "b", and "a/" gives "a", ""; the
        // caller skips the empty parts.
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

}  // namespace

std::string native_path(std::string_view path) {
    std::string written = cp850_to_utf8(path);
    for (char& c : written)
        if (c == '\\') c = '/';
    if (written.empty() || exists(written)) return written;

    const bool absolute = written.front() == '/';
    std::string result = absolute ? "/" : "";
    const std::vector<std::string> parts = split(written);
    std::size_t first = 0;
    // A file not there yet is mostly one of a folder that is: when the
    // folder exists as written, so does every component before it, and only
    // the last name is looked for.
    const std::size_t slash = written.rfind('/');
    // This shortcut never applies to a path directly in the root (slash at 0) or to one ending in
    // a slash.
    if (slash != std::string::npos && slash > 0 && slash + 1 < written.size() && exists(written.substr(0, slash))) {
        first = parts.size() - 1;
        for (std::size_t i = 0; i < first; ++i)
            if (!parts[i].empty()) result += parts[i] + "/";
    }
    bool lost = false;  // once a component is missing, the rest stays as written
    for (std::size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty()) continue;
        const std::string exact = result + part;
        std::string next = exact;
        // Trace "DATA\\Clients.DAT" with a folder data that holds clients.dat: DATA is missing but
        // matches data, giving "data/", and then Clients.DAT matches clients.dat. "." and ".." are
        // never looked up.
        if (!lost && !exists(exact) && part != "." && part != "..") {
            const std::string entry = find_entry(result, part);
            if (entry.empty())
                lost = true;
            else
                next = result + entry;
        }
        result = next + "/";
    }
    // Drops the slash the loop adds after the last part, but keeps it when the program's path
    // ended in one.
    if (!result.empty() && written.back() != '/') result.pop_back();
    return result;
}

File File::open(std::string_view path, Access access, Share share) {
    File f;
    const std::string native = native_path(path);
    // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::Read:
            flags |= O_RDONLY;
            break;
        case Access::ReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
        case Access::Append:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
    }
    // For a new file, the process umask filters 0666.
    const int fd = ::open(native.c_str(), flags, 0666);
    if (fd < 0) {
        f.error_ = last_file_error();
        return f;
    }
    // Sharing holds between processes: every open takes a lock on the file,
    // shared or exclusive, and gives up at once when it cannot have it.
    const int lock = share == Share::Shared ? LOCK_SH : LOCK_EX;
    // flock locks belong to each open file description, so a second open of the same file in this
    // process meets the lock too.
    if (::flock(fd, lock | LOCK_NB) != 0) {
        f.error_ = errno == EWOULDBLOCK ? FileError::Locked : FileError::Other;
        ::close(fd);
        return f;
    }
    f.fd_ = fd;
    f.append_ = access == Access::Append;
    // The local object's address is registered; if the return moves it rather than eliding the
    // copy, the move constructor re-registers the new address.
    open_files().insert(&f);
    return f;
}

FileError last_file_error() {
    switch (errno) {
        case ENOENT:
        // ENOTDIR means a component of the path is a file, so the path cannot be found.
        case ENOTDIR:
            return FileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileError::Denied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::Full;
        case EWOULDBLOCK:
            return FileError::Locked;
        default:
            return FileError::Other;
    }
}

std::int64_t read_some(int fd, char* data, std::size_t count, std::int64_t offset) {
    ssize_t n = 0;
    do n = ::pread(fd, data, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t write_some(int fd, const char* data, std::size_t count, std::int64_t offset) {
    ssize_t n = 0;
    // A file opened for appending puts every write at its end by itself.
    do n = offset < 0 ? ::write(fd, data, count) : ::pwrite(fd, data, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

bool File::truncate(std::int64_t length) {
    // Fails with no error_ recorded on a closed file or a negative length.
    return fd_ >= 0 && length >= 0 && ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

std::int64_t File::length() const {
    struct stat st {};
    // A closed file or a failed fstat reads as length 0, the same as an empty file.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void File::close() {
    if (fd_ < 0) return;
    ::close(fd_);  // also releases the lock
    fd_ = -1;
    open_files().erase(this);
}

// Goes through native_path, so a name that differs only in case counts as existing.
bool file_exists(std::string_view path) { return exists(native_path(path)); }

bool is_directory(std::string_view path) {
    struct stat st {};
    // Unlike exists, stat follows links, so a link to a folder counts as a directory.
    return ::stat(native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool delete_file(std::string_view path) { return ::unlink(native_path(path).c_str()) == 0; }

}  // namespace platform
