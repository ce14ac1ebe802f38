// Texts of the program are written in Catalan; this turns one into the
// session's language through the module's language file.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace startup {

struct LanguageState {
    // The file's name without directory or extension: the session's module
    // name, taken at the first lookup outside Catalan and kept for the run.
    std::string language_file_name;
};

extern LanguageState language_state;

// The text in the session's language; the text itself in Catalan, for an
// unknown language code, or when the file has no record for it. The file is
// read again on every call.
std::string translate_text(const std::string& text);

// The session's language file read once, for a run of look-ups that belong
// together (the texts of one form): each translates as translate_text does.
class LanguageFile {
public:
    LanguageFile();
    std::string translate(const std::string& text) const;

private:
    // A Catalan text and its Galician, Occitan and Spanish ones; the first
    // record of a text is the one that counts.
    struct Record {
        std::string key;
        std::array<std::string, 3> translations;
    };
    // None in Catalan, or when the file cannot be opened.
    std::vector<Record> records_;
};

// The same, for a text that may be shown before the session is read (the
// console's): until then the text itself, and nothing is looked for in a
// directory not yet known.
std::string session_text(const std::string& text);

// For the few messages that carry their four versions in the program: the
// one of the session's language ("SPA", "GLG", "OCI"; Catalan otherwise).
std::string in_session_language(std::string_view catalan, std::string_view spanish, std::string_view galician,
                                std::string_view occitan);

}  // namespace startup
