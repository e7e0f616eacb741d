#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"

namespace {

using namespace std::string_literals;

struct TextCase {
    std::string in, printable, xml;
};

TEST(Text, PrintableAndXmlForms) {
    const TextCase cases[] = {
        {"plain/name-1.aln", "plain/name-1.aln", "plain/name-1.aln"},
        {"a&b<c>\"d\"'e'", "a&b<c>\"d\"'e'", "a&amp;b&lt;c&gt;&quot;d&quot;'e'"},
        {"", "", ""},
        // é (C3 A9) is UTF-8: kept in messages, a character reference in XML.
        {"caf\xc3\xa9.aln", "caf\xc3\xa9.aln", "caf&#xE9;.aln"},
        // A character beyond the basic plane (U+1F600, four bytes).
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "&#x1F600;"},
        // ESC, 0x01, DEL and a C1 control (U+0085) are controls; NUL does not cut the text.
        {"\x1b[31mred", "\\x1b[31mred", "&#xFFFD;[31mred"},
        {"a\x01"s + "b\x7f" + "c\xc2\x85", "a\\x01b\\x7fc\\xc2\\x85",
         "a&#xFFFD;b&#xFFFD;c&#xFFFD;"},
        {"id\0x"s, "id\\x00x", "id&#xFFFD;x"},
        // Bytes that are not UTF-8: a lone FF, a cut sequence, an overlong form, a surrogate.
        {"\xff.aln", "\\xff.aln", "&#xFFFD;.aln"},
        {"ab\xc3", "ab\\xc3", "ab&#xFFFD;"},
        {"\xc0\xaf", "\\xc0\\xaf", "&#xFFFD;&#xFFFD;"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "&#xFFFD;&#xFFFD;&#xFFFD;"},
        // Line feed and tab stay in messages; in XML attributes they are references.
        {"a\tb\nc\r", "a\tb\nc\\x0d", "a&#x9;b&#xA;c&#xD;"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(printable_text(c.in), c.printable) << c.in;
        EXPECT_EQ(xml_text(c.in), c.xml) << c.in;
    }
}

TEST(Text, FatalErrorsCarryPrintableMessages) {
    const EFatalError error("\nUnable to open the file: a\0\x1b"s + "b");
    EXPECT_EQ(std::string(error.what()), "\nUnable to open the file: a\\x00\\x1bb");
}

}  // namespace
