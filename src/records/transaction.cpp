#include "records/transaction.h"

#include <array>
#include <string>
#include <utility>

#include "platform/record_manager.h"
#include "records/insert.h"
#include "records/state.h"

namespace records {

namespace {

// A transaction belongs to the program's session, not to one file: slot 0,
// which never holds a file, lends its position block.
std::int16_t call(std::int16_t operation) {
    std::array<char, 4> data{}, key{};
    std::uint32_t length = 0;
    return platform::record_manager_call(operation, records_state.file_table[0].position_block, data, length, key, 0,
                                         0);
}

std::int16_t begin(std::int16_t operation) {
    const std::int16_t status = call(operation);
    if (status == platform::STATUS_OK) {
        records_state.in_transaction = true;
        records_state.pending_log.clear();
    }
    return status;
}

// The log lines of the transaction, taken off the state whatever its end.
std::string take_pending_log() {
    records_state.in_transaction = false;
    return std::exchange(records_state.pending_log, {});
}

}  // namespace

std::int16_t begin_transaction() { return begin(platform::OP_BEGIN_TRANSACTION); }
std::int16_t begin_read_transaction() { return begin(platform::OP_BEGIN_READ_TRANSACTION); }

std::int16_t end_transaction() {
    const std::int16_t status = call(platform::OP_END_TRANSACTION);
    const std::string lines = take_pending_log();
    if (status == platform::STATUS_OK) append_to_db_log(lines);
    return status;
}

std::int16_t abort_transaction() {
    take_pending_log();
    return call(platform::OP_ABORT_TRANSACTION);
}

}  // namespace records
