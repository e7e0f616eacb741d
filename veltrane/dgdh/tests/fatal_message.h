#pragma once
// Test helper: the message of the fatal condition a call raises, observed without a fork.
#include <string>

#include "dgdh/fatal.h"

namespace fatal_test {

// The what() of the TFatalError that call() raises; "(no fatal condition)" when it returns.
template <class TCall>
std::string fatal_message(TCall&& call) {
    try {
        call();
    } catch (const NearestNeighbour::TFatalError& e) {
        return e.what();
    }
    return "(no fatal condition)";
}

}  // namespace fatal_test
