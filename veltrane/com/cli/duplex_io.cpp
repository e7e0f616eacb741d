/*
 * Formats duplex results for the command line: a single result as plain text, tab-separated or
 * JSON, and batch results as rows through a buffering writer. The table and JSON forms share the
 * columns of kBatchHeader and the value set of shown_values, so an invalid result shows NA or null
 * in every value column. split_batch_line checks each batch input line, and message_texts reads
 * the message texts out of a packet before reporting. TBatchWriter keeps rows in memory, writes
 * them once the buffer passes its mark, and keeps the first write error, after which buffered
 * output is dropped.
 */
#include "cli/duplex_io.h"

#include <cerrno>
#include <charconv>
#include <cmath>

namespace veltrane_cli {

const char* const kBatchHeader =
    "id\tvalid\tdG\tdH\tdG_corrected\tdH_corrected\tdS\tTm\tmessages\n";

namespace {

constexpr char kHex[] = "0123456789abcdef";

// value with the given decimals, as printf's %.Nf writes it.
void append_fixed(std::string& out, float value, int decimals) {
    char tmp[64];
    // The largest float has 39 integer digits, so sign, point and 5 decimals still fit in 64
    // bytes; to_chars does not depend on the locale.
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed, decimals);
    out.append(tmp, r.ptr);
}

void append_int(std::string& out, long long value) {
    char tmp[24];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
    out.append(tmp, r.ptr);
}

// A JSON number with the text form's decimals; null when the value is not finite.
void append_json_number(std::string& out, float value, int decimals) {
    if (std::isfinite(value))
        append_fixed(out, value, decimals);
    else
        out += "null";
}

// Length of the UTF-8 sequence at s[k], or 0 when it is not a well-formed one.
std::size_t utf8_length(std::string_view s, std::size_t k) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(k);
    // Lead bytes C0, C1 and F5 to FF get 0, as do continuation bytes 80 to BF met in lead
    // position.
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || k + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(k + i) & 0xC0) != 0x80) return 0;
    // Refuse overlong forms, surrogates and code points above U+10FFFF.
    if (n == 3 && ((c == 0xE0 && b(k + 1) < 0xA0) || (c == 0xED && b(k + 1) >= 0xA0))) return 0;
    if (n == 4 && ((c == 0xF0 && b(k + 1) < 0x90) || (c == 0xF4 && b(k + 1) >= 0x90))) return 0;
    return n;
}

// A JSON string; bytes that are not UTF-8 become U+FFFD so that the output always parses.
void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t k = 0; k < s.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t n = utf8_length(s, k)) {
            out.append(s.substr(k, n));
            k += n - 1;
        } else {
            out += "\\ufffd";
        }
    }
    out += '"';
}

// "key": in a JSON object; comma before every key but the first.
void append_json_key(std::string& out, const char* key, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

// The values a report shows, with their names and decimals. A result that is not valid has
// none: its fields are missing (NA, null), never the library's placeholders 0 and -273.15.
struct TShownValue {
    const char* name;
    float value;
    int decimals;
    const char* unit;
};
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
        // An invalid result writes null for all six values, whatever numbers its fields hold.
        if (v.valid)
            append_json_number(out, s.value, s.decimals);
        else
            out += "null";
    }
}

void append_table_row(std::string& out, std::string_view id, const TDuplexValues& v) {
    out.append(id);
    // Any nonzero valid prints as 1 here, while the JSON form writes the number itself.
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
    append_int(out, v.messages);
    out += '\n';
}

std::string text_report(const TSingleResult& r) {
    const TDuplexValues& v = r.values;
    std::string out;
    char line[160];
    // The strands are appended directly rather than through the 160-byte line buffer, so strands
    // of any length appear whole.
    out += "strand1\t" + r.strand1 + "\nstrand2\t" + r.strand2 + "\n";
    std::snprintf(line, sizeof line, "columns\t%zu\n", r.columns);
    out += line;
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
    append_int(out, static_cast<long long>(r.columns));
    append_json_key(out, "factor");
    append_int(out, r.factor);
    append_json_key(out, "self_complementary");
    out += r.self_complementary ? "true" : "false";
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

bool split_batch_line(std::string_view line, std::string_view& id, std::string_view& strand1,
                      std::string_view& strand2, std::string& error) {
    const std::size_t t1 = line.find('\t');
    // t2 stays npos when there is no first tab, so the next test catches a missing first or second
    // tab; a third tab fails too. For example, "a\tAC\tGT" gives id "a" and strands AC and GT. The
    // id is set even when the line is refused.
    const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    id = line.substr(0, t1);
    if (t2 == std::string_view::npos || line.find('\t', t2 + 1) != std::string_view::npos) {
        error = "expected three tab-separated fields: id, strand 1, strand 2";
        return false;
    }
    strand1 = line.substr(t1 + 1, t2 - t1 - 1);
    strand2 = line.substr(t2 + 1);
    if (strand1.size() != strand2.size()) {
        error = "the two strands differ in length";
        return false;
    }
    return true;
}

std::vector<std::string> message_texts(INemMessagePacket* packet) {
    std::vector<std::string> texts;
    for (int32_t k = 0; packet && k < packet->count(); ++k) {
        INemMessage* m = nullptr;
        if (!packet->get_message(k, &m) || !m) continue;
        // One byte more than the length, because get_text refuses a size not larger than the text;
        // pop_back then drops the copied terminator.
        std::string text(static_cast<std::size_t>(m->get_text_length()) + 1, '\0');
        if (m->get_text(&text[0], static_cast<uint32_t>(text.size()))) {
            text.pop_back();
            texts.push_back(std::move(text));
        }
        // Each message fetched is released here, whether or not its text could be read.
        m->Release();
    }
    return texts;
}

std::string single_report(const TSingleResult& r, TFormat format) {
    switch (format) {
        case TFormat::tsv: {
            // A tab-separated single report is the batch header plus one row, with strand1 as the
            // id.
            std::string out = kBatchHeader;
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

TBatchWriter::TBatchWriter(std::FILE* out, TFormat format, std::size_t buffer_bytes)
    : out_(out), format_(format), flush_at_(buffer_bytes > 512 ? buffer_bytes - 256 : 256) {
    buf_.reserve(flush_at_ + 256);  // room for one more row after the mark
}

// The result of this final flush is lost; a caller that needs to know about write errors calls
// flush() itself first.
TBatchWriter::~TBatchWriter() { flush(); }

void TBatchWriter::header() {
    if (format_ != TFormat::json) buf_ += kBatchHeader;
}

void TBatchWriter::row(std::string_view id, const TDuplexValues& v) {
    if (format_ == TFormat::json) {
        buf_ += '{';
        append_json_key(buf_, "id", true);
        append_json_string(buf_, id);
        append_json_values(buf_, v);
        append_json_key(buf_, "messages");
        append_int(buf_, v.messages);
        buf_ += "}\n";
    } else {
        append_table_row(buf_, id, v);
    }
    // The mark is checked after each row, so a row that passes it is written out with everything
    // before it.
    if (buf_.size() > flush_at_) flush();
}

void TBatchWriter::malformed_row(std::string_view id, std::string_view why) {
    if (format_ == TFormat::json) {
        buf_ += '{';
        append_json_key(buf_, "id", true);
        append_json_string(buf_, id);
        // The same keys as a valid row, all values null and messages 0, followed by an extra error
        // key.
        buf_ +=
            ",\"valid\":0,\"dG\":null,\"dH\":null,\"dG_corrected\":null,\"dH_corrected\":null,"
            "\"dS\":null,\"Tm\":null,\"messages\":0";
        append_json_key(buf_, "error");
        append_json_string(buf_, why);
        buf_ += "}\n";
    } else {
        buf_.append(id);
        // Six NA values and a message count of 0 fill the nine columns of the header.
        buf_ += "\t0\tNA\tNA\tNA\tNA\tNA\tNA\t0\n";
    }
    if (buf_.size() > flush_at_) flush();
}

bool TBatchWriter::flush() {
    // Once error_ is set, later calls skip the write. An errno of 0 is replaced by EIO, so any
    // failure leaves error_ nonzero.
    if (error_ == 0 && !buf_.empty() &&
        std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size())
        error_ = errno ? errno : EIO;
    // The buffer is emptied even after a failed write, so it does not grow while output is being
    // dropped.
    buf_.clear();
    if (error_ == 0 && std::fflush(out_) != 0) error_ = errno ? errno : EIO;
    return error_ == 0;
}

}  // namespace veltrane_cli
