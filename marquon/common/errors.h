#pragma once
// The two error kinds of marquon's core. The core only raises them; the program's main turns
// them into messages on standard error and an exit status.

#include <stdexcept>
#include <string>

#include "common/text.h"

// The error of one column's computation: caught per column, reported, and the column dropped.
class EColumnError : public std::logic_error {
  public:
    // An error carrying its message.
    explicit EColumnError(const std::string& message) : std::logic_error(message) {}
};

// A condition that ends the run with status 1 (options, files, alignment format, impossible
// margins); what() is the message exactly as it is printed, leading line feed included, with
// outside bytes that a terminal would act on (and NUL) written as \xNN.
class EFatalError : public std::runtime_error {
  public:
    // An error carrying the message to print.
    explicit EFatalError(const std::string& message)
        : std::runtime_error(printable_text(message)) {}
};
