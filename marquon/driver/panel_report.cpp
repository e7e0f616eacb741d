/*
 * Builds the genotyping panel's candidate positions from the scored columns, and writes the chosen
 * panel as a table and a closing summary. panel_candidates turns each kept column into a
 * TPanelCandidate holding its position, q-value, statistic and one typed base per group.
 * write_panel then reaches those candidates through each panel entry's index, so it must be given
 * the same candidate vector the panel was built from. panel_message counts the pairs of groups
 * told apart and names the pairs left over.
 */
#include "driver/panel_report.h"

#include "alignment/group_states.h"
#include "common/text.h"
#include "driver/tsv_report.h"

std::vector<TPanelCandidate> panel_candidates(const MultiAlign& align,
                                              const std::vector<AlnColInfo*>& columns,
                                              const std::vector<double>& q, double cutoff,
                                              TPanelFrom from, double purity) {
    const int groups = align.group_count();
    std::vector<TPanelCandidate> candidates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const AlnColInfo& column = *columns[i];
        // Under Marked a column is kept only when cutoff >= its p-value; with cutoff 0.05, p 0.03
        // is kept and p 0.07 is skipped. The negated form also skips a NaN p-value, since any
        // comparison with NaN is false. Under All every column is kept.
        if (from == TPanelFrom::Marked && !(cutoff >= column.p_value())) continue;
        TPanelCandidate candidate;
        candidate.position = column.position();
        // q runs parallel to columns; at() throws std::out_of_range when q is shorter.
        candidate.q_value = q.at(i);
        candidate.statistic = column.statistic();
        // Bases are pushed in group order, so bases[g] lines up with group g's header column in
        // write_panel.
        for (const TGroupState& state : group_states(column, groups))
            candidate.bases.push_back(typed_base(state, purity));
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

void write_panel(std::ostream& out, const MultiAlign& align,
                 const std::vector<TPanelCandidate>& candidates, const TPanel& panel) {
    const int groups = align.group_count();
    const TReferenceNumbering reference(align);
    out << "rank\tposition";
    if (align.has_reference()) out << "\treference_position\treference_base";
    out << "\tpairs_new\tpairs_separated\tshare_separated";
    for (int g = 0; g < groups; ++g) out << "\t" << group_label(align, g) << "_base";
    out << "\n";
    for (std::size_t k = 0; k < panel.entries.size(); ++k) {
        const TPanelEntry& entry = panel.entries[k];
        // entry.candidate is an index into candidates; at() throws when it is out of range.
        const TPanelCandidate& candidate = candidates.at(entry.candidate);
        // Rank and position are printed 1-based: the first entry at stored position 0 prints as
        // "1\t1".
        out << k + 1 << "\t" << candidate.position + 1;
        if (align.has_reference())
            out << "\t" << reference.position_text(candidate.position) << "\t"
                << reference.base(candidate.position);
        // A panel entry separates at least one pair, so there are pairs to share.
        out << "\t" << entry.pairs_new << "\t" << entry.pairs_so_far << "\t"
            << number_text(static_cast<double>(entry.pairs_so_far) /
                           static_cast<double>(panel.pairs));
        // A '\0' base is printed as N.
        for (const char base : candidate.bases) out << "\t" << (base == '\0' ? 'N' : base);
        out << "\n";
    }
}

std::string panel_message(const MultiAlign& align, const TPanel& panel, TPanelFrom from) {
    // For example, 10 pairs with 3 untold gives 7 told.
    const std::size_t told = panel.pairs - panel.untold.size();
    std::string text = "\nPanel: " + std::to_string(panel.entries.size()) +
                       " position(s) tell apart " + std::to_string(told) + " of " +
                       std::to_string(panel.pairs) + " pairs of groups";
    if (panel.untold.empty()) return text;
    text += "\nPanel: no candidate position separates " + std::to_string(panel.untold.size()) +
            " pair(s) of groups; they cannot be typed " +
            (from == TPanelFrom::Marked
                 ? "with the marked positions (--panel-from all takes every scored column): "
                 : "with this alignment: ");
    // At most ten pairs are named; with 13 untold pairs, the first 10 are listed, followed by "
    // and 3 more".
    constexpr std::size_t kNamed = 10;
    for (std::size_t k = 0; k < panel.untold.size() && k < kNamed; ++k) {
        if (k > 0) text += ", ";
        text += "'" + printable_text(group_label(align, panel.untold[k].first)) + "' and '" +
                printable_text(group_label(align, panel.untold[k].second)) + "'";
    }
    if (panel.untold.size() > kNamed)
        text += " and " + std::to_string(panel.untold.size() - kNamed) + " more";
    return text;
}
