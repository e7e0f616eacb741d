#pragma once
// Conditions the library cannot go on from (a broken data or parameter file, a broken
// invariant). Nothing in the library ends its host process: such a condition raises an
// error object carrying its message, and the interface boundary turns it into a failing
// result and writes the message.
#include <stdexcept>
#include <string>

namespace NearestNeighbour {

// Error object of a fatal condition; what() is the message text (it starts with its own line feed).
class TFatalError : public std::runtime_error {
  public:
    explicit TFatalError(const std::string& message) : std::runtime_error(message) {}
};

// The one place that decides what a fatal condition does: throws TFatalError carrying the message.
[[noreturn]] void raise_fatal(const std::string& message);

}  // namespace NearestNeighbour
