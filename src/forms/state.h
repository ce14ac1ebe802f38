// The state of the screen forms, one instance for the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forms/form_tables.h"
#include "forms/hooks.h"

namespace forms {

struct FormsState {
    // The form tables, replaced by each load_form. Page p is form_pages[p - 1]
    // and its fields form_fields[p - 1]; a page holds only the fields it
    // has, not max_fields_per_page slots, so that a form file cannot make
    // the tables grow beyond what it describes.
    std::vector<FormPage> form_pages;
    std::vector<std::vector<FormField>> form_fields;
    std::vector<BrowseListDef> browse_list_defs;
    // The counts the file declares. The tables grow only as entries are
    // read, so a file cut short (or a count out of reason) holds fewer: the
    // others read as empty entries.
    std::int16_t page_count = 0;
    std::int16_t browse_list_count = 0;
    std::int16_t max_fields_per_page = 0;
    // Whether the last load found every page, field and browse list its
    // file declares (a file cut short loads only as far as it goes).
    bool form_whole = false;

    // True (-1) once a commit changed a stored value; cleared by the program.
    std::int16_t table_changed = 0;

    // What form_field hands out for a slot that does not exist.
    FormField missing_field;

    // The continuation page that PgUp or PgDn last left, so that the next
    // run of its top page goes straight back to it; 0 for none.
    std::int16_t resume_page = 0;
    // The field the next run of a top page starts on, when it is one of its
    // editable fields (else the first of them); taken by that run.
    std::int16_t start_field = 0;
    // The field the last run of a page ended on, so that a caller can bring
    // the cursor back there.
    std::int16_t end_field = 0;
    // After each edit of a running page: the text returned and the page and
    // field it belongs to; empty and 0 once the page has ended.
    std::string current_edit_text;
    std::int16_t current_edit_page = 0;
    std::int16_t current_edit_field = 0;

    // What the program plugs into the engine.
    ProgramHooks hooks;
    BrowseListOpener browse_list;
};

extern FormsState forms_state;

}  // namespace forms
