#include "dgdh/diagnostics.h"

#include <cstdio>

namespace NearestNeighbour {

namespace {

// The innermost hold of this thread; each thread computes its own duplexes, so the lines of
// one never land in another's hold.
thread_local TDiagnosticHold* innermost = nullptr;

}  // namespace

void diagnostic(const char* text) {
    if (innermost == nullptr) {
        std::fputs(text, stderr);
        return;
    }
    try {
        innermost->text_ += text;
    } catch (...) {
        std::fputs(text, stderr);  // no memory for the line: show it rather than lose it
    }
}

TDiagnosticHold::TDiagnosticHold() : outer_(innermost) { innermost = this; }

TDiagnosticHold::~TDiagnosticHold() { innermost = outer_; }

void TDiagnosticHold::show() {
    if (!text_.empty()) std::fputs(text_.c_str(), stderr);
    text_.clear();
}

void TDiagnosticHold::clear() { text_.clear(); }

}  // namespace NearestNeighbour
