/*
 * Tests both readers of ".prm" files against a fixture that binds a table of seven value rows and
 * an end row to member variables. Before every read the members are reset to sentinels, so a
 * target the reader left alone can be told apart from one it wrote. The text for read_prm is
 * written as cond.prm and the reader is given cond.txt, so every such read also goes through the
 * extension rule. read_prm_exact gets the exact file name and its error text is checked by its
 * beginning. prm_path is checked on its own.
 */
#include "params/SimpleParams.h"
#include "dgdh/tests/fatal_message.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace NearestNeighbour;
namespace fs = std::filesystem;

namespace {

// A parameter table like the reaction conditions' one, with one row of every type.
class ParamsFile : public ::testing::Test {
  protected:
    // mkdtemp writes the unique name into the template's own buffer, so after it tmpl names the
    // created directory; each test gets a fresh one and TearDown removes it with all files.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "prm_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        reset();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // These are sentinels that no case stores: -1 for the reals, -99 for the integer, 7 for the
    // flag (neither 0 nor 1) and "untouched" for both buffers.
    void reset() {
        na = olig = -1.0f;
        cfactor = -99;
        verbose = 7;
        std::strcpy(title, "untouched");
        std::strcpy(note, "untouched");
        odd = -1.0f;
    }
    // Writes the text as cond.prm and reads it through the path cond.txt.
    int read(const std::string& text) {
        // Binary mode lets "\r\n" and byte-order-mark bytes reach the reader exactly as written.
        std::ofstream(dir_ / "cond.prm", std::ios::binary) << text;
        // read_prm swaps ".txt" for ".prm", so this opens the file just written.
        return read_prm((dir_ / "cond.txt").string().c_str(), table);
    }

    fs::path dir_;
    float na, olig, odd;
    // The width matches what a PRM_INT row stores into.
    std::int32_t cfactor;
    // One byte, matching the 8-bit target of a PRM_BOOL row.
    unsigned char verbose;
    char title[64], note[64];
    // There are seven value rows plus the PRM_END row that ends the scan. The last value row's
    // name holds punctuation, to show that such characters count as part of a name.
    const TPrmEntry table[8] = {
        {PRM_FLOAT, "Na", &na},
        {PRM_FLOAT, "Olig", &olig},
        {PRM_INT, "OligCFactor", &cfactor},
        {PRM_BOOL, "Verbose", &verbose},
        {PRM_QUOTED, "Title", title},
        {PRM_LINE, "Note", note},
        {PRM_FLOAT, "a_b#c@d$e", &odd},
        {PRM_END, nullptr, nullptr},
    };
};

}  // namespace

// Taken together, the cases show the legacy rules. A name matches in any case. Blanks, '=' or ':'
// separate the name from its value. "//" starts a comment anywhere on a line. A known name without
// a value stores 0. A line that is not a known name is skipped. The last of repeated lines wins,
// and the final line needs no line end.
TEST_F(ParamsFile, RealValues) {
    const struct {
        std::string text;
        float na, olig;
    } cases[] = {
        {"na = 0.05\n", 0.05f, -1},
        {"// Na 0.05\n", -1, -1},
        {"Na 0.05 // sodium\n", 0.05f, -1},
        {"Olig 1e-6\n", -1, 1e-6f},
        {"Olig .5\n", -1, 5.0f},
        {"Olig -.5\n", -1, -0.5f},
        {"Na\n", 0.0f, -1},
        {"Na: 0.1\nOLIG=+2.5\n", 0.1f, 2.5f},
        {"  \tNA\t=\t0.2   \r\n", 0.2f, -1},
        {"=Na 5\n", -1, -1},                    // does not begin with a name
        {"Na_x 5\n", -1, -1},                   // unknown name
        {"Na 0.1\n\n   \nNa 0.3\n", 0.3f, -1},  // the last line wins
        {"Na 0.4", 0.4f, -1},                   // no line end
    };
    for (const auto& c : cases) {
        reset();
        EXPECT_EQ(read(c.text), 1) << c.text;
        EXPECT_FLOAT_EQ(na, c.na) << c.text;
        EXPECT_FLOAT_EQ(olig, c.olig) << c.text;
    }
}

// Per these cases, an empty value, a value starting with 'y' or 'Y' (so "yellow" too), "+" or
// "true" in any case give 1. "no", "1", "0", "t" and "-" give 0. No case leaves the sentinel 7.
TEST_F(ParamsFile, BooleanValues) {
    const struct {
        const char* text;
        unsigned char value;
    } cases[] = {
        {"Verbose Yes", 1}, {"verbose y", 1},   {"Verbose +", 1},      {"Verbose TRUE", 1},
        {"Verbose", 1},     {"Verbose =  ", 1}, {"Verbose yellow", 1}, {"Verbose true", 1},
        {"Verbose no", 0},  {"Verbose 1", 0},   {"Verbose 0", 0},      {"Verbose t", 0},
        {"Verbose -", 0},
    };
    for (const auto& c : cases) {
        reset();
        read(c.text);
        EXPECT_EQ(verbose, c.value) << c.text;
    }
}

TEST_F(ParamsFile, IntegerTextAndNameCharacters) {
    // An integer is cut toward zero (-2.7 gives -2). In a quoted value a doubled quote stands for
    // one quote, and text after the closing quote is dropped. A PRM_LINE value keeps its inner
    // blanks and loses its trailing ones. The mixed-case name still matches.
    read("OligCFactor = -2.7\nTitle = \"a\"\"b\" tail\nNote : some text  here  \nA_B#C@D$E 3\n");
    EXPECT_EQ(cfactor, -2);
    EXPECT_STREQ(title, "a\"b");
    EXPECT_STREQ(note, "some text  here");
    EXPECT_FLOAT_EQ(odd, 3.0f);

    reset();
    // A quoted row whose value has no opening quote is not stored. A line row without a value
    // stores an empty string.
    read("Title none\nNote\n");
    EXPECT_STREQ(title, "untouched");  // no quote: left alone
    EXPECT_STREQ(note, "");

    reset();
    // A quote that is never closed runs to the end of the line, line feed excluded.
    read("Title \"open ended\n");
    EXPECT_STREQ(title, "open ended");
}

TEST_F(ParamsFile, LongLinesAreReadIn1023CharacterPieces) {
    // The second piece of a long comment line is a line of its own.
    read("// " + std::string(1020, 'x') + "Na 0.7\n");
    EXPECT_FLOAT_EQ(na, 0.7f);
    // A value pushed past the first piece is not seen by its name.
    reset();
    // 2 + 1021 = 1023, so the first piece is "Na" and blanks, which stores 0 as a name without a
    // value; "0.9" lands in the next piece and is not a name.
    read("Na" + std::string(1021, ' ') + "0.9\n");
    EXPECT_FLOAT_EQ(na, 0.0f);
    reset();
    // 2 + 1018 + 3 = 1023 characters, so the whole line fits in one piece and the value is read.
    read("Na" + std::string(1018, ' ') + "0.9\n");  // exactly 1023 characters
    EXPECT_FLOAT_EQ(na, 0.9f);
}

TEST_F(ParamsFile, MissingFileLeavesTargetsAlone) {
    // The file does not exist: the result is 0 and the sentinels stay.
    EXPECT_EQ(read_prm((dir_ / "absent.txt").string().c_str(), table), 0);
    EXPECT_FLOAT_EQ(na, -1.0f);
    EXPECT_EQ(cfactor, -99);
}

TEST_F(ParamsFile, DotInDirectoryNameDoesNotCutPath) {
    // prm_path cuts only the last component at its first dot, so "run.d" is kept and
    // run.d/cond.prm is opened.
    fs::create_directory(dir_ / "run.d");
    std::ofstream(dir_ / "run.d" / "cond.prm") << "Na 0.15\n";
    EXPECT_EQ(read_prm((dir_ / "run.d" / "cond").string().c_str(), table), 1);
    EXPECT_FLOAT_EQ(na, 0.15f);
}

TEST_F(ParamsFile, IntegerWithoutValueIsAFatalCondition) {
    // Both lines end the read with the same fatal message. An '=' followed by nothing counts as a
    // missing value.
    for (const char* text : {"OligCFactor\n", "OligCFactor =\n"})
        EXPECT_EQ(fatal_test::fatal_message([&] { read(text); }),
                  "\nError SimpleParams::read_int(): wrong parameter!")
            << text;
}

// Backslash and slash both separate components. "cond.x.y" is cut at its first dot, "cond.prm"
// maps to itself, and an empty path gives just ".prm".
TEST(PrmPath, ReplacesTheExtensionOfTheLastComponent) {
    const struct {
        const char* path;
        const char* prm;
    } cases[] = {
        {"C:\\run\\cond.txt", "C:\\run\\cond.prm"},
        {"C:\\run.v2\\cond", "C:\\run.v2\\cond.prm"},
        {"/tmp/run.d/cond.x.y", "/tmp/run.d/cond.prm"},
        {"run.d/cond", "run.d/cond.prm"},
        {"cond", "cond.prm"},
        {"cond.prm", "cond.prm"},
        {"", ".prm"},
    };
    for (const auto& c : cases) EXPECT_EQ(prm_path(c.path), c.prm) << c.path;
}

// The legacy reader skips a byte-order mark and reads nothing from a folder named like the file.
TEST_F(ParamsFile, ByteOrderMarkIsSkippedAndAFolderIsNotAFile) {
    // The three bytes before "Na" are skipped as a byte-order mark, so the first name still
    // matches.
    EXPECT_EQ(read("\xEF\xBB\xBFNa 0.05\nOlig 2e-7\n"), 1);
    EXPECT_FLOAT_EQ(na, 0.05f);
    EXPECT_FLOAT_EQ(olig, 2e-7f);
    reset();
    // A directory named run.prm is exactly what the path "run" maps to; read_prm returns 0 and
    // stores nothing.
    fs::create_directory(dir_ / "run.prm");
    EXPECT_EQ(read_prm((dir_ / "run").string().c_str(), table), 0);
    EXPECT_FLOAT_EQ(na, -1.0f);
}

// The exact reader opens the name as given, takes only its own names and only plain numbers.
TEST_F(ParamsFile, ExactReaderTakesTheNamedFileAndWholeNumbers) {
    // prm_path of "my.cond.v2.prm" is my.prm. This decoy holds Na 1, so reading 1 instead of a
    // case's own value would show that the extension rule had been applied.
    std::ofstream(dir_ / "my.prm") << "Na 1\n";  // what "my.cond.v2" once stood for
    const struct {
        std::string text;
        bool ok;
        float na;
        const char* error;
    } cases[] = {
        {"Na 0.05\n", true, 0.05f, ""},
        {"\xEF\xBB\xBFNa=0.05\r\n", true, 0.05f, ""},
        {"// note\n  na   0.05  \n", true, 0.05f, ""},
        // A name the file does not take is refused, not ignored: "Oligo" (the command line's
        // spelling) would otherwise leave the default 1e-4 mol/l in force.
        {"Na 0.05\n\nOligo 2.5e-7\n", false, -1,
         "line 3: 'Oligo' is not a name this file takes; the names are Na, Olig, OligCFactor, "
         "Verbose, Title, Note and a_b#c@d$e"},
        {"Sodium 0.05\n", false, -1, "line 1: 'Sodium' is not a name this file takes"},
        {"= 0.05\n", false, -1, "line 1: '= 0.05' does not begin with a name"},
        // Text that is not one UTF-8 file: refused where the fault is, never read as defaults.
        {"\xEF\xBB\xBF\xEF\xBB\xBFNa 0.05\n", false, -1,
         "line 1: a byte-order mark; only the first bytes of the file may hold one"},
        {"Olig 1e-7\n\xEF\xBB\xBFNa 0.05\n", false, -1, "line 2: a byte-order mark"},
        {std::string("\xFF\xFEN\0a\0 \0\x31\0\n\0", 12), false, -1,
         "line 1: the file is UTF-16 text; a parameter file is ASCII or UTF-8"},
        {std::string("Na 0.05\nOlig 1e-7\0junk\n", 23), false, -1,
         "line 2: a NUL byte; a parameter file is text"},
        // Numbers: decimals only, within single precision at both ends.
        {"Na 0x10\n", false, -1, "line 1: Na: '0x10' is hexadecimal; write the number in decimals"},
        {"Na 0x0.1p-4\n", false, -1, "line 1: Na: '0x0.1p-4' is hexadecimal"},
        {"Na 1e-50\n", false, -1,
         "line 1: Na: '1e-50' is too small for single precision (the smallest non-zero value is "
         "1.17549e-38); write 0 for none"},
        {"Na 0e-50\n", true, 0.0f, ""},
        {"Na 50mM\n", false, -1,
         "line 1: Na: '50mM' is not a number; values in a parameter file are bare numbers in mol/l "
         "(no unit)"},
        {"Olig 1e-7\nNa 0.05 M\n", false, -1, "line 2: Na: '0.05 M' is not a number"},
        {"Na\n", false, -1, "line 1: Na: '' is not a number"},
        {"Na 1e39\n", false, -1, "line 1: Na: '1e39' is not a finite single-precision number"},
        {"OligCFactor 4.0\n", false, -1, "line 1: OligCFactor: '4.0' is not a whole number"},
        {"OligCFactor 99999999999\n", false, -1,
         "line 1: OligCFactor: '99999999999' is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        // Every case rewrites the same file, and the sentinels are reset just before.
        std::ofstream(dir_ / "my.cond.v2.prm", std::ios::binary) << c.text;
        std::string error;
        EXPECT_EQ(read_prm_exact((dir_ / "my.cond.v2.prm").string(), table, error), c.ok);
        // c.error is compared as a prefix of error. So "" in the passing cases accepts any text,
        // and long messages are matched only by their beginning.
        EXPECT_EQ(error.compare(0, std::strlen(c.error), c.error), 0) << error;
        // na is checked only on success; on failure, rows before the faulty line may already be
        // stored.
        if (c.ok) {
            EXPECT_FLOAT_EQ(na, c.na);
        }
    }
    std::string error;
    // The fixture's own directory is passed as the file name.
    EXPECT_FALSE(read_prm_exact(dir_.string(), table, error));
    EXPECT_EQ(error, "'" + dir_.string() + "' is a directory, not a parameter file");
    // The message names the path and adds the system's reason text.
    EXPECT_FALSE(read_prm_exact((dir_ / "absent.prm").string(), table, error));
    EXPECT_EQ(error, "cannot open the parameter file '" + (dir_ / "absent.prm").string() +
                         "': No such file or directory");
}
