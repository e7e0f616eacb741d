#pragma once
// Diagnostic lines of the energy model's lookups and of the realignment (each starts with its
// own line feed). They go to the standard error stream unless a duplex computation on the same
// thread holds them: then that computation decides whether they are shown, so that a result
// that ends valid prints nothing about the attempts it abandoned on the way.
#include <string>

namespace NearestNeighbour {

// Writes text to the hold of the computation running on this thread, or to standard error.
void diagnostic(const char* text);

// Holds every diagnostic line written on this thread while it lives (holds nest: the innermost
// one collects). Not copyable; lives on the stack of the computation that owns it.
class TDiagnosticHold {
  public:
    TDiagnosticHold();
    ~TDiagnosticHold();
    TDiagnosticHold(const TDiagnosticHold&) = delete;
    TDiagnosticHold& operator=(const TDiagnosticHold&) = delete;

    const std::string& text() const { return text_; }  // the lines held so far
    void show();   // writes the lines held to standard error and forgets them
    void clear();  // forgets the lines held

  private:
    friend void diagnostic(const char* text);
    std::string text_;
    TDiagnosticHold* outer_;
};

}  // namespace NearestNeighbour
