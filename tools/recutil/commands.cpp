/*
 * Runs the recutil commands on record files. run_recutil turns the arguments into a Command and,
 * when --server is given, points the record engine at that server's storage; copy is the exception
 * and picks a storage for each side itself. It then sends the Command to create, stat, dump, load,
 * check or copy. Each command opens files through RecordFile, reports failing statuses through
 * fail, and returns an EXIT_ code. The engine has one active storage at a time (use_storage), and
 * transactions are process-wide calls that name no file, so run_recutil always finishes with a
 * Reset and a return to the default storage.
 */
#include "commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "dump_format.h"
#include "platform/cp850.h"
#include "platform/process.h"
#include "platform/record_manager.h"
#include "recman/check.h"
#include "recman/engine.h"
#include "record_file.h"

namespace recutil {

using namespace platform;

namespace {

// The largest specification length a dictionary may declare; create refuses any dictionary whose
// 2-byte length is above it.
constexpr std::size_t MAX_SPECIFICATION = 1536;

// Printed to the standard output for --help, and to the error stream after any command-line error.
const char* const USAGE =
    "usage: recutil create FILE DICTIONARY [--replace] [--owner NAME]\n"
    "       recutil stat   FILE [--owner NAME]\n"
    "       recutil dump   FILE [--key N] [--fixed] [--output OUT] [--owner NAME]\n"
    "       recutil load   FILE DUMP [--fixed] [--no-wait] [--owner NAME]\n"
    "       recutil check  FILE [--owner NAME]\n"
    "       recutil copy   FILE TO --to-server|--from-server [--replace] [--owner NAME]\n"
    "every command: [--server CONNECTION] for a file on a PostgreSQL server, [--installation NAME] for the\n"
    "               installation's own files there (else JOBINSTAL)\n"
    "       recutil --help (or -h, anywhere): this text\n";

// One parsed command line: the command name, its operands in order, and its options; the
// environment is copied in only after parse succeeds.
struct Command {
    std::string name;
    std::vector<std::string> operands;
    // A repeated option keeps its last value, since each one is assigned into the map.
    std::map<std::string, std::string> options;  // "--replace" and "--fixed" hold ""
    Environment environment{};
};

// Splits the arguments. The first argument is the command name. Any other argument that is not a
// known option and does not start with "--" becomes an operand, so "-x" is an operand. A value
// option takes the next argument whatever it is, so "--owner --fixed" gives the owner name
// "--fixed".
bool parse(const std::vector<std::string>& args, Command& c, std::string& error) {
    // Each known option, mapped to whether it takes a value.
    static const std::map<std::string, bool> known{
        {"--replace", false}, {"--fixed", false},      {"--owner", true},      {"--key", true},
        {"--output", true},   {"--server", true},      {"--to-server", false}, {"--from-server", false},
        {"--no-wait", false}, {"--installation", true}};
    if (args.empty()) {
        error = "no command";
        return false;
    }
    c.name = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const auto it = known.find(args[i]);
        if (it == known.end()) {
            if (args[i].starts_with("--")) {
                error = "unknown option " + args[i];
                return false;
            }
            c.operands.push_back(args[i]);
        } else if (it->second) {
            // A value option as the last argument has nothing to take.
            if (i + 1 == args.size()) {
                error = args[i] + " needs a value";
                return false;
            }
            c.options[args[i]] = args[i + 1];
            ++i;
        } else {
            c.options[args[i]] = "";
        }
    }
    return true;
}

// File names come as UTF-8; the record manager takes code page 850.
std::string record_path(const std::string& name) { return utf8_to_cp850(name); }

// Prints one line, such as "recutil: F: cannot open it: the file does not exist (status N)". It
// returns EXIT_FAILED so callers can return its result directly.
int fail(std::ostream& err, const std::string& file, const std::string& what, std::int16_t status) {
    err << "recutil: " << file << ": " << what << ": " << status_text(status) << " (status " << status << ")\n";
    return EXIT_FAILED;
}

// A write the file's other holders keep out (another process's transaction,
// or a record it has locked) is tried again after a random wait of up to ten
// seconds, as the program waits, saying so once; with --no-wait it fails.
std::int16_t waiting_for_others(const Command& c, std::ostream& err, const std::function<std::int16_t()>& write) {
    bool said = false;
    for (;;) {
        const std::int16_t status = write();
        // Only the two lock statuses lead to a retry; OK and every other status return at once.
        // With --no-wait the lock status itself is returned.
        if ((status != STATUS_FILE_LOCKED && status != STATUS_RECORD_LOCKED) || c.options.count("--no-wait"))
            return status;
        // The retries have no limit. The message appears only before the first wait, and
        // operands[0] is always the record file.
        if (!said) err << "recutil: " << c.operands[0] << ": held by another process; waiting\n";
        said = true;
        sleep_ms(static_cast<int>(10000.0 * random_fraction() + 1.0));
    }
}

// `mode`: OPEN_NORMAL, or OPEN_READ_ONLY for a command that only reads (it
// then leaves no file of its own beside the record file).
int open_file(const Command& c, RecordFile& f, std::ostream& err, std::int8_t mode = OPEN_NORMAL) {
    // Without --owner the owner is the empty string; RecordFile::open adds the terminating NUL.
    const std::string owner = c.options.count("--owner") ? c.options.at("--owner") : "";
    // Only the name passed to the record manager is converted; messages keep the name as typed.
    const std::int16_t status = f.open(record_path(c.operands[0]), owner, mode);
    // Success gives EXIT_DONE, so callers compare the result with EXIT_DONE and otherwise return
    // it.
    return status == STATUS_OK ? EXIT_DONE : fail(err, c.operands[0], "cannot open it", status);
}

// The name's UTF-8 bytes go through u8string, so the path is built as UTF-8 rather than in the
// narrow local encoding. The function fails only when the file cannot be opened.
bool read_whole(const std::string& name, std::string& bytes) {
    std::ifstream in(std::filesystem::path(std::u8string(name.begin(), name.end())), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// create: reads the dictionary, checks its length prefix, creates the file, and then sets the
// owner name if one is given.
int create(const Command& c, std::ostream& out, std::ostream& err) {
    if (c.operands.size() != 2) return (err << USAGE, EXIT_USAGE);
    const std::string& dictionary = c.operands[1];
    std::string bytes;
    if (!read_whole(dictionary, bytes)) return (err << "recutil: " << dictionary << ": cannot read it\n", EXIT_FAILED);
    if (bytes.size() < 2) return (err << "recutil: " << dictionary << ": too short for a dictionary\n", EXIT_FAILED);
    // A little-endian 16-bit length: bytes 0x10 0x01 give n = 0x0110 = 272. The file then needs at
    // least 274 bytes, and any bytes after 2 + n are ignored.
    const std::size_t n = static_cast<std::uint8_t>(bytes[0]) | static_cast<std::uint8_t>(bytes[1]) << 8;
    if (n == 0 || n > MAX_SPECIFICATION || bytes.size() < 2 + n) {
        err << "recutil: " << dictionary << ": says " << n << " bytes of specification and holds " << bytes.size() - 2
            << "\n";
        return EXIT_FAILED;
    }
    // Without --replace the create passes CREATE_NEW_ONLY, so an existing file is refused.
    const std::int16_t status =
        RecordFile::create(record_path(c.operands[0]), bytes.substr(2, n), c.options.count("--replace") != 0);
    if (status != STATUS_OK) return fail(err, c.operands[0], "cannot create it", status);
    if (c.options.count("--owner")) {
        RecordFile f;
        // Opened with a Command that carries only the file operand and no options, so the open
        // passes an empty owner name (the new file has none yet) and uses OPEN_NORMAL.
        if (const int code = open_file(Command{c.name, {c.operands[0]}, {}}, f, err); code != EXIT_DONE) return code;
        if (const std::int16_t s = f.set_owner(c.options.at("--owner")); s != STATUS_OK)
            return fail(err, c.operands[0], "cannot give it the owner name", s);
    }
    out << "created " << c.operands[0] << "\n";
    return EXIT_DONE;
}

// Lists the known flags in a segment, e.g. binary and modifiable give " (binary, modifiable)"; no
// known flag gives "".
std::string flag_names(std::uint16_t flags) {
    std::string names;
    const std::pair<std::uint16_t, const char*> all[] = {{recman::FLAG_BINARY, "binary"},
                                                         {recman::FLAG_COLLATING, "collating sequence"},
                                                         {recman::FLAG_MODIFIABLE, "modifiable"}};
    for (const auto& [flag, name] : all)
        if (flags & flag) names += std::string(names.empty() ? "" : ", ") + name;
    return names.empty() ? "" : " (" + names + ")";
}

// stat: the record count and layout come from the Stat that open performs, so stat itself reads no
// records.
int stat(const Command& c, std::ostream& out, std::ostream& err) {
    if (c.operands.size() != 1) return (err << USAGE, EXIT_USAGE);
    RecordFile f;
    if (const int code = open_file(c, f, err, OPEN_READ_ONLY); code != EXIT_DONE) return code;
    const recman::FileLayout& layout = f.layout();
    out << "record length " << layout.record_length << "\npage size " << layout.page_size << "\nrecords " << f.records()
        << "\nkey count " << layout.keys.size() << "\n";
    for (std::size_t k = 0; k < layout.keys.size(); ++k) {
        const auto& key = layout.keys[k];
        out << "key " << k << ": " << key.length << " bytes, " << (key.duplicates ? "duplicates" : "unique") << "\n";
        for (const auto& s : key.segments)
            out << "  segment at " << s.position << ", " << s.length << " bytes" << flag_names(s.flags) << "\n";
    }
    if (!layout.collating_sequence.empty())
        out << "collating sequence " << escape(layout.collating_sequence.substr(1, 8)) << "\n";
    return EXIT_DONE;
}

int dump(const Command& c, std::ostream& out, std::ostream& err) {
    if (c.operands.size() != 1) return (err << USAGE, EXIT_USAGE);
    int key = 0;
    if (c.options.count("--key")) {
        try {
            // stoi accepts a leading number, so "2x" gives 2. A value that is not a number, or is
            // out of int range, throws and is caught as a usage error.
            key = std::stoi(c.options.at("--key"));
        } catch (...) {
            return (err << "recutil: --key takes a number\n", EXIT_USAGE);
        }
    }
    RecordFile f;
    if (const int code = open_file(c, f, err, OPEN_READ_ONLY); code != EXIT_DONE) return code;
    const recman::FileLayout& layout = f.layout();
    // The key number can be checked only after the open, because the number of keys comes from the
    // layout.
    if (key < 0 || static_cast<std::size_t>(key) >= layout.keys.size())
        return (err << "recutil: " << c.operands[0] << ": there is no key " << key << "\n", EXIT_USAGE);

    std::ofstream file;
    // Output goes to the standard output unless --output names a file, which is written in binary.
    std::ostream* to = &out;
    if (c.options.count("--output")) {
        const std::string& name = c.options.at("--output");
        file.open(std::filesystem::path(std::u8string(name.begin(), name.end())), std::ios::binary);
        if (!file) return (err << "recutil: " << name << ": cannot write it\n", EXIT_FAILED);
        to = &file;
    }
    const bool fixed = c.options.count("--fixed") != 0;
    const auto columns = columns_of(layout);
    // Only CSV dumps start with a header line; load expects the same difference between the two
    // forms.
    if (!fixed) *to << csv_header(columns) << "\n";
    std::string record;
    // Walks the file in the chosen key's order, first record then each next one, until the status
    // is no longer OK.
    std::int16_t s = f.read(OP_GET_FIRST, static_cast<std::int8_t>(key), record);
    for (; s == STATUS_OK; s = f.read(OP_GET_NEXT, static_cast<std::int8_t>(key), record))
        *to << (fixed ? fixed_line(record) : csv_line(record, columns)) << "\n";
    // END_OF_FILE is the normal end. Any other status fails, after the lines already written.
    if (s != STATUS_END_OF_FILE) return fail(err, c.operands[0], "reading stopped", s);
    to->flush();
    // The stream is checked after the flush, so a failed write to the output file or to the
    // standard output is reported.
    if (!*to) return (err << "recutil: the dump could not be written\n", EXIT_FAILED);
    return EXIT_DONE;
}

// load: reads the whole dump, then inserts its records in one transaction that is either committed
// whole or aborted.
int load(const Command& c, std::ostream& out, std::ostream& err) {
    if (c.operands.size() != 2) return (err << USAGE, EXIT_USAGE);
    const std::string& source = c.operands[1];
    std::string text;
    if (!read_whole(source, text)) return (err << "recutil: " << source << ": cannot read it\n", EXIT_FAILED);
    RecordFile f;
    // Opened with OPEN_NORMAL, since the load writes.
    if (const int code = open_file(c, f, err); code != EXIT_DONE) return code;
    const recman::FileLayout& layout = f.layout();
    const bool fixed = c.options.count("--fixed") != 0;
    const auto columns = columns_of(layout);

    // The transaction is a process-wide call and is begun only after the file is open.
    if (const std::int16_t s = process_call(OP_BEGIN_TRANSACTION); s != STATUS_OK)
        return fail(err, c.operands[0], "cannot begin", s);
    std::istringstream lines(text);
    std::string line, record, error;
    std::size_t number = 0, loaded = 0;
    // Aborts the transaction so no earlier insert remains, and names the current line number.
    auto refuse = [&](const std::string& why) {
        process_call(OP_ABORT_TRANSACTION);
        err << "recutil: " << source << ", line " << number << ": " << why << "; nothing loaded\n";
        return EXIT_FAILED;
    };
    while (std::getline(lines, line)) {
        ++number;
        // Drops a trailing carriage return, so dumps with CRLF line ends load too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // In CSV mode the first line must equal the header exactly and is never loaded as a
        // record.
        if (!fixed && number == 1) {
            if (line != csv_header(columns)) return refuse("the columns are not " + csv_header(columns));
            continue;
        }
        // Blank lines after the header are skipped; they still count toward the line numbers used
        // in messages.
        if (line.empty()) continue;
        const bool parsed = fixed ? parse_fixed_line(line, layout.record_length, record, error)
                                  : parse_csv_line(line, columns, record, error);
        if (!parsed) return refuse(error);
        // Inserts are retried while another process holds the file. Any other failure, such as a
        // duplicate key, aborts the whole load.
        if (const std::int16_t s = waiting_for_others(c, err, [&] { return f.insert(record); }); s != STATUS_OK)
            return refuse(status_text(s) + " (status " + std::to_string(s) + ")");
        ++loaded;
    }
    // An empty CSV dump is refused. An empty fixed dump commits zero records.
    if (!fixed && number == 0) return refuse("no header line");
    if (const std::int16_t s = process_call(OP_END_TRANSACTION); s != STATUS_OK)
        return fail(err, c.operands[0], "the load could not be committed", s);
    out << "loaded " << loaded << " records into " << c.operands[0] << "\n";
    return EXIT_DONE;
}

// check: verifies the file under a read transaction. It returns EXIT_PROBLEMS when damage is
// found, so damage is kept apart from a failed run.
int check(const Command& c, std::ostream& out, std::ostream& err) {
    if (c.operands.size() != 1) return (err << USAGE, EXIT_USAGE);
    RecordFile f;
    if (const int code = open_file(c, f, err, OPEN_READ_ONLY); code != EXIT_DONE) return code;
    std::vector<std::string> problems;
    // One committed state, whatever other processes write meanwhile.
    std::int16_t s = process_call(OP_BEGIN_READ_TRANSACTION);
    if (s == STATUS_OK) {
        // verify_file works from the open file's position block and adds a line to problems for
        // each fault it finds.
        s = recman::verify_file(f.block(), problems);
        // The read transaction ends whatever verify_file returned.
        process_call(OP_END_TRANSACTION);
    }
    // Pages that cannot be read are damage too.
    if (s == STATUS_IO_ERROR)
        problems.push_back("it cannot be read whole: " + status_text(s));
    else if (s != STATUS_OK)
        return fail(err, c.operands[0], "the check stopped", s);
    // The record count and key count shown are the ones read by the Stat at open.
    if (problems.empty()) {
        out << c.operands[0] << ": sound (" << f.records() << " records, key count " << f.layout().keys.size() << ")\n";
        return EXIT_DONE;
    }
    for (const auto& p : problems) err << "recutil: " << c.operands[0] << ": " << p << "\n";
    return EXIT_PROBLEMS;
}

// The installation's name on the server: --installation, else JOBINSTAL.
std::string installation_of(const Command& c) {
    // The option wins over the JOBINSTAL value from the environment.
    return c.options.count("--installation") ? c.options.at("--installation") : c.environment.installation;
}

// Server storage is named by the connection, the JOBROOT root, and the installation.
std::unique_ptr<recman::Storage> server_storage(const Command& c, const std::string& connection) {
    return recman::make_server_storage(
        {.connection = connection, .root = c.environment.root, .installation = installation_of(c)});
}

// copy: reads every record of the source into memory, switches storage, then recreates the file
// with the same creation buffer and inserts the records in one transaction.
int copy(const Command& c, std::ostream& out, std::ostream& err) {
    if (c.operands.size() != 2) return (err << USAGE, EXIT_USAGE);
    const bool to_server = c.options.count("--to-server") != 0;
    // Exactly one direction is required; giving both or neither is a usage error.
    if (to_server == (c.options.count("--from-server") != 0))
        return (err << "recutil: copy takes one of --to-server and --from-server\n", EXIT_USAGE);
    // --server wins over JOBSERVIDOR; with neither, copy cannot run.
    const std::string server = c.options.count("--server") ? c.options.at("--server") : c.environment.server;
    if (server.empty()) return (err << "recutil: copy needs --server or JOBSERVIDOR\n", EXIT_USAGE);
    const std::string& from = c.operands[0];
    const std::string& to = c.operands[1];

    // Read whole, then written on the other backend: the engine has one.
    if (!to_server) recman::use_storage(server_storage(c, server));
    std::string creation;
    std::vector<std::pair<std::uint32_t, std::string>> records;
    {
        RecordFile f;
        // Opened with c's own options, so --owner unlocks the source.
        if (const int code = open_file(c, f, err, OPEN_READ_ONLY); code != EXIT_DONE) return code;
        // The Stat buffer, which Create accepts unchanged, so the target gets the source's layout.
        creation = f.creation_buffer();
        std::string record;
        // Reads along key 0 and records each record's position with it.
        std::int16_t s = f.read(OP_GET_FIRST, 0, record);
        for (; s == STATUS_OK; s = f.read(OP_GET_NEXT, 0, record)) {
            std::uint32_t position = 0;
            if (const std::int16_t p = f.position(position); p != STATUS_OK)
                return fail(err, from, "reading stopped", p);
            records.emplace_back(position, record);
        }
        if (s != STATUS_END_OF_FILE) return fail(err, from, "reading stopped", s);
    }
    // Closes the source and lets go of its locks before the storage changes; the RecordFile above
    // has already closed at the end of its scope.
    process_call(OP_RESET);
    // nullptr returns the engine to its default storage for a copy from the server.
    recman::use_storage(to_server ? server_storage(c, server) : nullptr);
    // Pairs sort by position first, so records are inserted in the source's position order and
    // records with equal keys keep that order.
    std::sort(records.begin(), records.end());

    if (const std::int16_t s = RecordFile::create(record_path(to), creation, c.options.count("--replace") != 0);
        s != STATUS_OK)
        return fail(err, to, "cannot create it", s);
    RecordFile f;
    // Opened with no owner name, since the new file has none until after the commit.
    if (const int code = open_file(Command{c.name, {to}, {}}, f, err); code != EXIT_DONE) return code;
    if (const std::int16_t s = process_call(OP_BEGIN_TRANSACTION); s != STATUS_OK)
        return fail(err, to, "cannot begin", s);
    for (const auto& [position, record] : records) {
        // The first failed insert aborts the whole transaction, leaving the created file empty.
        if (const std::int16_t s = f.insert(record); s != STATUS_OK) {
            process_call(OP_ABORT_TRANSACTION);
            return fail(err, to, "cannot insert a record", s);
        }
    }
    if (const std::int16_t s = process_call(OP_END_TRANSACTION); s != STATUS_OK)
        return fail(err, to, "the copy could not be committed", s);
    // The owner name is set only after the records are committed.
    if (c.options.count("--owner")) {
        if (const std::int16_t s = f.set_owner(c.options.at("--owner")); s != STATUS_OK)
            return fail(err, to, "cannot give it the owner name", s);
    }
    out << "copied " << records.size() << " records from " << from << " to " << to
        << (to_server ? " on the server" : "") << "\n";
    return EXIT_DONE;
}

}  // namespace

// Handles help, parsing, the storage choice, dispatch, and the cleanup after every command.
int run_recutil(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const Environment& environment) {
    // Help is found anywhere among the arguments before parsing, so "recutil bogus -h" prints the
    // usage and returns EXIT_DONE.
    if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }))
        return (out << USAGE, EXIT_DONE);
    Command c;
    std::string error;
    if (!parse(args, c, error)) return (err << "recutil: " << error << "\n" << USAGE, EXIT_USAGE);
    c.environment = environment;
    int code = EXIT_USAGE;
    // copy is left out because it switches storage on its own for each side.
    if (c.options.count("--server") && c.name != "copy")
        recman::use_storage(server_storage(c, c.options.at("--server")));
    // An unknown command name leaves code at EXIT_USAGE.
    if (c.name == "create")
        code = create(c, out, err);
    else if (c.name == "stat")
        code = stat(c, out, err);
    else if (c.name == "dump")
        code = dump(c, out, err);
    else if (c.name == "load")
        code = load(c, out, err);
    else if (c.name == "check")
        code = check(c, out, err);
    else if (c.name == "copy")
        code = copy(c, out, err);
    else
        err << "recutil: unknown command " << c.name << "\n" << USAGE;
    // Every file closed, every lock let go; SQLite again for the next run.
    process_call(OP_RESET);
    recman::use_storage(nullptr);
    // A file written here stands alone, its log folded in, ready to be
    // copied or shipped; while another process has it open the log stays.
    if (code == EXIT_DONE) {
        // Only files written here, not on a server, have a log to fold.
        const bool here = !c.options.count("--server");
        // stat, dump and check only read, so only create and load fold their file.
        if ((c.name == "create" || c.name == "load") && here) recman::fold_log(record_path(c.operands[0]));
        // A copy from the server writes its target here (operands[1]); a copy to the server leaves
        // nothing here.
        if (c.name == "copy" && c.options.count("--from-server")) recman::fold_log(record_path(c.operands[1]));
    }
    return code;
}

}  // namespace recutil
