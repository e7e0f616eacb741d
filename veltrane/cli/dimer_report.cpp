/*
 * Builds the three report forms of a dimer result from one TDimerValues: plain text with a drawing
 * of the pairing, a tab-separated row under kDimerHeader, and one-line JSON. dimer_report picks
 * the form. Its tsv and json forms both go through append_dimer_row, which a batch calls once per
 * line; append_dimer_malformed_row feeds that same row writer a default TDimerValues that carries
 * only a reason. shown lists dG, dH, dS and Tm in one fixed order with their decimals, so the text
 * lines, table columns and JSON keys agree. An invalid result turns them into NaN, written as NA
 * in text and tsv and as null in JSON.
 */
#include "cli/dimer_report.h"

#include <cmath>

#include "cli/json_text.h"

namespace veltrane_cli {

// The column order must match the order append_dimer_row writes its fields: id, strands, mode,
// valid, the four values of shown, the aligned texts, the four positions, then reason.
const char* const kDimerHeader =
    "id\tstrand1\tstrand2\tmode\tvalid\tdG\tdH\tdS\tTm\taligned1\taligned2\tstart1\tend1\tstart2\t"
    "end2\treason\n";

namespace {

// Watson-Crick partner of a letter of the aligned form (i and gaps kept).
char complement(char c) {
    // Only lowercase a, c, g and t are swapped; uppercase letters, 'i', '-' and any other byte
    // come back unchanged.
    switch (c) {
        case 'a':
            return 't';
        case 't':
            return 'a';
        case 'c':
            return 'g';
        case 'g':
            return 'c';
        default:
            return c;
    }
}

// ASCII-only; bytes outside 'a' to 'z' are returned as they are.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The values shown, NaN when the result is not valid.
struct TShown {
    const char* name;
    double value;
    int decimals;
    const char* unit;
};
void shown(const TDimerValues& v, TShown (&out)[4]) {
    const bool ok = v.values.valid != 0;
    out[0] = {"dG", ok ? v.values.dG : NAN, 2, "kcal/mol"};
    out[1] = {"dH", ok ? v.values.dGdH[1] : NAN, 2, "kcal/mol"};
    out[2] = {"dS", ok ? v.values.dS : NAN, 5, "kcal/(mol K)"};
    out[3] = {"Tm", ok ? v.values.Tm : NAN, 2, "C"};
}

// A non-finite value, such as the NaN of an invalid result, prints as NA. A finite one goes
// through float, so -0.41234 with 5 decimals prints -0.41234.
void append_number_or_na(std::string& out, double value, int decimals) {
    if (std::isfinite(value))
        append_fixed(out, static_cast<float>(value), decimals);
    else
        out += "NA";
}

// A text field of the table: NA when empty; tabs and line ends cannot occur in strands.
void append_field(std::string& out, std::string_view text) {
    // Each field brings its own leading tab, because the id column that opens the row has none.
    out += '\t';
    if (text.empty())
        out += "NA";
    else
        out.append(text);
}

// Positions count from 1, so 0 or a negative value means no paired letters and prints NA.
void append_position(std::string& out, int p) {
    out += '\t';
    if (p > 0)
        append_int(out, p);
    else
        out += "NA";
}

}  // namespace

// Both aligned texts are read at the same index, so aligned2 must be at least as long as aligned1.
// Example: aligned1 "acgt" and aligned2 "acgg" give "5' ACGT 3'", bars "   |||" and "3' TGCC 5'".
// A G over 'a', or a T over 'c', marks a G.T pair with ':'. The bar line starts with three spaces,
// so with no pairs at all it is trimmed to empty.
std::string dimer_drawing(const TDimerValues& v) {
    if (v.aligned1.empty()) return {};
    std::string top = "5' ", bars = "   ", bottom = "3' ";
    for (std::size_t k = 0; k < v.aligned1.size(); ++k) {
        const char x = v.aligned1[k], y = v.aligned2[k];
        top += upper(x);
        bottom += upper(complement(y));
        const bool wc = x == y && x != '-' && x != 'i';
        const bool wobble = (x == 'g' && y == 'a') || (x == 't' && y == 'c');
        bars += wc ? '|' : wobble ? ':' : ' ';
    }
    while (!bars.empty() && bars.back() == ' ') bars.pop_back();
    return top + " 3'\n" + bars + "\n" + bottom + " 5'\n";
}

// tsv writes the header and one row whose id is strand1; json writes one object with no id key;
// text falls through to the lines below.
std::string dimer_report(const TDimerValues& v, TFormat format) {
    std::string out;
    switch (format) {
        case TFormat::tsv:
            out = kDimerHeader;
            append_dimer_row(out, format, v.strand1, v);
            return out;
        case TFormat::json:
            append_dimer_row(out, format, {}, v);
            return out;
        case TFormat::text:
            break;
    }
    out += "strand1\t" + v.strand1 + "\nstrand2\t" + v.strand2 + "\nmode\t" + v.mode + "\n";
    out += dimer_drawing(v);
    out += "valid\t";
    append_int(out, v.values.valid);
    out += '\n';
    TShown values[4];
    shown(v, values);
    for (const TShown& s : values) {
        out += s.name;
        out += '\t';
        append_number_or_na(out, s.value, s.decimals);
        out += '\t';
        out += s.unit;
        out += '\n';
    }
    // Only start1 is tested. The other three positions are printed as they are whenever start1 is
    // positive.
    if (v.start1 > 0) {
        out += "strand1 paired\t";
        append_int(out, v.start1);
        out += '-';
        append_int(out, v.end1);
        out += "\nstrand2 paired\t";
        append_int(out, v.start2);
        out += '-';
        append_int(out, v.end2);
        out += '\n';
    }
    if (!v.reason.empty()) out += "reason\t" + v.reason + "\n";
    return out;
}

void append_dimer_row(std::string& out, TFormat format, std::string_view id,
                      const TDimerValues& v) {
    TShown values[4];
    shown(v, values);
    if (format == TFormat::json) {
        out += '{';
        bool first = true;
        // first tells append_json_key whether a comma goes before the key; with no id, strand1
        // opens the object without one.
        if (!id.empty()) {
            append_json_key(out, "id", true);
            append_json_string(out, id);
            first = false;
        }
        append_json_key(out, "strand1", first);
        append_json_string(out, v.strand1);
        append_json_key(out, "strand2");
        append_json_string(out, v.strand2);
        append_json_key(out, "mode");
        append_json_string(out, v.mode);
        append_json_key(out, "valid");
        append_int(out, v.values.valid);
        for (const TShown& s : values) {
            append_json_key(out, s.name);
            // NaN values of an invalid result become null through append_json_number.
            append_json_number(out, static_cast<float>(s.value), s.decimals);
        }
        // The loop runs over pointers so that the key can be chosen by comparing addresses.
        for (const auto* text : {&v.aligned1, &v.aligned2}) {
            append_json_key(out, text == &v.aligned1 ? "aligned1" : "aligned2");
            if (text->empty())
                out += "null";
            else
                append_json_string(out, *text);
        }
        const int positions[4] = {v.start1, v.end1, v.start2, v.end2};
        const char* names[4] = {"start1", "end1", "start2", "end2"};
        for (int k = 0; k < 4; ++k) {
            append_json_key(out, names[k]);
            if (positions[k] > 0)
                append_int(out, positions[k]);
            else
                out += "null";
        }
        append_json_key(out, "reason");
        if (v.reason.empty())
            out += "null";
        else
            append_json_string(out, v.reason);
        out += "}\n";
        return;
    }
    // The id is written with no tab in front. An empty id leaves the first column empty rather
    // than NA, because strand1's field supplies the first tab.
    out.append(id);
    append_field(out, v.strand1);
    append_field(out, v.strand2);
    append_field(out, v.mode);
    // valid is always written as a number, never as NA.
    out += '\t';
    append_int(out, v.values.valid);
    for (const TShown& s : values) {
        out += '\t';
        append_number_or_na(out, s.value, s.decimals);
    }
    append_field(out, v.aligned1);
    append_field(out, v.aligned2);
    append_position(out, v.start1);
    append_position(out, v.end1);
    append_position(out, v.start2);
    append_position(out, v.end2);
    append_field(out, v.reason);
    out += '\n';
}

// The default TDimerValues has empty strands and aligned texts and zero positions. In the table
// these show as NA; in JSON the strands become empty strings and the rest become null, next to the
// reason.
void append_dimer_malformed_row(std::string& out, TFormat format, std::string_view id,
                                std::string_view why) {
    TDimerValues v;
    v.reason = std::string(why);
    append_dimer_row(out, format, id, v);
}

}  // namespace veltrane_cli
