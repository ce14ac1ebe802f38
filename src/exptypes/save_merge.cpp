#include "exptypes/save_merge.h"

#include <algorithm>
#include <map>
#include <optional>

#include "exptypes/page_table.h"
#include "exptypes/state.h"
#include "platform/record_manager.h"
#include "records/insert.h"
#include "records/operations.h"
#include "records/transaction.h"
#include "screen/colour.h"

namespace exptypes {

namespace {

constexpr auto ROW = static_cast<std::size_t>(ROW_LENGTH);

// Row r of a table, or a blank row past its end.
std::string_view row_at(std::string_view rows, std::size_t r) {
    static const std::string blank_row(ROW, ' ');
    return r * ROW + ROW <= rows.size() ? rows.substr(r * ROW, ROW) : std::string_view(blank_row);
}

// Runs one step of the save under lock mode 1, so that what another station
// holds is waited for with the lock message rather than end the save: the
// first read, while another station has the file in a transaction (from
// there on the file is this transaction's, and no other station can lock a
// record of it), and each delete, while another station has that record
// locked since before.
template <typename Step>
std::int16_t waiting_for_others(Step step) {
    std::int16_t status = platform::STATUS_OK;
    records::set_lock_mode(EXPENSE_FILE_ID, "+a", status);
    status = step();
    std::int16_t unused = platform::STATUS_OK;
    records::set_lock_mode(EXPENSE_FILE_ID, "-", unused);
    return status;
}

void count_write(std::int32_t& writes) {
    if (exptypes_state.after_write) exptypes_state.after_write(++writes);
}

// The description the record file holds now for a code; the file is left
// on its record. Only the first read of a transaction waits (and so locks
// what it reads); the others need no lock of their own.
RowValue read_there(const std::string& code, bool first, std::int16_t& status) {
    const auto read = [&] { return records::find_record(EXPENSE_FILE_ID, 0, code, 0); };
    status = first ? waiting_for_others(read) : read();
    if (status == platform::STATUS_KEY_NOT_FOUND)
        status = platform::STATUS_OK;
    else if (status == platform::STATUS_OK)
        return std::string(exptypes_state.expense_record.data() + CODE_LENGTH,
                           static_cast<std::size_t>(DESCRIPTION_LENGTH));
    return std::nullopt;
}

// Puts this station's value of a code in place of what the file holds
// (`there`, with the file on its record when it has one).
std::int16_t write_here(const std::string& code, const RowValue& here, const RowValue& there, std::int32_t& writes) {
    if (there) {
        if (const std::int16_t status = waiting_for_others([] { return records::delete_record(EXPENSE_FILE_ID); });
            status != platform::STATUS_OK)
            return status;
        count_write(writes);
    }
    if (!here) return platform::STATUS_OK;
    auto& record = exptypes_state.expense_record;
    std::copy_n(code.data(), CODE_LENGTH, record.data());
    std::copy_n(here->data(), DESCRIPTION_LENGTH, record.data() + CODE_LENGTH);
    if (const std::int16_t status = records::insert_record(EXPENSE_FILE_ID); status != platform::STATUS_OK)
        return status;
    count_write(writes);
    return platform::STATUS_OK;
}

// What the operator said about a code, and what the other station had then.
struct Answered {
    RowValue there;
    bool keep_here = false;
};

// One pass inside a transaction: writes every change that meets no
// conflict, or that the operator answered as it still stands; gives the
// conflicts still to be answered (the transaction is then to be aborted).
std::int16_t merge_pass(const std::vector<Change>& changes, const std::map<std::string, Answered>& answered,
                        std::vector<Conflict>& unanswered) {
    std::int32_t writes = 0;
    for (const Change& change : changes) {
        std::int16_t status = platform::STATUS_OK;
        const RowValue there = read_there(change.code, &change == &changes.front(), status);
        if (status != platform::STATUS_OK) return status;
        // Done there too, or not changed there since this station read it.
        if (there == change.here) continue;
        bool write = there == change.base;
        if (!write) {
            const auto it = answered.find(change.code);
            if (it == answered.end() || it->second.there != there) {
                unanswered.push_back({change.code, change.here, there});
                continue;
            }
            write = it->second.keep_here;
        }
        if (!write || !unanswered.empty()) continue;
        if ((status = write_here(change.code, change.here, there, writes)) != platform::STATUS_OK) return status;
    }
    return platform::STATUS_OK;
}

}  // namespace

std::vector<Change> changes_made_here(std::string_view base, std::string_view edited) {
    // Each side of each changed row that has a code, in the order met;
    // sorted by code, the two sides of a code stand together, in that order.
    struct Side {
        std::string_view code, value;
        bool is_base;
    };
    std::vector<Side> sides;
    const std::size_t rows = std::max(base.size(), edited.size()) / ROW + 1;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string_view was = row_at(base, r);
        const std::string_view now = row_at(edited, r);
        if (was == now) continue;
        for (const auto& [row, is_base] : {std::pair{was, true}, std::pair{now, false}})
            if (!is_blank(row.substr(0, CODE_LENGTH)))
                sides.push_back({row.substr(0, CODE_LENGTH), row.substr(CODE_LENGTH), is_base});
    }
    std::vector<std::size_t> order(sides.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sides[a].code < sides[b].code; });

    // A code's change, kept at the place its code was first met.
    std::vector<std::pair<std::size_t, Change>> found;
    for (std::size_t i = 0; i < order.size();) {
        const std::string_view code = sides[order[i]].code;
        std::optional<std::string_view> was, now;
        const std::size_t first = order[i];
        for (; i < order.size() && sides[order[i]].code == code; ++i)
            (sides[order[i]].is_base ? was : now) = sides[order[i]].value;
        if (was != now)
            found.emplace_back(first, Change{std::string(code), was ? RowValue(*was) : std::nullopt,
                                             now ? RowValue(*now) : std::nullopt});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Change> changes;
    changes.reserve(found.size());
    for (auto& [at, change] : found) changes.push_back(std::move(change));
    return changes;
}

SaveResult save_table(const AskConflicts& ask) {
    const std::optional<std::string> edited = edited_rows();
    if (!edited) return {SaveResult::Outcome::Failed, platform::STATUS_IO_ERROR, work_file_path()};
    const std::vector<Change> changes = changes_made_here(exptypes_state.base_rows, *edited);
    if (changes.empty()) return {};

    std::map<std::string, Answered> answered;
    for (;;) {
        std::int16_t status = records::begin_transaction();
        std::vector<Conflict> unanswered;
        if (status == platform::STATUS_OK) {
            status = merge_pass(changes, answered, unanswered);
            if (status == platform::STATUS_OK && unanswered.empty())
                status = records::end_transaction();
            else
                records::abort_transaction();
        }
        if (status != platform::STATUS_OK) return {SaveResult::Outcome::Failed, status, expense_file_name()};
        if (unanswered.empty()) return {};
        // Nothing is held while the operator thinks it over.
        const Answer answer = ask(unanswered);
        if (answer == Answer::Cancel) return {SaveResult::Outcome::Cancelled, 0, {}};
        for (const Conflict& c : unanswered) answered[c.code] = {c.there, answer == Answer::KeepHere};
    }
}

}  // namespace exptypes
