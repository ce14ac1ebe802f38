// Reading the program's form file into the form tables.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// The form file of a module: FORMS\<module name>.JPN under the installation
// root.
std::string form_file_name(std::string_view module_name);

// Fills the form tables from the form file of the session's module,
// translating labels, choice lists and browse headings into the session's
// language. A file that cannot be opened leaves the tables as
// they were. Damaged files load as far as they make sense; the tables never
// grow beyond what the file describes (see FormsState); form_whole says
// whether the file held all it declares.
void load_form();

}  // namespace forms
