// Tests of the record manager: creation buffers, a client that makes the
// single call with buffers of its own, and helper processes that hold locks
// and transactions from outside the test's process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/record_manager.h"

namespace recman_test {

struct SegmentSpec {
    std::uint16_t position = 1;
    std::uint16_t length = 1;
    std::uint16_t flags = 0;  // flag 16 is added to every segment of a key but its last
};

// A creation buffer: record length, page size, keys, and the collating
// sequence (256 translation bytes) when one is given.
std::string make_spec(std::uint16_t record_length, const std::vector<std::vector<SegmentSpec>>& keys,
                      const std::string& translation = {}, std::uint16_t page_size = 1024);
// A translation that compares letters without regard to case.
std::string upper_case_translation();

class Client {
public:
    std::int16_t create(const std::string& path, const std::string& spec, std::int8_t mode = platform::CREATE_NEW_ONLY);
    std::int16_t open(const std::string& path, const std::string& owner = {}, std::int8_t mode = platform::OPEN_NORMAL);
    std::int16_t close();
    std::int16_t insert(const std::string& record, std::int8_t key_number = 0);
    // Reads with an operation (5 to 13, plus 200 to lock); the record and the
    // key come back in `record` and `key`.
    std::int16_t get(std::int16_t operation, std::int8_t key_number = 0, const std::string& key_value = {});
    std::int16_t erase();
    std::int16_t stat(std::string& buffer);
    std::int16_t position(std::uint32_t& position);
    std::int16_t direct(std::uint32_t position, std::int8_t key_number = 0);
    std::int16_t call(std::int16_t operation, std::string& data, std::uint32_t& length, std::string& key,
                      std::int8_t key_number);

    platform::PositionBlock block{};
    std::string record;
    std::string key;
    std::uint32_t record_length = 0;  // the data length to send: set from Stat by open
};

// The records of a file along a key, first to last through Next.
std::vector<std::string> scan(Client& c, std::int8_t key_number = 0);
std::int16_t reset();
std::int16_t transaction(std::int16_t operation);

// The backends under the engine: SQLite, and PostgreSQL on the test server
// that the test command starts (scripts/pg-server.sh, a ctest fixture).
enum class Backend { SQLite, Server };
// The test server's connection string, or empty when it is not running.
std::string test_server();
// Runs one statement on the test server through libpq, as a client of our
// own (psql is not there for the Windows build); true when it succeeded.
bool run_on_test_server(const std::string& sql);
// The same on the server a connection string names.
bool run_on_server(const std::string& server, const std::string& sql);
// A connection of the test's own that stays, so that what its statements
// take (a transaction's locks) is held across calls of the station's.
class ServerSession {
public:
    explicit ServerSession(const std::string& server);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    // True when the statement succeeded.
    bool run(const std::string& sql);

private:
    void* conn_ = nullptr;
};
// Puts the backend under the engine, for this process and for the helper
// processes it starts (through JOBSERVIDOR); false when there is no server.
bool use_backend(Backend backend);

// A helper process (recman_helper) running one of its commands.
class Helper {
public:
    Helper(const std::vector<std::string>& args);
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    bool started() const { return started_; }
    // Waits for the helper to end; its exit code, or -1.
    int wait();
    void kill();
#ifndef _WIN32
    // Stops it as SIGSTOP does: it holds what it has and answers nothing.
    void stop();
#endif

private:
    bool started_ = false;
    bool ended_ = false;
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
};

// Waits for a helper's status line in <sync_dir>/ready; -1 after the time.
int wait_for_status(const std::string& sync_dir, int milliseconds = 20000);
void touch(const std::string& path);

}  // namespace recman_test
