#include "driver/marquon_main.h"

#include <iostream>

#include "common/errors.h"
#include "driver/options.h"

int marquon_main(int argc, char* argv[], const TRunHooks& hooks) {
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "marquon";
    try {
        const TCommandLine command = parse_options(argc, argv);
        if (command.action == TCommandLine::TAction::Help) {
            usage(std::cout, program);
            std::cout.flush();
            return 0;
        }
        return run(command.settings, hooks);
    } catch (const EFatalError& error) {
        std::cout.flush();
        std::cerr << error.what();
        if (dynamic_cast<const EUsageError*>(&error) != nullptr) usage(std::cerr, program);
        std::cerr.flush();
        return 1;
    }
}
