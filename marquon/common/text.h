#pragma once
// Outside text (file names, ids, group names) made safe for a terminal or an XML document.

#include <string>

// The next UTF-8 character of text at i (moving i past it): its code point, or -1 for a byte
// that does not start a well-formed character (the byte alone is passed over then).
long utf8_next(const std::string& text, std::size_t& i);
// The text with every byte that is a control character (other than line feed and tab), that
// belongs to a C1 control, or that is not part of well-formed UTF-8 written as \xNN; a NUL
// becomes \x00, so the result never cuts a message short.
std::string printable_text(const std::string& text);
// The text as 7-bit XML character data: & < > " as entities, characters outside ASCII and tab,
// line feed and carriage return as character references, other control characters and bytes
// that are not UTF-8 as U+FFFD.
std::string xml_text(const std::string& text);
// Removes a UTF-8 byte-order mark from the start of the first line of a file.
void skip_byte_order_mark(std::string& first_line);
// The system's reason for error number `error`, in a few lower-case words ("name too long",
// "permission denied"); empty for 0.
std::string failure_reason(int error);
