#pragma once
// Strands on the command line are positional, whatever their first character.
#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane_cli {

// The words after `tm`, reordered for the option parser: the options of sub (with their
// values) first, then "--", then every other word in its order. So a strand that begins
// with a gap ("-TGCC") is a strand, not an unknown option. A word is an option when it is
// one of sub's names ("--na", "--na=0.05", "-h"), or when it starts with "--" and holds a
// character that no strand has (anything but a, c, g, t, i and '-' in either case): such a
// word is an unknown option, listed in unknown (when given) and left out. Words after a "--"
// are strands.
std::vector<std::string> strands_positional(const CLI::App& sub,
                                            const std::vector<std::string>& words,
                                            std::vector<std::string>* unknown = nullptr);

// Letters of a UTF-8 text (a letter of several bytes counts once: "ACGTACGT\xC3\xA9" has 9).
std::size_t letter_count(std::string_view text);

}  // namespace veltrane_cli
