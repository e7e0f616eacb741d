/*
 * Flushes standard output, prints the message to standard error, then exits with status 1.
 */
#include "common/fatal.h"

#include <cstdlib>
#include <iostream>

void fatal_exit(const std::string& message) {
    std::cout.flush();
    std::cerr << message;
    std::cerr.flush();
    std::exit(1);
}
