#pragma once

// Running an outside program (the ARJ archiver, the desktop's file handler)
// and waiting for it. The program gets its arguments as a vector, never
// through a shell, so no argument can change what is run. Its standard input
// is empty (/dev/null), so a program that asks something gets an end of file
// instead of waiting for ever; its standard error goes where ours goes.

#include <filesystem>
#include <string>
#include <vector>

namespace kb::process {

struct Options {
    std::filesystem::path workingFolder; // empty: our current folder
    bool captureOutput = false;          // collect standard output into Result::output
};

struct Result {
    enum class Status {
        Exited,     // ran and ended; exitCode holds its code
        Signalled,  // ended by a signal; signal holds its number
        NotStarted, // missing program or working folder; error says which
    };
    Status status = Status::NotStarted;
    int exitCode = -1;
    int signal = 0;
    std::string output; // standard output, when captured
    std::string error;  // NotStarted: a message in Bulgarian

    bool succeeded() const { return status == Status::Exited && exitCode == 0; }
};

// `program` is a path, or a bare name looked up in PATH. Never throws for the
// program's own failure: a program that cannot be started is a Result.
Result run(const std::string& program, const std::vector<std::string>& args, const Options& options = {});

} // namespace kb::process
