#pragma once
// The text pieces of the reports: numbers as printf's fixed-point form writes them, and JSON
// keys, numbers and strings.
#include <string>
#include <string_view>

namespace veltrane_cli {

// value with the given decimals, as printf's %.Nf writes it.
void append_fixed(std::string& out, float value, int decimals);
// A whole number in decimal.
void append_int(std::string& out, long long value);
// A JSON number with the given decimals; null when the value is not finite.
void append_json_number(std::string& out, float value, int decimals);
// A JSON string; bytes that are not UTF-8 become U+FFFD so that the output always parses.
void append_json_string(std::string& out, std::string_view s);
// "key": in a JSON object; a comma before every key but the first.
void append_json_key(std::string& out, const char* key, bool first = false);

}  // namespace veltrane_cli
