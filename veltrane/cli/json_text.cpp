#include "cli/json_text.h"

#include <charconv>
#include <cmath>

namespace veltrane_cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the UTF-8 sequence at s[k], or 0 when it is not a well-formed one.
std::size_t utf8_length(std::string_view s, std::size_t k) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(k);
    // Lead bytes C2 to DF start two-byte sequences, E0 to EF three-byte ones and F0 to F4
    // four-byte ones. Continuation bytes 80 to BF, the overlong leads C0 and C1, and F5 to FF all
    // give 0.
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || k + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(k + i) & 0xC0) != 0x80) return 0;
    // Refuse overlong forms, surrogates and code points above U+10FFFF.
    if (n == 3 && ((c == 0xE0 && b(k + 1) < 0xA0) || (c == 0xED && b(k + 1) >= 0xA0))) return 0;
    // For example F0 80 80 80 is an overlong form and is refused, as is F4 90 80 80, which lies
    // above U+10FFFF.
    if (n == 4 && ((c == 0xF0 && b(k + 1) < 0x90) || (c == 0xF4 && b(k + 1) >= 0x90))) return 0;
    return n;
}

}  // namespace

void append_fixed(std::string& out, float value, int decimals) {
    char tmp[64];
    // The largest float has 39 integer digits, so 64 bytes leave room for the 2 and 5 decimals the
    // reports use.
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed, decimals);
    out.append(tmp, r.ptr);
}

void append_int(std::string& out, long long value) {
    char tmp[24];
    // 24 bytes hold any long long, which takes at most 20 characters with its sign.
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
    out.append(tmp, r.ptr);
}

void append_json_number(std::string& out, float value, int decimals) {
    if (std::isfinite(value))
        append_fixed(out, value, decimals);
    else
        out += "null";
}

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
            // Skips the rest of the sequence; the loop's own ++k moves past its last byte.
            k += n - 1;
        } else {
            // Each byte that does not start a well-formed sequence is replaced on its own.
            out += "\\ufffd";
        }
    }
    out += '"';
}

void append_json_key(std::string& out, const char* key, bool first) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

}  // namespace veltrane_cli
