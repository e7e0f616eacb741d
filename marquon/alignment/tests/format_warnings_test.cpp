// Warnings about grouped input the format lets pass: once per kind, with a count.
#include "alignment/format_warnings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string warnings_of(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream character_warnings;
    const MultiAlign align(in, "in.aln", character_warnings);
    return format_warnings(align);
}

TEST(FormatWarnings, OncePerKindWithCounts) {
    EXPECT_EQ(warnings_of("=A\n>s1\nacgt\n>s2\nac-t\n=B\n>s3\nacga\n"), "");
    // Lengths 4, 4, 3, 6, 4: two of five differ from 4. Groups A, B, A, B: two names reopened.
    // Three '?' and one '~' in two sequences.
    const std::string text =
        "=A\n>s1\nac?gt\n>s2\nac-t\n=B\n>s3\nac?g?\n=A\n>s4\nacgt--\n=B\n>s5\na~cgt\n";
    EXPECT_EQ(warnings_of(text),
              "\nWarning: 2 of 5 sequences differ in length from the most common 4 positions "
              "(shortest 3, longest 6); positions past the end of a sequence are read as its "
              "terminal gaps"
              "\nWarning: 2 group name(s) open more than one group ('A', 'B'): each '=' line "
              "starts a new group, so a group's sequences must stand together"
              "\nWarning: 3 '?' and 1 '~' inside sequences skipped without taking a position, "
              "which shifts the rest of those sequences; write gaps as '-' and unknown bases as "
              "'n'");
}

}  // namespace
