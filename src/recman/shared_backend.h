// What the two storage backends share: rows read ahead of a scan, the
// continuation of a seek from the row last handed out, and the bookkeeping
// of the files that joined a transaction. A backend supplies the rest: its
// statements (fetch, enter, leave) and its locks.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/record_manager.h"
#include "recman/storage.h"

namespace recman {

// Rows read ahead serve later reads this long at most outside a transaction
// (to a tick of the coarse clock): the latest another process sees a change
// of this one. Under a fuzzer, where one process alone writes, an input's
// run must not depend on how fast it ran.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr std::chrono::milliseconds READ_AHEAD_LIFE = std::chrono::hours(1);
#else
constexpr std::chrono::milliseconds READ_AHEAD_LIFE{50};
#endif
// A clock of a few milliseconds' grain: ages of tens of milliseconds need no
// finer one, and a scan reads it at every row.
std::chrono::milliseconds coarse_now();
// Scans read in growing batches: a few rows for a read that is followed by
// nothing, many for a long scan.
constexpr std::size_t FIRST_BATCH = 16;
constexpr std::size_t LARGEST_BATCH = 1024;

// Rows of one scan, read ahead of the reads that take them.
class ReadAhead {
public:
    // A new batch along `key`, read from the row (value, after_id) on.
    void start(std::size_t key, bool forward, RowId after_id, std::size_t limit);
    // A row of the batch, as the backend reads it.
    void add(RowId id, std::string_view record) {
        rows_.push_back({id, bytes_.size(), record.size()});
        bytes_.append(record);
    }
    // The batch is read: fewer rows than asked for means the key's end.
    void finish() {
        at_end_ = rows_.size() < limit_;
        read_at_ = coarse_now();
    }
    void drop();

    // Whether a read of the row after (or before) `id` along `key` goes on
    // from here.
    bool follows(std::size_t key, bool forward, RowId id) const {
        return valid_ && key_ == key && forward_ == forward && last_id_ == id;
    }
    bool read_within(std::chrono::milliseconds life) const { return coarse_now() - read_at_ < life; }
    // Every row read is taken, and the key has more.
    bool needs_more() const { return next_ == rows_.size() && !at_end_; }
    // The size of the next batch of a scan that goes on.
    std::size_t next_batch() const { return std::min(std::max(limit_, FIRST_BATCH) * 4, LARGEST_BATCH); }
    // The next row; false at the end of what was read.
    bool take(Row& row);
    // The row last handed out (a delete of it leaves the rows after it good).
    RowId last_id() const { return last_id_; }

private:
    struct Place {
        RowId id;
        std::size_t offset, size;
    };
    bool valid_ = false;
    std::size_t key_ = 0;
    bool forward_ = true;
    RowId last_id_ = 0;
    std::vector<Place> rows_;
    std::string bytes_;
    std::size_t next_ = 0;
    std::size_t limit_ = 0;
    bool at_end_ = false;
    std::chrono::milliseconds read_at_{};
};

class ReadingHandle;

// A record file as this process sees it, shared by its opens.
struct SharedFile {
    virtual ~SharedFile() = default;

    // Forgets what was read ahead after a write; `keep` keeps its own.
    void changed(const ReadingHandle* keep);

    // In the running transaction.
    bool joined = false;
    std::vector<ReadingHandle*> handles;
    // The count of records, while no write has come between.
    bool count_known = false;
    std::int64_t count = 0;
};

// One open of a file, reading ahead. Its seek is the shared one; the
// backend reads the rows.
class ReadingHandle : public StorageHandle {
public:
    std::int16_t seek(std::size_t key, Seek how, std::string_view value, RowId id, bool fresh, Row& row) final;

    ReadAhead ahead;

protected:
    // `point_rows`: the rows a seek that does not continue a scan reads, the
    // one it hands out and the ones a Next would take after it.
    ReadingHandle(std::shared_ptr<SharedFile> file, std::size_t point_rows);
    ~ReadingHandle() override;

    // Joins the running transaction, if one runs.
    virtual std::int16_t join() = 0;
    virtual std::size_t key_count() const = 0;
    // Reads up to `limit` rows along `key` into `ahead`, beginning with the
    // row `how` finds for (value, id).
    virtual std::int16_t fetch(std::size_t key, Seek how, std::string_view value, RowId id, std::size_t limit) = 0;

    // The row of a change of this handle at `id`: the rows it read ahead
    // follow it, and stay good.
    void changed_at(RowId id) { shared_->changed(ahead.last_id() == id ? this : nullptr); }

private:
    bool fresh_enough() const { return shared_->joined || ahead.read_within(READ_AHEAD_LIFE); }

    // Held here too, so that the file outlives the handle's last word to it.
    std::shared_ptr<SharedFile> shared_;
    const std::size_t point_rows_;
};

// The files of this process in its transaction. A backend says how a file
// enters the transaction and how they all leave it.
class TransactionStorage : public Storage {
public:
    std::int16_t begin_transaction(bool only_reads) final {
        in_transaction = true;
        read_only = only_reads;
        return platform::STATUS_OK;
    }
    std::int16_t end_transaction() final { return finish(true); }
    std::int16_t abort_transaction() final { return finish(false); }

    // Makes the file part of the running transaction, if one runs. A
    // template, so that the common case copies no pointer to the file.
    template <typename File>
    std::int16_t join(const std::shared_ptr<File>& file) {
        if (!in_transaction || file->joined) return platform::STATUS_OK;
        return join_now(file);
    }

    bool in_transaction = false;
    bool read_only = false;

protected:
    // `first`: no other file has joined yet.
    virtual std::int16_t enter(SharedFile& file, bool first) = 0;
    // Commits (or rolls back) the files that joined, and lets go of their
    // transaction locks; the status of the commit.
    virtual std::int16_t leave(const std::vector<std::shared_ptr<SharedFile>>& files, bool commit) = 0;
    bool has_joined() const { return !joined_.empty(); }
    // Every handle must go before its backend's connection: the files
    // that joined go first.
    void forget_joined() { joined_.clear(); }

private:
    std::int16_t join_now(const std::shared_ptr<SharedFile>& file);
    std::int16_t finish(bool commit);

    std::vector<std::shared_ptr<SharedFile>> joined_;
};

}  // namespace recman
