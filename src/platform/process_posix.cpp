/*
 * These are the POSIX process calls: text is code page 850 inside the program and UTF-8 at the
 * system, converted at each call.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform {

std::string get_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? utf8_to_cp850(value) : std::string();
}

void set_env(std::string_view name, std::string_view value) {
    const std::string key(name);
    if (value.empty())
        ::unsetenv(key.c_str());
    else
        ::setenv(key.c_str(), cp850_to_utf8(value).c_str(), 1);
}

std::string current_directory() {
    std::vector<char> buf(4096);
    // getcwd fails with ERANGE while the buffer is short: 4096, then 8192, and so on until the
    // path fits; any other error gives an empty string.
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return utf8_to_cp850(buf.data());
}

bool change_directory(std::string_view path) { return ::chdir(native_path(path).c_str()) == 0; }

int run_command(std::string_view command_line) {
    const std::string command = cp850_to_utf8(command_line);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    // In the child, /bin/sh -c runs the line; _exit(127) when exec fails, which skips the parent's
    // atexit handlers and stdio flushes.
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // The wait is retried when a signal interrupts it; a child ended by a signal gives -1, like
    // one never started.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_error_text(std::string_view text) {
    const std::string utf8 = cp850_to_utf8(text);
    std::size_t done = 0;
    while (done < utf8.size()) {
        const ssize_t n = ::write(STDERR_FILENO, utf8.data() + done, utf8.size() - done);
        // A partial write goes on from where it stopped; an error or a zero write gives up
        // silently.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace platform
