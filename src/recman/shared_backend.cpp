/*
 * Holds what both storage backends share: a scan's batch of rows read ahead, the seek that either
 * continues that batch or starts a new one through the backend's fetch, and the list of files
 * joined to a transaction. A seek starts a ReadAhead, lets fetch add rows into it, finishes it and
 * then hands out rows with take. A write to a SharedFile drops every other handle's batch, so a
 * later seek reads again.
 */
#include "recman/shared_backend.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace recman {

using platform::STATUS_OK;

std::chrono::milliseconds coarse_now() {
#ifdef _WIN32
    return std::chrono::milliseconds(GetTickCount64());
#else
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    // Seconds and nanoseconds folded to milliseconds: 2 s and 5,300,000 ns give 2005.
    return std::chrono::milliseconds(std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000);
#endif
}

void ReadAhead::start(std::size_t key, bool forward, RowId after_id, std::size_t limit) {
    drop();
    valid_ = true;
    key_ = key;
    forward_ = forward;
    last_id_ = after_id;
    limit_ = limit;
}

void ReadAhead::drop() {
    valid_ = false;
    rows_.clear();
    bytes_.clear();
    next_ = 0;
    at_end_ = false;
}

bool ReadAhead::take(Row& row) {
    if (next_ == rows_.size()) return false;
    const Place& place = rows_[next_++];
    last_id_ = place.id;
    // The view points into bytes_, so it stays good only until the next start, drop or add.
    row = Row{place.id, std::string_view(bytes_).substr(place.offset, place.size)};
    return true;
}

void SharedFile::changed(const ReadingHandle* keep) {
    count_known = false;
    for (ReadingHandle* h : handles)
        if (h != keep) h->ahead.drop();
}

ReadingHandle::ReadingHandle(std::shared_ptr<SharedFile> file, std::size_t point_rows)
    : shared_(std::move(file)), point_rows_(point_rows) {
    shared_->handles.push_back(this);
}

ReadingHandle::~ReadingHandle() { std::erase(shared_->handles, this); }

std::int16_t ReadingHandle::seek(std::size_t key, Seek how, std::string_view value, RowId id, bool fresh, Row& row) {
    if (const std::int16_t status = join(); status != STATUS_OK) return status;
    if (key >= key_count()) return platform::STATUS_INVALID_KEY_NUMBER;
    const bool forward = how == Seek::After || how == Seek::AtOrAfter || how == Seek::Greater;
    std::size_t limit = 0;
    if (how == Seek::After || how == Seek::Before) {
        // Next and Previous go on with the rows read ahead while they are
        // good; a row asked for fresh is read again, alone.
        const bool continues = !fresh && ahead.follows(key, forward, id) && fresh_enough();
        if (!continues)
            limit = fresh ? 1 : FIRST_BATCH;
        else if (ahead.needs_more())
            limit = ahead.next_batch();
    } else {
        limit = fresh ? 1 : point_rows_;
        id = 0;
    }
    // A limit of zero means the buffered batch still has rows to take; a continuing scan's batches
    // grow fourfold from FIRST_BATCH (16, 64, 256), then stay capped at 1024.
    if (limit > 0) {
        ahead.start(key, forward, id, limit);
        if (const std::int16_t status = fetch(key, how, value, id, limit); status != STATUS_OK) {
            // A batch cut short by an error is not kept, so no later Next follows it.
            ahead.drop();
            return status;
        }
        ahead.finish();
    }
    return ahead.take(row) ? STATUS_OK : platform::STATUS_END_OF_FILE;
}

std::int16_t TransactionStorage::join_now(const std::shared_ptr<SharedFile>& file) {
    if (const std::int16_t status = enter(*file, joined_.empty()); status != STATUS_OK) return status;
    file->joined = true;
    // Rows read before the transaction may be older than it.
    file->changed(nullptr);
    joined_.push_back(file);
    return STATUS_OK;
}

std::int16_t TransactionStorage::finish(bool commit) {
    std::int16_t status = STATUS_OK;
    if (!joined_.empty()) status = leave(joined_, commit);
    for (const auto& file : joined_) {
        file->joined = false;
        // While joined, rows read ahead ignore their age (fresh_enough); dropping them here keeps
        // that from carrying past the transaction.
        file->changed(nullptr);
    }
    joined_.clear();
    in_transaction = false;
    read_only = false;
    return status;
}

}  // namespace recman
