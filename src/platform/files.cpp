// The part of File that is the same on every system: ownership, the set of
// open files, and whole transfers made of the system's single ones.
#include <vector>

#include "platform/files.h"
#include "platform/files_registry.h"

namespace platform {

// A function-local static is built on its first call, so it exists whatever order the statics of
// other files start in. It holds object addresses, which is why every move must re-register.
std::set<File*>& open_files() {
    static std::set<File*> files;
    return files;
}

File::File(File&& other) noexcept : fd_(other.fd_), append_(other.append_), error_(other.error_) {
    // The moved-from object gives up its descriptor so its destructor closes nothing. The set
    // swaps its address for this one only when a file was open.
    other.fd_ = -1;
    if (fd_ >= 0) {
        open_files().erase(&other);
        open_files().insert(this);
    }
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // Closing first releases this object's own descriptor and its place in the set before it
        // takes over the other's.
        close();
        fd_ = other.fd_;
        append_ = other.append_;
        error_ = other.error_;
        other.fd_ = -1;
        if (fd_ >= 0) {
            open_files().erase(&other);
            open_files().insert(this);
        }
    }
    return *this;
}

File::~File() { close(); }

namespace {

// Writes everything at the 0-based offset (negative: at the end).
bool write_all(int fd, std::string_view data, std::int64_t offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const std::int64_t at = offset < 0 ? -1 : offset + static_cast<std::int64_t>(done);
        const std::int64_t n = write_some(fd, data.data() + done, data.size() - done, at);
        // A transfer of 0 bytes counts as failure too, since otherwise the loop would spin
        // forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string File::read(std::int64_t position, std::size_t count) const {
    std::string out;
    // Positions are 1-based, so the offset is position - 1. Reading 10 bytes from position 1 of a
    // 4-byte file gives those 4 bytes.
    if (fd_ < 0 || position < 1) return out;
    out.resize(count);
    std::size_t got = 0;
    while (got < count) {
        const std::int64_t n =
            read_some(fd_, out.data() + got, count - got, position - 1 + static_cast<std::int64_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

bool File::write(std::int64_t position, std::string_view data) {
    if (fd_ < 0) return false;
    // An append-mode file ignores the position. A position below 1 fails without setting error_.
    if (append_) return append(data);
    if (position < 1) return false;
    if (write_all(fd_, data, position - 1)) return true;
    error_ = last_file_error();
    return false;
}

bool File::append(std::string_view data) {
    if (fd_ < 0) return false;
    // For other files the end is the current length, which is the 0-based offset just past the
    // last byte.
    if (write_all(fd_, data, append_ ? -1 : length())) return true;
    error_ = last_file_error();
    return false;
}

std::string File::read_all() const {
    const std::int64_t len = length();
    return len > 0 ? read(1, static_cast<std::size_t>(len)) : std::string();
}

void close_all_files() {
    // Copy first: closing a file takes it out of the set.
    const std::vector<File*> files(open_files().begin(), open_files().end());
    for (File* f : files) f->close();
}

int open_file_count() { return static_cast<int>(open_files().size()); }

std::string shown_path(std::string_view path) {
#ifdef _WIN32
    constexpr char theirs = '/', ours = '\\';
#else
    constexpr char theirs = '\\', ours = '/';
#endif
    std::string shown(path);
    // On POSIX "DATA\\X.DAT" shows as "DATA/X.DAT"; on Windows, forward slashes turn into
    // backslashes.
    for (char& c : shown)
        if (c == theirs) c = ours;
    return shown;
}

}  // namespace platform
