#pragma once
// The command line: the option table, its checks and the usage text. Opens no file.

#include <ostream>
#include <string>

#include "common/errors.h"
#include "driver/run_settings.h"

// What the command line asks for.
struct TCommandLine {
    enum class TAction { Run, Help };
    TAction action = TAction::Run;  // Help: -h, or no argument at all
    TRunSettings settings;          // the checked settings of a run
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
