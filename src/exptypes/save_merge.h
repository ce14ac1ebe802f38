// Saving the table as a three-way merge: the table as this station read it,
// as it edited it, and the record file as it stands at the save. Only this
// station's own changes are written, inside one transaction, so that what
// other stations saved meanwhile survives; a code that both changed, each
// its own way, is a conflict the operator settles.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exptypes {

// A code's description (25 bytes); nullopt when no row has the code.
using RowValue = std::optional<std::string>;

// A code this station changed: as read, and as edited here.
struct Change {
    std::string code;
    RowValue base, here;
    bool operator==(const Change&) const = default;
};

// The codes whose rows differ between `base` and `edited` (rows of code and
// description, row n of one standing for row n of the other), in the order
// of the rows. A changed code is a deletion and an addition; a row whose
// code is blank is no row. Codes are unique in each table.
std::vector<Change> changes_made_here(std::string_view base, std::string_view edited);

// A code another station changed too, to something else.
struct Conflict {
    std::string code;
    RowValue here, there;
    bool operator==(const Conflict&) const = default;
};

enum class Answer { KeepHere, KeepThere, Cancel };
// Shows the conflicts and gives the operator's answer for all of them.
using AskConflicts = std::function<Answer(const std::vector<Conflict>&)>;

struct SaveResult {
    enum class Outcome { Saved, Cancelled, Failed } outcome = Outcome::Saved;
    // When it failed: the status, and the file that gave it.
    std::int16_t status = 0;
    std::string file;
};

// Writes this station's changes to the expense-type file in one
// transaction, asking about conflicts first (and again when the other
// station changed a code once more while the operator answered). Nothing is
// written unless it is Saved.
SaveResult save_table(const AskConflicts& ask);

}  // namespace exptypes
