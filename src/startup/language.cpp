#include "startup/language.h"

#include <algorithm>
#include <string_view>

#include "platform/files.h"
#include "startup/session.h"

namespace startup {

LanguageState language_state;

namespace {

constexpr char CTRL_Z = 26;

// Reads the file's comma-separated fields one at a time. A comma or a line
// end (CR, optionally followed by LF) ends a field; a quoted field runs to
// the next quote and whatever follows it up to the separator is ignored.
class FieldReader {
public:
    explicit FieldReader(std::string_view data) : data_(data.substr(0, data.find(CTRL_Z))) {}

    bool at_end() const { return at_ >= data_.size(); }

    std::string next() {
        std::string field;
        while (!at_end() && data_[at_] == ' ') ++at_;
        if (!at_end() && data_[at_] == '"') {
            const std::size_t close = data_.find('"', at_ + 1);
            const std::size_t end = close == std::string_view::npos ? data_.size() : close;
            field = data_.substr(at_ + 1, end - at_ - 1);
            at_ = end == data_.size() ? end : end + 1;
            while (!at_end() && data_[at_] != ',' && data_[at_] != '\r') ++at_;
        } else {
            for (; !at_end() && data_[at_] != ',' && data_[at_] != '\r'; ++at_)
                if (data_[at_] != '\n' && data_[at_] != '\t') field += data_[at_];
        }
        skip_separator();
        return field;
    }

private:
    void skip_separator() {
        if (at_end()) return;
        if (data_[at_++] == '\r' && !at_end() && data_[at_] == '\n') ++at_;
    }

    std::string_view data_;
    std::size_t at_ = 0;
};

// Which of the three translations a language takes; 0 for none.
int translation_field(const std::string& code) {
    if (code == "GLG") return 1;
    if (code == "OCI") return 2;
    if (code == "SPA") return 3;
    return 0;
}

}  // namespace

std::string session_text(const std::string& text) {
    return session.root_dir.empty() || session.module_name.empty() ? text : translate_text(text);
}

LanguageFile::LanguageFile() {
    if (session.language_code == "CAT") return;
    if (language_state.language_file_name.empty()) language_state.language_file_name = session.module_name;

    const std::string path = session.root_dir + "LOCALE\\" + language_state.language_file_name + ".LNG";
    // Only read: a missing file counts as empty and is not made, so a look-up
    // leaves no trace in the installation.
    const platform::File file = platform::File::open(path, platform::Access::Read, platform::Share::Shared);
    if (!file.is_open()) return;
    const std::string data = file.read_all();
    FieldReader fields(data);
    while (!fields.at_end()) {
        std::string key = fields.next();
        // A key that ends the file has no translations: it is no record.
        if (fields.at_end()) break;
        Record& record = records_.emplace_back();
        record.key = std::move(key);
        for (auto& t : record.translations) t = fields.next();
    }
}

std::string translate_text(const std::string& text) { return LanguageFile().translate(text); }

std::string LanguageFile::translate(const std::string& text) const {
    const auto record = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.key == text; });
    if (record == records_.end()) return text;
    const int which = translation_field(session.language_code);
    return which == 0 ? text : record->translations[static_cast<std::size_t>(which - 1)];
}

std::string in_session_language(std::string_view catalan, std::string_view spanish, std::string_view galician,
                                std::string_view occitan) {
    const std::string& code = session.language_code;
    if (code == "SPA") return std::string(spanish);
    if (code == "GLG") return std::string(galician);
    if (code == "OCI") return std::string(occitan);
    return std::string(catalan);
}

}  // namespace startup
