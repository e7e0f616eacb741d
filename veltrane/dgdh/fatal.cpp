#include "dgdh/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace NearestNeighbour {

void fatal_exit(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace NearestNeighbour
