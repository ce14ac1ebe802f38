/*
 * Holds the run's single program state and builds the expense-type file path.
 */
#include "exptypes/state.h"

#include "startup/session.h"

namespace exptypes {

ExptypesState exptypes_state;

// An empty root leaves the path relative to the current directory.
std::string expense_file_name() { return startup::session.root_dir + "DADES\\TDespesa"; }

}  // namespace exptypes
