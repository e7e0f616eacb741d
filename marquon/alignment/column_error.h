#pragma once
// The error of one column's computation: caught per column, reported, and the column dropped.

#include <stdexcept>
#include <string>

class EColumnError : public std::logic_error {
  public:
    // Placeholder holding no error (empty() is true).
    EColumnError() : std::logic_error(""), empty_(true) {}
    // A real error carrying its message (empty() is false).
    explicit EColumnError(const std::string& message) : std::logic_error(message), empty_(false) {}
    // True only for a default-constructed placeholder.
    bool empty() const { return empty_; }

  private:
    bool empty_;
};
