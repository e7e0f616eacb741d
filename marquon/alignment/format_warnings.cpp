/*
 * Builds warnings from the notes MultiAlign gathers while reading: sequence lengths, group names
 * and the counts of skipped '?' and '~'. Each helper returns either an empty string or one warning
 * that begins with a line feed. format_warnings joins them in a fixed order: lengths, then
 * repeated group names, then skipped characters.
 */
#include "alignment/format_warnings.h"

#include <map>

#include "common/text.h"

namespace {

// At most this many group names are named in the warning.
constexpr std::size_t kNamedGroups = 5;

// One distinct length, or none, gives no warning. The common length is the one held by most
// sequences, and on a tie it is the shortest, because the map is walked upward and only a strictly
// larger count replaces it. For example, lengths 10, 10, 12, 8 give "2 of 4" differing from 10,
// with shortest 8 and longest 12.
std::string unequal_lengths(const std::vector<unsigned>& lengths) {
    std::map<unsigned, std::size_t> seen;  // length -> number of sequences
    for (const unsigned length : lengths) ++seen[length];
    if (seen.size() < 2) return "";
    unsigned common = 0;
    std::size_t most = 0;
    for (const auto& entry : seen)
        if (entry.second > most) {
            most = entry.second;
            common = entry.first;
        }
    return "\nWarning: " + std::to_string(lengths.size() - most) + " of " +
           std::to_string(lengths.size()) + " sequences differ in length from the most common " +
           std::to_string(common) + " positions (shortest " + std::to_string(seen.begin()->first) +
           ", longest " + std::to_string(seen.rbegin()->first) +
           "); positions past the end of a sequence are read as its terminal gaps";
}

// A name joins the list only when it opens its second group, so each repeated name appears once,
// in order of its second opening. Only the first kNamedGroups names are printed, then ", ..." when
// more repeat.
std::string repeated_groups(const MultiAlign& align) {
    std::map<std::string, int> seen;  // name -> number of groups it opens
    std::vector<std::string> repeated;
    for (int g = 0; g < align.group_count(); ++g)
        if (++seen[align.group_name(g)] == 2) repeated.push_back(align.group_name(g));
    if (repeated.empty()) return "";
    std::string names;
    for (std::size_t i = 0; i < repeated.size() && i < kNamedGroups; ++i)
        names += (i > 0 ? ", '" : "'") + printable_text(repeated[i]) + "'";
    if (repeated.size() > kNamedGroups) names += ", ...";
    return "\nWarning: " + std::to_string(repeated.size()) +
           " group name(s) open more than one group (" + names +
           "): each '=' line starts a new group, so a group's sequences must stand together";
}

std::string skipped(unsigned long long question, unsigned long long tilde) {
    if (question == 0 && tilde == 0) return "";
    std::string what;
    if (question > 0) what = std::to_string(question) + " '?'";
    if (tilde > 0) what += (what.empty() ? "" : " and ") + std::to_string(tilde) + " '~'";
    return "\nWarning: " + what +
           " inside sequences skipped without taking a position, which shifts the rest of those "
           "sequences; write gaps as '-' and unknown bases as 'n'";
}

}  // namespace

std::string format_warnings(const MultiAlign& align) {
    const MultiAlign::TFormatNotes& notes = align.format_notes();
    return unequal_lengths(notes.lengths) + repeated_groups(align) +
           skipped(notes.question, notes.tilde);
}
