// The window that shows the codes another station changed too, and asks
// which values to keep.
#pragma once

#include <vector>

#include "exptypes/save_merge.h"

namespace exptypes {

// Lists the conflicts (code, the value here, the value there; a deleted row
// says so) and waits for 1 (keep this station's values), 2 (keep the other
// station's) or Esc (back to the table, nothing saved).
Answer ask_about_conflicts(const std::vector<Conflict>& conflicts);

}  // namespace exptypes
