/*
 * Builds creation buffers and wraps the one record_manager_call in a Client, whose own position
 * block and buffers carry an open file between calls; open reads the record length through stat so
 * that get, erase and direct can size their buffers. Helper starts the recman_helper program as a
 * separate process and can wait for it, kill it or stop it. wait_for_status and touch are the two
 * sides of the file handshake with that program: it writes its status to ready, then holds until
 * go exists. use_backend picks the storage for this process and, through JOBSERVIDOR, for the
 * helpers it starts.
 */
#include "recman_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// posix_spawn is given this environment, so a JOBSERVIDOR set by use_backend reaches the helper.
extern char** environ;
#endif

#include "platform/cp850.h"
#include "recman/engine.h"
#ifdef RECMAN_TEST_LIBPQ
#include "recman/pq_library.h"
#endif

namespace recman_test {

using namespace platform;

namespace {

// Little-endian: 1024 is stored as byte 0x00 followed by byte 0x04.
void put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

std::string make_spec(std::uint16_t record_length, const std::vector<std::vector<SegmentSpec>>& keys,
                      const std::string& translation, std::uint16_t page_size) {
    // The header is 16 bytes: record length at 0, page size at 2, key count at 4, the rest zero;
    // then 16 bytes follow for each segment. make_spec(27, {{{1,2,0}}}) is therefore 32 bytes
    // long.
    std::string spec(16, '\0');
    put16(spec, 0, record_length);
    put16(spec, 2, page_size);
    put16(spec, 4, static_cast<std::uint16_t>(keys.size()));
    for (const auto& key : keys) {
        for (std::size_t i = 0; i < key.size(); ++i) {
            std::string entry(16, '\0');
            put16(entry, 0, key[i].position);
            put16(entry, 2, key[i].length);
            // Every segment of a key except its last gets 16 added to its flags, which joins it to
            // the next one; a one-segment key keeps its flags as given.
            put16(entry, 4, static_cast<std::uint16_t>(key[i].flags | (i + 1 < key.size() ? 16 : 0)));
            spec += entry;
        }
    }
    // The table follows a marker byte and the name UPPER padded to 8 characters.
    if (!translation.empty()) spec += std::string("\xAC") + "UPPER   " + translation;
    return spec;
}

std::string upper_case_translation() {
    std::string t(256, '\0');
    // One entry per byte value, indexed by that byte.
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = platform::upper_case(static_cast<char>(c));
    return t;
}

std::int16_t Client::call(std::int16_t operation, std::string& data, std::uint32_t& length, std::string& key_buffer,
                          std::int8_t key_number) {
    // The key length goes as a uint8, which is why the Client's key buffers are kept at 255 bytes.
    return record_manager_call(operation, block, data, length, key_buffer, static_cast<std::uint8_t>(key_buffer.size()),
                               key_number);
}

std::int16_t Client::create(const std::string& path, const std::string& spec, std::int8_t mode) {
    std::string data = spec;
    // The spec is padded with spaces to a fixed 1536 bytes, and the mode travels in the key-number
    // argument.
    data.resize(1536, ' ');
    std::uint32_t length = 1536;
    std::string k = path + '\0';
    return call(OP_CREATE, data, length, k, mode);
}

std::int16_t Client::open(const std::string& path, const std::string& owner, std::int8_t mode) {
    std::string data = owner + '\0';
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    std::string k = path + '\0';
    const std::int16_t status = call(OP_OPEN, data, length, k, mode);
    if (status == 0) {
        std::string s;
        stat(s);
        // The first two stat bytes, little-endian, are the record length, in the same place
        // make_spec writes it. The status of stat is not checked.
        record_length = static_cast<std::uint8_t>(s[0]) | static_cast<std::uint8_t>(s[1]) << 8;
    }
    return status;
}

std::int16_t Client::close() {
    std::string data, k;
    std::uint32_t length = 0;
    return call(OP_CLOSE, data, length, k, 0);
}

std::int16_t Client::insert(const std::string& r, std::int8_t key_number) {
    record = r;
    // The key buffer is zeroed to its full 255 bytes so the engine can write the key back into it.
    key.assign(255, '\0');
    std::uint32_t length = static_cast<std::uint32_t>(record.size());
    return call(OP_INSERT, record, length, key, key_number);
}

std::int16_t Client::get(std::int16_t operation, std::int8_t key_number, const std::string& key_value) {
    // Before a successful open, record_length is 0, so the data buffer is empty.
    record.assign(record_length, '\0');
    key = key_value;
    key.resize(255, '\0');
    std::uint32_t length = record_length;
    const std::int16_t status = call(operation, record, length, key, key_number);
    // Trimmed to the length the engine reports back.
    record.resize(length);
    return status;
}

// Deletes whatever record the position block currently points at, so a get must come first; the
// data and key buffers here are only scratch.
std::int16_t Client::erase() {
    std::string k(255, '\0');
    std::uint32_t length = record_length;
    std::string data(record_length, '\0');
    return call(OP_DELETE, data, length, k, 0);
}

std::int16_t Client::stat(std::string& buffer) {
    buffer.assign(1536, ' ');
    std::string k(255, ' ');
    std::uint32_t length = 1536;
    const std::int16_t status = call(OP_STAT, buffer, length, k, 0);
    buffer.resize(length);
    return status;
}

std::int16_t Client::position(std::uint32_t& position) {
    std::string data(4, '\0'), k(4, '\0');
    std::uint32_t length = 4;
    const std::int16_t status = call(OP_GET_POSITION, data, length, k, 0);
    position = 0;
    // Read from byte 3 down: bytes 10 00 00 00 give 16.
    for (int i = 3; i >= 0; --i)
        position = position << 8 | static_cast<std::uint8_t>(data[static_cast<std::size_t>(i)]);
    return status;
}

std::int16_t Client::direct(std::uint32_t position, std::int8_t key_number) {
    // At least 4 bytes, because the position goes into the first four bytes even when records are
    // shorter.
    record.assign(std::max<std::uint32_t>(record_length, 4), '\0');
    for (std::size_t i = 0; i < 4; ++i) record[i] = static_cast<char>(position >> (8 * i) & 0xFF);
    key.assign(255, '\0');
    std::uint32_t length = static_cast<std::uint32_t>(record.size());
    const std::int16_t status = call(OP_GET_DIRECT, record, length, key, key_number);
    record.resize(length);
    return status;
}

std::vector<std::string> scan(Client& c, std::int8_t key_number) {
    std::vector<std::string> out;
    // Stops at the first nonzero status, whether that is end of file or an error; an empty file
    // gives an empty vector.
    for (std::int16_t s = c.get(OP_GET_FIRST, key_number); s == 0; s = c.get(OP_GET_NEXT, key_number))
        out.push_back(c.record);
    return out;
}

std::int16_t reset() {
    // A fresh zero block, tied to no Client, applies to the whole process.
    PositionBlock block{};
    std::string data(4, '\0'), k(4, '\0');
    std::uint32_t length = 0;
    return record_manager_call(OP_RESET, block, data, length, k, 0, 0);
}

std::int16_t transaction(std::int16_t operation) {
    PositionBlock block{};
    std::string data, k;
    std::uint32_t length = 0;
    return record_manager_call(operation, block, data, length, k, 0, 0);
}

#ifdef _WIN32

Helper::Helper(const std::vector<std::string>& args) {
    std::wstring line = L"\"" + std::filesystem::path(RECMAN_HELPER).wstring() + L"\"";
    for (const auto& a : args) line += L" \"" + std::filesystem::path(a).wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The thread handle is closed at once; the process handle is kept for wait and kill.
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        started_ = true;
    }
}

Helper::~Helper() {
    // A helper still running is killed and reaped so that it stops holding its locks and
    // transactions.
    if (started_ && !ended_) {
        kill();
        wait();
    }
    if (process_) ::CloseHandle(static_cast<HANDLE>(process_));
}

int Helper::wait() {
    if (!started_) return -1;
    ::WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
    ended_ = true;
    return static_cast<int>(code);
}

void Helper::kill() {
    // The exit code becomes 9, which is what wait then returns.
    if (started_ && !ended_) ::TerminateProcess(static_cast<HANDLE>(process_), 9);
}

#else

Helper::Helper(const std::vector<std::string>& args) {
    std::vector<std::string> all{RECMAN_HELPER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, RECMAN_HELPER, nullptr, nullptr, argv.data(), environ) == 0) {
        pid_ = pid;
        started_ = true;
    }
}

Helper::~Helper() {
    if (started_ && !ended_) {
        kill();
        wait();
    }
}

int Helper::wait() {
    if (!started_) return -1;
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    ended_ = true;
    // A helper ended by a signal, such as kill's SIGKILL, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Helper::kill() {
    if (started_ && !ended_) ::kill(pid_, SIGKILL);
}

void Helper::stop() {
    // The process stays alive with what it holds; kill, or the destructor, still ends it.
    if (started_ && !ended_) ::kill(pid_, SIGSTOP);
}

#endif

std::string test_server() {
    std::ifstream in(TEST_SERVER_INFO);
    std::string line;
    // Empty when the info file is missing, which callers take to mean there is no server.
    std::getline(in, line);
    return line;
}

bool run_on_test_server(const std::string& sql) { return run_on_server(test_server(), sql); }

// The session lives for one statement only, so anything the statement takes is released on return.
bool run_on_server(const std::string& server, const std::string& sql) { return ServerSession(server).run(sql); }

#ifdef RECMAN_TEST_LIBPQ
ServerSession::ServerSession(const std::string& server) {
    std::string why;
    const recman::pq::Library* pq = recman::pq::library(why);
    // With conn_ left null, every run returns false.
    if (!pq || server.empty()) return;
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {server.c_str(), nullptr};
    conn_ = pq->connectdb_params(keys, values, 1);
}

ServerSession::~ServerSession() {
    std::string why;
    if (conn_) recman::pq::library(why)->finish(static_cast<PGconn*>(conn_));
}

bool ServerSession::run(const std::string& sql) {
    std::string why;
    const recman::pq::Library* pq = recman::pq::library(why);
    auto* conn = static_cast<PGconn*>(conn_);
    if (!conn || pq->status(conn) != CONNECTION_OK) return false;
    PGresult* r = pq->exec_params(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    // Success means either a command result or a result that returns rows.
    const bool done = r && (pq->result_status(r) == PGRES_COMMAND_OK || pq->result_status(r) == PGRES_TUPLES_OK);
    pq->clear(r);
    return done;
}
#else
ServerSession::ServerSession(const std::string&) {}
ServerSession::~ServerSession() = default;
bool ServerSession::run(const std::string&) { return false; }
#endif

namespace {

// Sets (or, with an empty value, removes) an environment variable.
void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
    // On Windows, an empty value removes the variable.
    _putenv_s(name.c_str(), value.c_str());
#else
    if (value.empty())
        ::unsetenv(name.c_str());
    else
        ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

}  // namespace

bool use_backend(Backend backend) {
    if (backend == Backend::SQLite) {
        // An empty value removes JOBSERVIDOR, so helpers started later fall back to the default
        // storage, just as use_storage(nullptr) does here.
        set_env("JOBSERVIDOR", "");
        recman::use_storage(nullptr);
        return true;
    }
    const std::string server = test_server();
    if (server.empty()) return false;
    set_env("JOBSERVIDOR", server);
    // Neither a root nor an installation is given.
    recman::use_storage(recman::make_server_storage({.connection = server}));
    return true;
}

int wait_for_status(const std::string& sync_dir, int milliseconds) {
    // The helper renames a whole file into place, yet a reader under Wine
    // has been seen to open it empty: a status counts once its line ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        std::ifstream in(sync_dir + "/ready", std::ios::binary);
        std::string line;
        // A status counts only when its newline was read before end of file; report writes status
        // then '\n', so a file read while still empty, or holding "0" with no newline, is tried
        // again.
        if (in && std::getline(in, line) && !in.eof()) return std::atoi(line.c_str());
        // Past the deadline, -1 is returned.
        if (std::chrono::steady_clock::now() > until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Writes one byte, creating the go file that the helper's hold loop polls for.
void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

}  // namespace recman_test
