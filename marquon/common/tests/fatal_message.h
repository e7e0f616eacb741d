#pragma once
// Test helper: what a call raises as a fatal error.

#include <string>

#include "common/errors.h"

// The message of the EFatalError the call raises, or "none" when it returns.
template <typename F>
std::string fatal_message(F&& call) {
    try {
        call();
    } catch (const EFatalError& e) {
        return e.what();
    }
    return "none";
}
