#pragma once
// What the veltrane program says: its messages on standard error ("veltrane: ..."), the
// library's warnings, the report forms by name, and checked writes to standard output.
#include <string>

#include "cli/report_forms.h"

namespace veltrane_cli {

// Writes "veltrane: text" on standard error; the exit status 1.
int fail(const std::string& text);
// Writes a warning of the library about the conditions, one line each, after prefix.
void warn(const std::string& prefix, const char* text);
// The report form of a --format value (text, tsv or json).
TFormat format_of(const std::string& name);
// Writes text to standard output now; false with a message when it could not be written.
bool write_out(const std::string& text);

}  // namespace veltrane_cli
