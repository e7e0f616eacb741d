#pragma once
// The writer of the registry store. Only the library writes the store (Platform::reg_apply);
// the location, the text format and the reader are in include/veltrane/registry_store.h.
#include <string>

#include "veltrane/registry_store.h"

namespace veltrane {
namespace registry {

// A key or value as the store writes it.
inline std::string escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (detail::needs_escape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// The text of a store, as parse() reads it back.
inline std::string serialise(const TStore& store) {
    std::string text = header();
    text += '\n';
    for (const auto& kv : store) {
        text += escape(kv.second.key);
        if (kv.second.has_value) {
            text += '\t';
            text += escape(kv.second.value);
        }
        text += '\n';
    }
    return text;
}

}  // namespace registry
}  // namespace veltrane
