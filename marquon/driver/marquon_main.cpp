#include "driver/marquon_main.h"

#include <iostream>
#include <new>
#include <string>

#include "common/errors.h"
#include "driver/options.h"

namespace {

// Ends a failed run: the message on standard error after what standard output holds, and
// exit status 1.
int failed(const std::string& message) {
    std::cout.flush();
    std::cerr << printable_text(message) << "\n";
    std::cerr.flush();
    return 1;
}

}  // namespace

int marquon_main(int argc, char* argv[], const TRunHooks& hooks) {
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "marquon";
    try {
        const TCommandLine command = parse_options(argc, argv);
        if (command.action == TCommandLine::TAction::Help) {
            usage(std::cout, program);
            std::cout.flush();
            return 0;
        }
        if (command.action == TCommandLine::TAction::Version) {
            version(std::cout);
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        for (const std::string& warning : command.warnings) std::cerr << warning;
        return run(command.settings, hooks);
    } catch (const EFatalError& error) {
        std::cout.flush();
        std::cerr << error.what();
        if (dynamic_cast<const EUsageError*>(&error) != nullptr) usage(std::cerr, program);
        std::cerr << "\n";  // the next output (a shell prompt) starts on a line of its own
        std::cerr.flush();
        return 1;
    } catch (const std::bad_alloc&) {
        // An allocation refused (a large alignment under a memory limit): no output file is
        // touched, as for any other failed run.
        return failed("\nOut of memory");
    } catch (const std::exception& error) {
        // Any other failure of the standard library (a thread that cannot be started).
        return failed(std::string("\nError: ") + error.what());
    }
}
