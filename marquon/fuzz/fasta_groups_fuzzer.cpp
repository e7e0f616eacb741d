// Arbitrary bytes through the FASTA and group-table readers and on into the grouped-alignment
// reader. The input is the FASTA text, a NUL byte, then the group table; a second NUL byte
// starts the name of the grouping column. Refusals (EFatalError) are expected; anything else, a
// sanitizer report or a broken invariant is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/fasta_groups.h"
#include "alignment/multi_align.h"
#include "common/errors.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The part of text from `from` up to the next NUL byte (or the end); `from` moves past it.
std::string next_part(const std::string& text, std::size_t& from) {
    if (from >= text.size()) return "";
    const std::size_t end = std::min(text.find('\0', from), text.size());
    std::string part = text.substr(from, end - from);
    from = end + 1;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::string fasta_text = next_part(input, at);
    const std::string table_text = next_part(input, at);
    const std::string column = next_part(input, at);
    try {
        std::istringstream fasta(fasta_text);
        const std::vector<TFastaRecord> records = read_fasta(fasta, "in.fa");
        require(!records.empty());
        for (const TFastaRecord& record : records)
            require(!record.id.empty() && record.residues.size() == records[0].residues.size());
        std::istringstream table(table_text);
        const TGrouping grouping = read_group_table(table, "g.tsv", column, records, "in.fa");
        for (const int g : grouping.group_of)
            require(g >= 0 && g < static_cast<int>(grouping.names.size()));

        // The grouped text must read back as exactly these groups and sequences.
        std::istringstream text(grouped_text(records, grouping));
        std::ostringstream warnings;
        const MultiAlign align(text, "in.fa", warnings);
        require(align.group_count() == static_cast<int>(grouping.names.size()));
        int sequences = 0;
        for (int g = 0; g < align.group_count(); ++g) {
            require(align.group_name(g) == grouping.names[g]);
            sequences += align.group_size(g);
        }
        require(sequences == static_cast<int>(records.size()));
        require(warnings.str().empty());  // every character was checked as a base, code or gap
    } catch (const EFatalError&) {
        // Refused input: a message for the user, not a finding.
    }
    return 0;
}
