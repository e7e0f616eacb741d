/*
 * Turns duplex and fold results into three report forms: text lines, tab-separated table rows and
 * one-line JSON objects. The public functions dispatch on TFormat and append to a caller-owned
 * string, so a batch grows one buffer row by row while single reports return a fresh string.
 * shown_values gives one ordered list of seven values that the table, JSON and text writers each
 * walk, so their column and key orders stay in step with the header constants. The seven shown
 * values of an invalid result become NA in tables and text and null in JSON. append_malformed_row
 * writes the same columns and keys from literals for lines that were never computed.
 */
#include "cli/report_forms.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "cli/json_text.h"

namespace veltrane_cli {

// Twelve columns. append_table_row and append_malformed_row write cells in exactly this order, so
// a column added here must be added to both.
const char* const kBatchHeader =
    "id\tvalid\tdG\tdG_1M\tdH\tdG_corrected\tdH_corrected\tdS\tTm\tmessages\treason\t"
    "conditions\n";
// Nineteen columns: the twelve plain ones, plus Tm_net after Tm and the six fold columns after
// messages.
const char* const kNetBatchHeader =
    "id\tvalid\tdG\tdG_1M\tdH\tdG_corrected\tdH_corrected\tdS\tTm\tTm_net\tmessages\t"
    "structure1\tdG_fold1\tdH_fold1\tstructure2\tdG_fold2\tdH_fold2\treason\tconditions\n";
// Eight columns, matched by append_fold_table_row and by the fold branch of append_malformed_row.
const char* const kFoldHeader = "id\tvalid\tstructure\tdG\tdH\tdS\tTm\tconditions\n";

namespace {

// A concentration in mol/l with the unit that keeps it readable: 50 mM, 250 nM, 1 M.
std::string concentration_words(double mol_per_l) {
    // Ordered from largest to smallest. The scan stops at the first unit the value reaches, and nM
    // is the floor, so 0.5e-9 prints as 0.5 nM and 0 prints as 0 nM.
    static constexpr std::pair<const char*, double> units[] = {
        {"M", 1}, {"mM", 1e-3}, {"uM", 1e-6}, {"nM", 1e-9}};
    std::size_t k = 0;
    while (k + 1 < std::size(units) && mol_per_l < units[k].second * (1 - 1e-6)) ++k;
    char text[48];
    // %.4g keeps four significant digits, so 1.5e-3 gives 1.5 mM and 2.5e-7 gives 250 nM.
    std::snprintf(text, sizeof text, "%.4g %s", mol_per_l / units[k].second, units[k].first);
    return text;
}

// Text without tabs or line ends, for a table cell.
std::string cell(std::string_view text) {
    std::string out(text);
    // Replacing rather than removing keeps the row on one line and its column count intact.
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

std::string conditions_text(float na, float mg, float dntp, float oligo, float top, float bot,
                            const char* salt_model, int mchip, bool with_strands) {
    // Na+ is written in every case; Mg2+ and dNTP only when they are positive.
    std::string out = concentration_words(na) + " Na+";
    if (mg > 0) out += ", " + concentration_words(mg) + " Mg2+";
    if (dntp > 0) out += ", " + concentration_words(dntp) + " dNTP";
    // A folding has no strand concentrations or salt model, so it stops after the ions.
    if (!with_strands) return out;
    // Separate strand concentrations are shown only when both are positive; otherwise the total
    // oligo concentration stands for the strands.
    if (top > 0 && bot > 0)
        out += ", " + concentration_words(top) + " strand 1, " + concentration_words(bot) +
               " strand 2";
    else
        out += ", " + concentration_words(oligo) + " strands";
    out += std::string(", salt model ") + salt_model;
    // An MChip of 0 is left out.
    if (mchip != 0) out += ", MChip " + std::to_string(mchip);
    return out;
}

namespace {

// A value with the given decimals, or NA when it is not a number.
void append_fixed_or_na(std::string& out, double value, int decimals) {
    // NaN and the infinities both become NA; a finite double is narrowed to float before it is
    // formatted.
    if (std::isfinite(value))
        append_fixed(out, static_cast<float>(value), decimals);
    else
        out += "NA";
}

// The values a report shows, with their names and decimals. A result that is not valid has
// none: its fields are missing (NA, null), never the library's placeholders 0 and -273.15.
struct TShownValue {
    const char* name;
    float value;
    int decimals;
    const char* unit;
};
// dG is the free energy at 37 C under the conditions, dG_1M the model's value at 1 mol/l Na+.
constexpr int kShown = 7;
// This order is the column order of the batch headers from dG to Tm and the key order of the JSON
// forms. kShown must equal the number of entries.
void shown_values(const TDuplexValues& v, TShownValue (&out)[kShown]) {
    out[0] = {"dG", v.dG, 2, "kcal/mol"};
    out[1] = {"dG_1M", v.dGdH[0], 2, "kcal/mol"};
    out[2] = {"dH", v.dGdH[1], 2, "kcal/mol"};
    out[3] = {"dG_corrected", v.corrected[0], 2, "kcal/mol"};
    out[4] = {"dH_corrected", v.corrected[1], 2, "kcal/mol"};
    out[5] = {"dS", v.dS, 5, "kcal/(mol K)"};
    out[6] = {"Tm", v.Tm, 2, "C"};
}

// The fields the table and the JSON forms share, after the id.
void append_json_values(std::string& out, const TDuplexValues& v) {
    // Written without the first-key flag that the id uses, so callers put these fields after a
    // first key.
    append_json_key(out, "valid");
    append_int(out, v.valid);
    TShownValue values[kShown];
    shown_values(v, values);
    for (const TShownValue& s : values) {
        append_json_key(out, s.name);
        // An invalid result gets null for all seven values, whatever numbers the record holds.
        if (v.valid)
            append_json_number(out, s.value, s.decimals);
        else
            out += "null";
    }
    // Tm_net is written whenever net was asked for, whether or not the duplex is valid.
    if (v.net) {
        append_json_key(out, "Tm_net");
        append_json_number(out, v.Tm_net, 2);
    }
}

// The reason (null for a valid result) and the conditions, as JSON fields.
void append_json_reason(std::string& out, std::string_view reason, std::string_view conditions) {
    append_json_key(out, "reason");
    // A valid result is marked by an empty reason, so an empty reason becomes null rather than an
    // empty string.
    if (reason.empty())
        out += "null";
    else
        append_json_string(out, reason);
    append_json_key(out, "conditions");
    append_json_string(out, conditions);
}

// The two folded strands of a net report, as JSON fields.
void append_json_folds(std::string& out, const TDuplexValues& v) {
    int k = 0;
    // Walks strand 1's fold, then the partner's, and numbers the keys 1 and 2 to match the net
    // header.
    for (const TFoldValues* f : {&v.fold1, &v.fold2}) {
        const std::string n = std::to_string(++k);
        append_json_key(out, ("structure" + n).c_str());
        if (f->valid)
            append_json_string(out, f->structure);
        else
            out += "null";
        append_json_key(out, ("dG_fold" + n).c_str());
        // An invalid fold passes NaN, which leaves its rendering to append_json_number.
        append_json_number(out, f->valid ? static_cast<float>(f->dG) : NAN, 2);
        append_json_key(out, ("dH_fold" + n).c_str());
        append_json_number(out, f->valid ? static_cast<float>(f->dH) : NAN, 2);
    }
}

// The fields of one folded strand, as JSON fields after the id or strand.
void append_json_fold(std::string& out, const TFoldValues& v) {
    const double nan = NAN;
    append_json_key(out, "valid");
    append_int(out, v.valid);
    append_json_key(out, "structure");
    if (v.valid)
        append_json_string(out, v.structure);
    else
        out += "null";
    append_json_key(out, "dG");
    // Each double is narrowed to float for append_json_number; an invalid fold passes NaN.
    append_json_number(out, static_cast<float>(v.valid ? v.dG : nan), 2);
    append_json_key(out, "dH");
    append_json_number(out, static_cast<float>(v.valid ? v.dH : nan), 2);
    append_json_key(out, "dS");
    append_json_number(out, static_cast<float>(v.valid ? v.dS : nan), 5);
    append_json_key(out, "Tm");
    append_json_number(out, static_cast<float>(v.valid ? v.Tm : nan), 2);
    append_json_key(out, "conditions");
    append_json_string(out, v.conditions);
}

// One row of the table of folded strands.
void append_fold_table_row(std::string& out, std::string_view id, const TFoldValues& v) {
    const double nan = NAN;
    // Eight cells in kFoldHeader order; the structure is NA for an invalid fold.
    out.append(id);
    out += v.valid ? "\t1\t" : "\t0\t";
    out += v.valid ? v.structure : std::string("NA");
    out += '\t';
    append_fixed_or_na(out, v.valid ? v.dG : nan, 2);
    out += '\t';
    append_fixed_or_na(out, v.valid ? v.dH : nan, 2);
    out += '\t';
    append_fixed_or_na(out, v.valid ? v.dS : nan, 5);
    out += '\t';
    append_fixed_or_na(out, v.valid ? v.Tm : nan, 2);
    out += '\t';
    // The conditions go through cell so that a tab or line end in them cannot split the row.
    out += cell(v.conditions);
    out += '\n';
}

// Writes the cells in kBatchHeader order, or in kNetBatchHeader order when v.net: id, valid, the
// seven shown values, Tm_net, messages, the six fold cells, reason and conditions. Example: a
// plain row has 12 cells and a net row has 19.
void append_table_row(std::string& out, std::string_view id, const TDuplexValues& v) {
    out.append(id);
    out += v.valid ? "\t1" : "\t0";
    TShownValue values[kShown];
    shown_values(v, values);
    for (const TShownValue& s : values) {
        out += '\t';
        append_fixed_or_na(out, v.valid ? s.value : NAN, s.decimals);
    }
    // This tab ends the Tm cell. Tm_net, when present, brings its own trailing tab, so messages
    // always follows a tab.
    out += '\t';
    if (v.net) {
        append_fixed_or_na(out, v.Tm_net, 2);
        out += '\t';
    }
    // The message count is written for invalid results too.
    append_int(out, v.messages);
    if (v.net) {
        for (const TFoldValues* f : {&v.fold1, &v.fold2}) {
            out += '\t';
            out += f->valid ? f->structure : std::string("NA");
            out += '\t';
            append_fixed_or_na(out, f->valid ? f->dG : NAN, 2);
            out += '\t';
            append_fixed_or_na(out, f->valid ? f->dH : NAN, 2);
        }
    }
    out += '\t';
    // The empty reason of a valid result is written as NA.
    out += v.reason.empty() ? std::string("NA") : cell(v.reason);
    out += '\t';
    out += cell(v.conditions);
    out += '\n';
}

// Formatted lines go through a 160-byte buffer, so snprintf cuts a longer one short. Strands,
// conditions and message texts are appended directly and are not limited.
std::string text_report(const TSingleResult& r) {
    const TDuplexValues& v = r.values;
    std::string out;
    char line[160];
    out += "strand1\t" + r.strand1 + "\nstrand2\t" + r.strand2 + "\n";
    std::snprintf(line, sizeof line, "columns\t%zu\n", r.columns);
    out += line;
    if (r.self_complementary) out += "factor 1 (self-complementary)\n";
    out += "conditions\t" + std::string(v.conditions) + "\n";
    if (r.register_searched) out += "register searched\n";
    std::snprintf(line, sizeof line, "valid\t%d\n", v.valid);
    out += line;
    TShownValue values[kShown];
    shown_values(v, values);
    for (const TShownValue& s : values) {
        // The text form checks finiteness itself and prints NA with the unit kept, so every value
        // line has three fields.
        if (v.valid && std::isfinite(s.value))
            std::snprintf(line, sizeof line, "%s\t%.*f\t%s\n", s.name, s.decimals, double(s.value),
                          s.unit);
        else
            std::snprintf(line, sizeof line, "%s\tNA\t%s\n", s.name, s.unit);
        out += line;
    }
    // The net block adds Tm_net, then the structure, dG and dH of each fold, numbered 1 and 2.
    if (v.net) {
        out += "Tm_net\t";
        append_fixed_or_na(out, v.Tm_net, 2);
        out += "\tC\n";
        int k = 0;
        for (const TFoldValues* f : {&v.fold1, &v.fold2}) {
            const std::string n = std::to_string(++k);
            out += "structure" + n + "\t" + (f->valid ? f->structure : std::string("NA")) + "\n";
            out += "dG_fold" + n + "\t";
            append_fixed_or_na(out, f->valid ? f->dG : NAN, 2);
            out += "\tkcal/mol\ndH_fold" + n + "\t";
            append_fixed_or_na(out, f->valid ? f->dH : NAN, 2);
            out += "\tkcal/mol\n";
        }
    }
    // The reason line appears only for a refused result. The message count follows in every case,
    // then each message text on its own line.
    if (!v.reason.empty()) out += "reason\t" + v.reason + "\n";
    std::snprintf(line, sizeof line, "messages\t%d\n", int(v.messages));
    out += line;
    for (const std::string& m : r.messages) out += m + "\n";
    return out;
}

// One JSON object on one line. It holds the strands, columns, factor and self_complementary, then
// register_searched only when true, then the shared value fields, the folds when net, reason and
// conditions, and last the message texts as an array, where a batch row carries only a count.
std::string json_report(const TSingleResult& r) {
    std::string out = "{";
    append_json_key(out, "strand1", true);
    append_json_string(out, r.strand1);
    append_json_key(out, "strand2");
    append_json_string(out, r.strand2);
    append_json_key(out, "columns");
    append_int(out, static_cast<long long>(r.columns));
    append_json_key(out, "factor");
    append_int(out, r.factor);
    append_json_key(out, "self_complementary");
    out += r.self_complementary ? "true" : "false";
    if (r.register_searched) {
        append_json_key(out, "register_searched");
        out += "true";
    }
    append_json_values(out, r.values);
    if (r.values.net) append_json_folds(out, r.values);
    append_json_reason(out, r.values.reason, r.values.conditions);
    append_json_key(out, "messages");
    out += '[';
    // A comma goes before every element but the first.
    for (std::size_t k = 0; k < r.messages.size(); ++k) {
        if (k) out += ',';
        append_json_string(out, r.messages[k]);
    }
    out += "]}\n";
    return out;
}

}  // namespace

std::string fold_report(std::string_view strand, const TFoldValues& v, TFormat format) {
    std::string out;
    switch (format) {
        case TFormat::tsv:
            // The tsv form is the fold header plus one row whose id is the strand itself.
            out = kFoldHeader;
            append_fold_table_row(out, strand, v);
            return out;
        case TFormat::json:
            out = "{";
            append_json_key(out, "strand", true);
            append_json_string(out, strand);
            append_json_fold(out, v);
            out += "}\n";
            return out;
        case TFormat::text:
            // Text leaves the switch and is built below, one label, value and unit per line.
            break;
    }
    const double nan = NAN;
    out += "strand\t";
    out.append(strand);
    out += v.valid ? "\nvalid\t1\nstructure\t" : "\nvalid\t0\nstructure\t";
    out += v.valid ? v.structure : std::string("NA");
    out += "\ndG\t";
    append_fixed_or_na(out, v.valid ? v.dG : nan, 2);
    out += "\tkcal/mol\ndH\t";
    append_fixed_or_na(out, v.valid ? v.dH : nan, 2);
    out += "\tkcal/mol\ndS\t";
    append_fixed_or_na(out, v.valid ? v.dS : nan, 5);
    out += "\tkcal/(mol K)\nTm\t";
    append_fixed_or_na(out, v.valid ? v.Tm : nan, 2);
    out += "\tC\nconditions\t";
    out.append(v.conditions);
    out += '\n';
    return out;
}

void append_fold_row(std::string& out, TFormat format, std::string_view id, const TFoldValues& v) {
    // Every form but JSON, text included, gets a table row.
    if (format == TFormat::json) {
        out += '{';
        append_json_key(out, "id", true);
        append_json_string(out, id);
        append_json_fold(out, v);
        out += "}\n";
    } else {
        append_fold_table_row(out, id, v);
    }
}

std::string single_report(const TSingleResult& r, TFormat format) {
    switch (format) {
        case TFormat::tsv: {
            // The header is chosen by net so that its column count matches the row; the row's id
            // is strand 1.
            std::string out = r.values.net ? kNetBatchHeader : kBatchHeader;
            append_table_row(out, r.strand1, r.values);
            return out;
        }
        case TFormat::json:
            return json_report(r);
        case TFormat::text:
            break;
    }
    return text_report(r);
}

void append_batch_row(std::string& out, TFormat format, std::string_view id,
                      const TDuplexValues& v) {
    if (format == TFormat::json) {
        out += '{';
        append_json_key(out, "id", true);
        append_json_string(out, id);
        // Keys follow the table's column order: values, Tm_net, the message count, folds, reason
        // and conditions.
        append_json_values(out, v);
        append_json_key(out, "messages");
        append_int(out, v.messages);
        if (v.net) append_json_folds(out, v);
        append_json_reason(out, v.reason, v.conditions);
        out += "}\n";
    } else {
        append_table_row(out, id, v);
    }
}

void append_malformed_row(std::string& out, TFormat format, std::string_view id,
                          std::string_view why, bool net, bool fold, std::string_view conditions) {
    if (format == TFormat::json) {
        out += '{';
        append_json_key(out, "id", true);
        append_json_string(out, id);
        // These literal fields mirror the keys that append_json_fold and append_json_values write
        // for an invalid result, so a malformed line has the same keys as a refused one.
        if (fold)
            out +=
                ",\"valid\":0,\"structure\":null,\"dG\":null,\"dH\":null,\"dS\":null,\"Tm\":null";
        else
            out +=
                ",\"valid\":0,\"dG\":null,\"dG_1M\":null,\"dH\":null,\"dG_corrected\":null,"
                "\"dH_corrected\":null,\"dS\":null,\"Tm\":null";
        if (net) out += ",\"Tm_net\":null";
        if (!fold) out += ",\"messages\":0";
        if (net)
            out +=
                ",\"structure1\":null,\"dG_fold1\":null,\"dH_fold1\":null,\"structure2\":null,"
                "\"dG_fold2\":null,\"dH_fold2\":null";
        // The error field appears only on malformed rows. For a duplex the same text is also
        // written as its reason.
        append_json_key(out, "error");
        append_json_string(out, why);
        if (fold) {
            append_json_key(out, "conditions");
            append_json_string(out, conditions);
        } else {
            append_json_reason(out, why, conditions);
        }
        out += "}\n";
    } else {
        out.append(id);
        // The literal cells match the headers: 8 for a fold, 19 for net and 12 for a plain row,
        // with messages written as 0. Example for net: id, 0, eight NA for dG through Tm_net, 0,
        // six NA fold cells, reason, conditions.
        out += fold  ? "\t0\tNA\tNA\tNA\tNA\tNA\t"
               : net ? "\t0\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\t0\tNA\tNA\tNA\tNA\tNA\tNA\t"
                     : "\t0\tNA\tNA\tNA\tNA\tNA\tNA\tNA\t0\t";
        // A fold row has no reason column. An empty why gives an empty cell here, not NA.
        if (!fold) out += cell(why) + "\t";
        out += cell(conditions) + "\n";
    }
}

}  // namespace veltrane_cli
