/*
 * Collects the arguments after the program name and the JOBSERVIDOR, JOBINSTAL and JOBROOT
 * variables, then runs recutil on the standard streams.
 */
#include <iostream>

#include "commands.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const recutil::Environment environment{.server = platform::get_env("JOBSERVIDOR"),
                                           .installation = platform::get_env("JOBINSTAL"),
                                           .root = platform::get_env("JOBROOT")};
    return recutil::run_recutil(args, std::cout, std::cerr, environment);
}
