// recutil: record files for administrators.
//
//   recutil create FILE DICTIONARY [--replace] [--owner NAME]
//   recutil stat   FILE [--owner NAME]
//   recutil dump   FILE [--key N] [--fixed] [--output OUT] [--owner NAME]
//   recutil load   FILE DUMP [--fixed] [--owner NAME]
//   recutil check  FILE [--owner NAME]
//   recutil copy   FILE TO --to-server|--from-server [--replace] [--owner NAME]
//
// Every command takes --server CONNECTION: the file is then on that
// PostgreSQL server (for copy, JOBSERVIDOR when it is not given). copy puts
// a file from this installation's SQLite files on the server, or back: the
// same layout, owner name, and records, in the order of their positions, so
// that equal keys keep their order.
//
// The dictionary is the suite's ".xdf" file (a 2-byte length, then the
// creation buffer). A dump lists the records in key order (dump_format.h);
// a load inserts every record of a dump in one transaction, or none.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace recutil {

// Exit codes.
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;    // the file or the input refused the work
inline constexpr int EXIT_USAGE = 2;     // the command line is wrong
inline constexpr int EXIT_PROBLEMS = 3;  // check found the file damaged

// What recutil takes from the environment, read by its entry: the server
// (JOBSERVIDOR) and the installation's name there (JOBINSTAL) when no option
// gives them, and the installation root (JOBROOT), from which the files on a
// server are named.
struct Environment {
    std::string server{};
    std::string installation{};
    std::string root{};
};

int run_recutil(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const Environment& environment = {});

}  // namespace recutil
