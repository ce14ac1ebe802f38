// Transactions of the record manager: every change between a begin and its
// end reaches the files at once, or, after an abort or a crash, not at all.
#pragma once

#include <cstdint>

namespace records {

std::int16_t begin_transaction();
// A transaction that only reads: every read until its end sees the files as
// one committed state, whatever other stations write meanwhile, and holds
// nothing up. Ended with end_transaction.
std::int16_t begin_read_transaction();
std::int16_t end_transaction();
std::int16_t abort_transaction();

}  // namespace records
