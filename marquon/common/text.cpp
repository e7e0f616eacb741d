/*
 * Decodes UTF-8 one character at a time and builds two escaped forms from it. One is a
 * terminal-safe form that keeps well-formed printable characters and writes every other byte as
 * \xNN. The other is 7-bit XML with entities and hexadecimal character references. Both walk the
 * text with utf8_next, which steps over only the lead byte of a malformed sequence, so the bytes
 * after it are examined again on their own. The file also strips a byte-order mark and turns error
 * numbers into short lower-case reasons.
 */
#include "common/text.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <cstdio>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// High nibble then low nibble as lower-case hex: byte 0x1b gives \x1b.
void hex_byte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// A code point that may stand in an XML 1.0 document.
bool xml_char(long c) {
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) ||
           (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

}  // namespace

long utf8_next(const std::string& text, std::size_t& i) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // i must be below text.size(); both callers loop only while it is.
    const unsigned char lead = byte(i);
    int extra = 0;
    long code = 0;
    long least = 0;  // smallest code point of the form (no overlong forms)
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        extra = 1, code = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        extra = 2, code = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return -1;
    }
    // A sequence cut by the end of the text is refused: for "ab\xc3", i is 2 and extra is 1, and 3
    // >= 3.
    if (i + extra >= text.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xc0) != 0x80) {
            ++i;
            return -1;
        }
        code = (code << 6) | (next & 0x3f);
    }
    // ED A0 80 decodes to 0xD800, a surrogate, and is refused; A0 and 80 then fail as leads,
    // giving three -1 results.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        ++i;
        return -1;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return code;
}

std::string printable_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const long c = utf8_next(text, i);
        // A -1 result is below 0x20, so malformed bytes take the escape branch along with C0
        // controls, DEL and U+0080 to U+009F.
        const bool control =
            c < 0x20 ? c != '\n' && c != '\t' : c == 0x7f || (c >= 0x80 && c < 0xa0);
        if (c >= 0 && !control) {
            out.append(text, start, i - start);
        } else {
            // Every byte of the character is escaped, so U+0085 (C2 85) becomes \xc2\x85.
            for (std::size_t k = start; k < i; ++k)
                hex_byte(out, static_cast<unsigned char>(text[k]));
        }
    }
    return out;
}

std::string xml_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const long c = utf8_next(text, i);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Printable ASCII is copied as is; the four specials were handled above, and the
                // apostrophe stays literal.
                if (c >= 0x20 && c < 0x7f) {
                    out += static_cast<char>(c);
                } else {
                    char ref[16];
                    // DEL and C1 controls pass xml_char but still become U+FFFD, as do -1, NUL and
                    // anything else xml_char refuses; tab, line feed and carriage return become
                    // &#x9; &#xA; &#xD;.
                    const bool control = c >= 0x7f && c < 0xa0;
                    // %lX gives upper-case hex with no leading zeros, so é (U+E9) becomes &#xE9;;
                    // 16 bytes fit the longest reference, &#x10FFFF;.
                    std::snprintf(ref, sizeof ref, "&#x%lX;",
                                  xml_char(c) && !control ? c : 0xfffdL);
                    out += ref;
                }
        }
    }
    return out;
}

void skip_byte_order_mark(std::string& first_line) {
    // A line shorter than three bytes compares unequal and is left as it is.
    if (first_line.compare(0, 3, "\xef\xbb\xbf") == 0) first_line.erase(0, 3);
}

std::string failure_reason(int error) {
    switch (error) {
        // Error number 0 gives an empty reason.
        case 0:
            return std::string();
        case ENAMETOOLONG:
            return "name too long";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOENT:
            return "no such file or folder";
        case ENOTDIR:
            return "a part of the path is not a folder";
        case EISDIR:
            return "is a folder";
        case ENOSPC:
            return "no space left on device";
        case EDQUOT:
            return "disk quota exceeded";
        case EROFS:
            return "read-only file system";
        default: {
            std::string text = std::strerror(error);
            // Other numbers take the system text with its first letter lowered, to match the
            // wording above.
            if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
            return text;
        }
    }
}
