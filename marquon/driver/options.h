#pragma once
// The command line: the option table, its checks and the usage text. Opens no file.

#include <ostream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "driver/getopt.h"
#include "driver/run_settings.h"

// What the command line asks for.
struct TCommandLine {
    enum class TAction { Run, Help, Version };
    TAction action = TAction::Run;      // Help: -h, or no argument at all; Version: --version
    TRunSettings settings;              // the checked settings of a run
    std::vector<std::string> warnings;  // options that do nothing in the chosen run, as printed
};

// A wrong command line whose message is followed by the usage text (exit status 1).
class EUsageError : public EFatalError {
  public:
    // An error carrying the message printed before the usage text.
    explicit EUsageError(const std::string& message) : EFatalError(message) {}
};

// Parses and checks the options; EUsageError or EFatalError (message as printed) when wrong.
TCommandLine parse_options(int argc, char* argv[]);
// Writes the usage text, naming the program as it was called.
void usage(std::ostream& out, const std::string& program);
// Writes the program's name and version and a line feed.
void version(std::ostream& out);
// The long-option table, ending with a row whose name is null.
const cli::option* long_options();
