/*
 * Holds the program's own messages and its writes to standard output. fail always returns 1, so
 * callers can return its value as their exit status.
 */
#include "cli/program_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace veltrane_cli {

int fail(const std::string& text) {
    std::fprintf(stderr, "veltrane: %s\n", text.c_str());
    return 1;
}

void warn(const std::string& prefix, const char* text) {
    // The library's text is split at line ends, and each line gets its own prefixed warning.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        std::fprintf(stderr, "veltrane: warning: %s%s\n", prefix.c_str(), line.c_str());
}

TFormat format_of(const std::string& name) {
    // Any name other than json or tsv maps to text.
    return name == "json" ? TFormat::json : name == "tsv" ? TFormat::tsv : TFormat::text;
}

bool write_out(const std::string& text) {
    // errno is cleared so the message shows the error of these calls; EIO is reported when neither
    // call set one.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    fail(std::string("cannot write the output: ") + std::strerror(errno ? errno : EIO));
    return false;
}

}  // namespace veltrane_cli
