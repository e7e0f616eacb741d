#pragma once
// Checks that a column computation fails with EColumnError and exactly the given message.

#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"

// Expects the call to throw EColumnError with exactly this message.
template <typename F>
void expect_column_error(F&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no EColumnError, expected: " << message;
    } catch (const EColumnError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}
