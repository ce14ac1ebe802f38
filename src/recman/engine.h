// Our record manager: the operations of the record-manager call
// (platform/record_manager.h) over a storage backend (storage.h).
//
// A position block names one open of a file: the engine writes a mark, a
// slot number and a generation into it, and answers 3 for a block that does
// not name a live open (never opened, closed, reset, or garbage). The
// logical position along the current key (key value and row id) belongs to
// the open, so Next and Previous continue from the last record read, also
// after it was deleted, and Get Direct sets it from the record it reads.
//
// Operations: Open 0 (key number -4 exclusive, -2 read-only), Close 1, Insert 2, Delete 4,
// Get Equal 5, Next 6, Previous 7, Greater 8, Greater or Equal 9, Less 10,
// Less or Equal 11, First 12, Last 13, Create 14 (key number -1: never
// replace), Stat 15, Begin 19, End 20 and Abort Transaction 21, Begin Read
// Transaction 1019 (writes and locking reads inside it answer 41), Get Position
// 22, Get Direct 23, Reset 28 (closes every open of the process), Set Owner
// 29. The reads 5 to 13, 22 and 23 plus 200 lock the record read (one lock
// per open: the next locking read, a delete, a close or a reset frees it)
// and answer 84 at once when another holds it, 85 while another process
// holds the file in a transaction; nothing moves then. A lock taken inside a
// transaction goes at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/record_manager.h"
#include "recman/layout.h"
#include "recman/storage.h"

namespace recman {

struct OpenFile {
    bool in_use = false;
    std::uint64_t generation = 0;
    std::unique_ptr<StorageHandle> storage;
    FileLayout layout;
    // The logical position: along key_number, at (position_key, position_id).
    bool positioned = false;
    std::size_t key_number = 0;
    std::string position_key;
    RowId position_id = 0;
    // The record at the position as it was read or inserted: a Delete takes
    // the row only while it still holds this.
    std::string position_record;
    // The record at the position is still there (it was not deleted).
    bool current = false;
    RowId locked = 0;
    // The lock was taken inside a transaction: its end lets it go.
    bool locked_in_transaction = false;
    // Opened read-only: inserts, deletes, owners and locking reads answer 46.
    bool read_only = false;
};

struct EngineState {
    std::unique_ptr<Storage> storage;
    std::vector<OpenFile> files;
    std::uint64_t next_generation = 1;
    bool in_transaction = false;
    bool read_only_transaction = false;
    // Work texts kept between calls, so that a call allocates nothing.
    std::string key_text;
    std::string collating_text;
    std::string found_text;
    std::vector<std::string> insert_keys;
};

extern EngineState engine_state;

// Every call holds this lock, and so must any other use of the engine's
// state or storage: a thread of the engine's own may let go of what reads
// keep between calls.
std::unique_lock<std::mutex> hold_calls();

// The open file a position block names, or nullptr.
OpenFile* open_file_of(const platform::PositionBlock& block);

// Puts another backend under the engine (a server engine, or a wrapper that
// injects faults), after closing every open file; nullptr brings SQLite back.
void use_storage(std::unique_ptr<Storage> storage);
Storage& storage();

}  // namespace recman
