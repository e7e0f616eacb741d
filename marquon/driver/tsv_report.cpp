/*
 * Writes a tab-separated report of scored alignment columns. It first builds a list of fields,
 * each pairing a header name with a lambda that writes one row's value, then prints the header and
 * every row by calling those lambdas in order. Helper functions bound p-values by the random-table
 * resolution, pass them to bh_qvalues, format numbers with %g and turn group and supergroup
 * numbers into labels. The per-group fields share a cache of group states that is rebuilt only
 * when the row index changes, so rows written in order compute their states once each.
 */
#include "driver/tsv_report.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "alignment/group_states.h"
#include "statistics/multiple_testing.h"

// With zero tables the resolution is 1.0, which makes p_value_max turn every p into 1; 1000 tables
// give 0.001.
double p_resolution(unsigned tables) { return tables > 0 ? 1.0 / tables : 1.0; }

// For example, p = 0 with resolution 0.001 gives 0.001. A NaN p fails the comparison and passes
// through unchanged.
double p_value_max(double p, double resolution) { return p < resolution ? resolution : p; }

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

double printed_value(double value) { return std::strtod(number_text(value).c_str(), nullptr); }

std::vector<double> column_qvalues(const std::vector<AlnColInfo*>& columns, double resolution) {
    std::vector<double> bounded;
    bounded.reserve(columns.size());
    for (const AlnColInfo* column : columns)
        bounded.push_back(p_value_max(column->p_value(), resolution));
    return bh_qvalues(bounded);
}

std::string group_label(const MultiAlign& align, int group) {
    std::string name = align.group_name(group);
    for (char& c : name)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    // Group numbers are zero-based but the fallback is one-based, so group 0 with an empty name is
    // "group_1". Replacing tabs and line ends keeps the header's fields aligned.
    return name.empty() ? "group_" + std::to_string(group + 1) : name;
}

std::string supergroup_names(const AlnColInfo& column, const MultiAlign& align) {
    const std::vector<int>& supergroups = column.supergroups();
    std::vector<int> order;            // supergroup numbers in order of their first group
    std::vector<std::string> members;  // names joined by '+', per entry of order
    for (std::size_t g = 0; g < supergroups.size(); ++g) {
        const int s = supergroups[g];
        // A negative supergroup marks a group that belongs to none, and that group is left out.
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

namespace {

// One field of the table: its header name and the writer of its value for row i.
struct TField {
    std::string name;
    std::function<void(std::ostream& out, std::size_t i)> value;
};

}  // namespace

std::vector<unsigned> reference_numbering(const std::string& reference) {
    std::vector<unsigned> numbering(reference.size());
    // n counts the letters up to and including p, so non-letters repeat the previous number: "A-C"
    // gives 1, 1, 2.
    for (std::size_t p = 0, n = 0; p < reference.size(); ++p)
        numbering[p] = static_cast<unsigned>(
            n += std::isalpha(static_cast<unsigned char>(reference[p])) ? 1 : 0);
    return numbering;
}

void write_tsv(std::ostream& out, TModel model, const MultiAlign& align,
               const std::vector<AlnColInfo*>& columns, double cutoff, double resolution) {
    const int groups = align.group_count();
    const std::vector<double> q = column_qvalues(columns, resolution);
    // Per row, the group states (computed once per row, when its first group field is written).
    std::vector<TGroupState> states;
    // The all-ones sentinel matches no row index, so the first call always computes the states.
    std::size_t states_row = ~std::size_t{0};
    const auto state = [&](std::size_t i, int g) -> const TGroupState& {
        if (states_row != i) {
            states = group_states(*columns[i], groups);
            states_row = i;
        }
        // g must be below groups, the size that group_states was asked for.
        return states[static_cast<std::size_t>(g)];
    };
    const std::string& reference = align.reference_residues();
    const std::vector<unsigned> numbering = reference_numbering(reference);
    const auto reference_at = [&](std::size_t i) {
        const std::size_t p = static_cast<std::size_t>(columns[i]->position());
        // A column position past the end of the reference shows as '-'.
        return p < reference.size() ? reference[p] : '-';
    };

    std::vector<TField> fields;
    fields.push_back(
        {"position", [&](std::ostream& o, std::size_t i) { o << columns[i]->position() + 1; }});
    if (align.has_reference()) {
        fields.push_back({"reference_position", [&](std::ostream& o, std::size_t i) {
                              // A gap or other non-letter in the reference leaves this field empty
                              // rather than repeating a number.
                              if (std::isalpha(static_cast<unsigned char>(reference_at(i))))
                                  o << numbering[static_cast<std::size_t>(columns[i]->position())];
                          }});
        fields.push_back({"reference_base", [&](std::ostream& o, std::size_t i) {
                              o << static_cast<char>(
                                  std::toupper(static_cast<unsigned char>(reference_at(i))));
                          }});
    }
    fields.push_back({"statistic", [&](std::ostream& o, std::size_t i) {
                          o << number_text(columns[i]->statistic());
                      }});
    fields.push_back({"p_value", [&](std::ostream& o, std::size_t i) {
                          o << number_text(columns[i]->p_value());
                      }});
    fields.push_back({"p_value_max", [&](std::ostream& o, std::size_t i) {
                          o << number_text(p_value_max(columns[i]->p_value(), resolution));
                      }});
    fields.push_back({"q_value", [&](std::ostream& o, std::size_t i) { o << number_text(q[i]); }});
    fields.push_back({"significant", [&](std::ostream& o, std::size_t i) {
                          // Compares the raw p-value, not the bounded one; a NaN p-value gives
                          // FALSE.
                          o << (cutoff >= columns[i]->p_value() ? "TRUE" : "FALSE");
                      }});
    fields.push_back({"sequences", [&](std::ostream& o, std::size_t i) {
                          unsigned sequences = 0;
                          for (int g = 0; g < groups; ++g)
                              for (const unsigned n : state(i, g).counts) sequences += n;
                          o << sequences;
                      }});
    fields.push_back(
        {"tables", [&](std::ostream& o, std::size_t i) { o << columns[i]->tables(); }});
    for (int g = 0; g < groups; ++g) {
        const std::string label = group_label(align, g);
        // g is captured by value because the loop variable changes. Everything else is captured by
        // reference, so these lambdas are valid only while write_tsv runs.
        fields.push_back({label + "_counts", [&, g](std::ostream& o, std::size_t i) {
                              o << compact_counts(state(i, g));
                          }});
        fields.push_back({label + "_consensus", [&, g](std::ostream& o, std::size_t i) {
                              // A '\0' consensus leaves the field empty.
                              if (state(i, g).consensus != '\0') o << state(i, g).consensus;
                          }});
        fields.push_back({label + "_class", [&, g](std::ostream& o, std::size_t i) {
                              o << diagnosis_name(state(i, g).diagnosis);
                          }});
    }
    // The supergroups field is added only for the lambda-max model, after all per-group fields.
    if (model == TModel::LambdaMax)
        fields.push_back({"supergroups", [&](std::ostream& o, std::size_t i) {
                              o << supergroup_names(*columns[i], align);
                          }});

    for (std::size_t f = 0; f < fields.size(); ++f) out << (f > 0 ? "\t" : "") << fields[f].name;
    out << "\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) out << "\t";
            // Each writer prints only its value; this loop supplies the tabs and line ends, so
            // every row has as many fields as the header.
            fields[f].value(out, i);
        }
        out << "\n";
    }
}
