/*
 * Builds every report as a string: the text, table and JSON forms of one duplex, and batch rows
 * appended to a caller's buffer. Every form takes its six values from shown_values, so names,
 * order and decimals match across forms. A result whose valid is 0 shows NA or null in place of
 * its six values.
 */
#include "cli/report_forms.h"

#include <cstdio>

#include "cli/json_text.h"

namespace veltrane_cli {

// Column order must match append_table_row and append_malformed_row: id, valid, the six values in
// shown_values order, then the message count.
const char* const kBatchHeader =
    "id\tvalid\tdG\tdH\tdG_corrected\tdH_corrected\tdS\tTm\tmessages\n";

namespace {

// The values a report shows, with their names and decimals. A result that is not valid has
// none: its fields are missing (NA, null), never the library's placeholders 0 and -273.15.
struct TShownValue {
    const char* name;
    float value;
    int decimals;
    const char* unit;
};
// The order filled here is the column order of the table and the key order of the JSON; dS keeps 5
// decimals because its values are a thousandth of dH's scale.
void shown_values(const TDuplexValues& v, TShownValue (&out)[6]) {
    out[0] = {"dG", v.dGdH[0], 2, "kcal/mol"};
    out[1] = {"dH", v.dGdH[1], 2, "kcal/mol"};
    out[2] = {"dG_corrected", v.corrected[0], 2, "kcal/mol"};
    out[3] = {"dH_corrected", v.corrected[1], 2, "kcal/mol"};
    out[4] = {"dS", v.dS, 5, "kcal/(mol K)"};
    out[5] = {"Tm", v.Tm, 2, "C"};
}

// The fields the table and the JSON forms share, after the id.
void append_json_values(std::string& out, const TDuplexValues& v) {
    append_json_key(out, "valid");
    append_int(out, v.valid);
    TShownValue values[6];
    shown_values(v, values);
    for (const TShownValue& s : values) {
        append_json_key(out, s.name);
        // A non-zero valid prints the value rounded to its decimals; zero prints the JSON literal
        // null, so no placeholder number reaches the output.
        if (v.valid)
            append_json_number(out, s.value, s.decimals);
        else
            out += "null";
    }
}

void append_table_row(std::string& out, std::string_view id, const TDuplexValues& v) {
    out.append(id);
    // Any non-zero valid is written as 1, so the table column holds only 0 or 1.
    out += v.valid ? "\t1" : "\t0";
    TShownValue values[6];
    shown_values(v, values);
    for (const TShownValue& s : values) {
        out += '\t';
        if (v.valid)
            append_fixed(out, s.value, s.decimals);
        else
            out += "NA";
    }
    out += '\t';
    // The message count is written even for a result that is not valid.
    append_int(out, v.messages);
    out += '\n';
}

std::string text_report(const TSingleResult& r) {
    const TDuplexValues& v = r.values;
    std::string out;
    char line[160];
    out += "strand1\t" + r.strand1 + "\nstrand2\t" + r.strand2 + "\n";
    std::snprintf(line, sizeof line, "columns\t%zu\n", r.columns);
    out += line;
    // Only the text form shows this line; the JSON form carries the flag as a field and the table
    // not at all.
    if (r.self_complementary) out += "factor 1 (self-complementary)\n";
    std::snprintf(line, sizeof line, "valid\t%d\n", v.valid);
    out += line;
    TShownValue values[6];
    shown_values(v, values);
    for (const TShownValue& s : values) {
        if (v.valid)
            std::snprintf(line, sizeof line, "%s\t%.*f\t%s\n", s.name, s.decimals, double(s.value),
                          s.unit);
        else
            std::snprintf(line, sizeof line, "%s\tNA\t%s\n", s.name, s.unit);
        out += line;
    }
    std::snprintf(line, sizeof line, "messages\t%d\n", int(v.messages));
    out += line;
    // Message texts follow the count, one per line, with no label.
    for (const std::string& m : r.messages) out += m + "\n";
    return out;
}

std::string json_report(const TSingleResult& r) {
    std::string out = "{";
    append_json_key(out, "strand1", true);
    append_json_string(out, r.strand1);
    append_json_key(out, "strand2");
    append_json_string(out, r.strand2);
    append_json_key(out, "columns");
    // The size_t count is widened to long long for append_int.
    append_int(out, static_cast<long long>(r.columns));
    append_json_key(out, "factor");
    append_int(out, r.factor);
    append_json_key(out, "self_complementary");
    out += r.self_complementary ? "true" : "false";
    // Single JSON shares valid and the six values with batch rows, but its messages key below
    // holds the texts as an array, while a batch row's holds the count.
    append_json_values(out, r.values);
    append_json_key(out, "messages");
    out += '[';
    for (std::size_t k = 0; k < r.messages.size(); ++k) {
        if (k) out += ',';
        append_json_string(out, r.messages[k]);
    }
    out += "]}\n";
    return out;
}

}  // namespace

std::string single_report(const TSingleResult& r, TFormat format) {
    switch (format) {
        case TFormat::tsv: {
            // The single-duplex table uses strand 1 as the id column.
            std::string out = kBatchHeader;
            append_table_row(out, r.strand1, r.values);
            return out;
        }
        case TFormat::json:
            return json_report(r);
        case TFormat::text:
            break;
    }
    // The text case breaks out of the switch, so the text form is also the result for any other
    // enum value.
    return text_report(r);
}

void append_batch_row(std::string& out, TFormat format, std::string_view id,
                      const TDuplexValues& v) {
    if (format == TFormat::json) {
        out += '{';
        append_json_key(out, "id", true);
        append_json_string(out, id);
        append_json_values(out, v);
        append_json_key(out, "messages");
        append_int(out, v.messages);
        out += "}\n";
    } else {
        append_table_row(out, id, v);
    }
}

void append_malformed_row(std::string& out, TFormat format, std::string_view id,
                          std::string_view why) {
    if (format == TFormat::json) {
        out += '{';
        append_json_key(out, "id", true);
        append_json_string(out, id);
        // The null fields repeat append_json_values' keys in the same order, so malformed and
        // computed rows have one shape, with an error key added only here.
        out +=
            ",\"valid\":0,\"dG\":null,\"dH\":null,\"dG_corrected\":null,\"dH_corrected\":null,"
            "\"dS\":null,\"Tm\":null,\"messages\":0";
        append_json_key(out, "error");
        append_json_string(out, why);
        out += "}\n";
    } else {
        out.append(id);
        // Valid 0, six NA for the six values, and message count 0, matching kBatchHeader's nine
        // columns; the reason goes only to JSON.
        out += "\t0\tNA\tNA\tNA\tNA\tNA\tNA\t0\n";
    }
}

}  // namespace veltrane_cli
