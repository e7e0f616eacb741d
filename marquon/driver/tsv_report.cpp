#include "driver/tsv_report.h"

#include <cstdio>

#include "alignment/group_states.h"
#include "statistics/multiple_testing.h"

double p_resolution(unsigned tables) { return tables > 0 ? 1.0 / tables : 1.0; }

double p_value_max(double p, double resolution) { return p < resolution ? resolution : p; }

namespace {

// A bound in short scientific form: 1e-04.
std::string bound_text(double bound) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0e", bound);
    return text;
}

// A double as the other reports print it (six significant digits, %g).
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string p_value_text(double p, double resolution) {
    return p < resolution ? "<" + bound_text(resolution) : number_text(p);
}

std::string group_label(const MultiAlign& align, int group) {
    std::string name = align.group_name(group);
    for (char& c : name)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return name.empty() ? "group_" + std::to_string(group + 1) : name;
}

std::string supergroup_names(const AlnColInfo& column, const MultiAlign& align) {
    const std::vector<int>& supergroups = column.supergroups();
    std::vector<int> order;            // supergroup numbers in order of their first group
    std::vector<std::string> members;  // names joined by '+', per entry of order
    for (std::size_t g = 0; g < supergroups.size(); ++g) {
        const int s = supergroups[g];
        if (s < 0) continue;
        std::size_t k = 0;
        while (k < order.size() && order[k] != s) ++k;
        if (k == order.size()) {
            order.push_back(s);
            members.emplace_back();
        } else {
            members[k] += "+";
        }
        members[k] += group_label(align, static_cast<int>(g));
    }
    std::string text;
    for (std::size_t k = 0; k < members.size(); ++k) text += (k > 0 ? " | " : "") + members[k];
    return text;
}

void write_tsv(std::ostream& out, TModel model, const MultiAlign& align,
               const std::vector<AlnColInfo*>& columns, double cutoff, double resolution) {
    const int groups = align.group_count();
    out << "position\tstatistic\tp_value\tp_value_max\tq_value\tsignificant\tsequences\ttables";
    for (int g = 0; g < groups; ++g) {
        const std::string label = group_label(align, g);
        out << "\t" << label << "_counts\t" << label << "_consensus\t" << label << "_class";
    }
    if (model == TModel::LambdaMax) out << "\tsupergroups";
    out << "\n";

    std::vector<double> bounded;
    bounded.reserve(columns.size());
    for (const AlnColInfo* column : columns)
        bounded.push_back(p_value_max(column->p_value(), resolution));
    const std::vector<double> q = bh_qvalues(bounded);

    for (std::size_t i = 0; i < columns.size(); ++i) {
        const AlnColInfo& column = *columns[i];
        const std::vector<TGroupState> states = group_states(column, groups);
        unsigned sequences = 0;
        for (const TGroupState& state : states)
            for (const unsigned n : state.counts) sequences += n;
        out << column.position() + 1 << "\t" << number_text(column.statistic()) << "\t"
            << p_value_text(column.p_value(), resolution) << "\t"
            << (column.p_value() < resolution ? bound_text(resolution)
                                              : number_text(column.p_value()))
            << "\t" << number_text(q[i]) << "\t" << (cutoff >= column.p_value() ? "TRUE" : "FALSE")
            << "\t" << sequences << "\t" << column.tables();
        for (const TGroupState& state : states) {
            out << "\t" << compact_counts(state) << "\t";
            if (state.consensus != '\0') out << state.consensus;
            out << "\t" << diagnosis_name(state.diagnosis);
        }
        if (model == TModel::LambdaMax) out << "\t" << supergroup_names(column, align);
        out << "\n";
    }
}
