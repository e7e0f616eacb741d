#pragma once
// Warnings about grouped alignment input that the format lets pass without a word.

#include <string>

#include "alignment/multi_align.h"

// One warning per kind of problem, with its count (each begins with a line feed; empty when
// there is none): sequences of unequal length, a group name that opens more than one group
// (groups not contiguous), and '?' or '~' skipped inside sequences.
std::string format_warnings(const MultiAlign& align);
