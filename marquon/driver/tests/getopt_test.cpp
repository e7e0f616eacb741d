/*
 * Checks cli::getopt_long one call at a time: its return value, cli::optarg and cli::optind after
 * each call, and the text it writes to stderr. The parse helper resets cli::optind and repeats
 * calls until the end or an error. TableOfCommandLines compares each call with a table of expected
 * steps. The other tests check the shared globals cli::optopt and cli::optind, optional arguments
 * marked by "::", and option rows that set a flag.
 */
#include "driver/getopt.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Each row holds a long name, whether it takes an argument (0 none, 1 required), a flag pointer
// and the value returned. The all-null row ends the table.
const cli::option kOptions[] = {
    {"help", 0, nullptr, 'h'},  {"model", 1, nullptr, 'm'}, {"output", 1, nullptr, 'o'},
    {"print", 1, nullptr, 'p'}, {"timer", 0, nullptr, 't'}, {"binomest", 1, nullptr, 'b'},
    {nullptr, 0, nullptr, 0},
};

// One parse result: the return value, the option argument, and the next index after it.
struct Step {
    int result;
    std::string arg;  // "(null)" when no option argument
    int next;
};

// Parses the whole command line, collecting every step and the error output.
struct Parse {
    std::vector<Step> steps;
    std::string errors;
};

// Inserts the program name so that parsing starts at argv[1]. The argv pointers point into the
// local copy of words, so that copy must outlive every call.
Parse parse(std::vector<std::string> words,
            const char* shortopts = "hm:o:p:tb:", const cli::option* longopts = kOptions) {
    words.insert(words.begin(), "marquon");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Parse out;
    // cli::optind is global and keeps its value between parses, so each parse must reset it to 1.
    cli::optind = 1;
    testing::internal::CaptureStderr();
    const int argc = static_cast<int>(words.size());
    // At most 20 calls, so a parser that never returns -1 still ends the test.
    for (int i = 0; i < 20; ++i) {
        const int r = cli::getopt_long(argc, argv.data(), shortopts, longopts);
        // A null optarg is stored as "(null)", which keeps it apart from an empty argument:
        // "--model=" gives "".
        out.steps.push_back({r, cli::optarg ? cli::optarg : "(null)", cli::optind});
        // '?' (unknown option) and ':' (missing parameter) end the parse, like -1.
        if (r == -1 || r == '?' || r == ':') break;
    }
    out.errors = testing::internal::GetCapturedStderr();
    return out;
}

struct Case {
    std::vector<std::string> args;
    std::vector<Step> steps;
    std::string errors;
};

TEST(GetoptLong, TableOfCommandLines) {
    const Case cases[] = {
        {{}, {{-1, "(null)", 1}}, ""},
        {{"aln.txt", "-m", "x"}, {{-1, "(null)", 1}}, ""},  // stops at the first non-option
        {{"-h"}, {{'h', "(null)", 2}, {-1, "(null)", 2}}, ""},
        {{"-t", "-m", "lambdam", "a"},
         {{'t', "(null)", 2}, {'m', "lambdam", 4}, {-1, "(null)", 4}},
         ""},
        // Text after a short option letter is ignored; the argument is the next word.
        {{"-mlambdam", "a.aln"}, {{'m', "a.aln", 3}, {-1, "(null)", 3}}, ""},
        {{"-tx", "a"}, {{'t', "(null)", 2}, {-1, "(null)", 2}}, ""},
        // Long names: "=" form, next-word form, and prefix matching.
        {{"--model=lambdam", "a"}, {{'m', "lambdam", 2}, {-1, "(null)", 2}}, ""},
        {{"--model", "lambdam"}, {{'m', "lambdam", 3}, {-1, "(null)", 3}}, ""},
        {{"--helpme"}, {{'h', "(null)", 2}, {-1, "(null)", 2}}, ""},
        {{"--outputs", "xml"}, {{'o', "xml", 3}, {-1, "(null)", 3}}, ""},
        {{"--model=", "a"}, {{'m', "", 2}, {-1, "(null)", 2}}, ""},
        // Missing parameters: end of line, or a next word beginning with "-".
        {{"-m"}, {{':', "(null)", 2}}, "\nError getopt_long(): missed parameter in -m option."},
        {{"-m", "-t", "a"},
         {{':', "(null)", 2}},
         "\nError getopt_long(): missed parameter in -m option."},
        {{"--print", "-"},
         {{':', "(null)", 2}},
         "\nError getopt_long(): missed parameter in --print option."},
        // A negative number is a value (for the option to check), never an option.
        {{"-m", "-1", "a"}, {{'m', "-1", 3}, {-1, "(null)", 3}}, ""},
        {{"--print", "-.5"}, {{'p', "-.5", 3}, {-1, "(null)", 3}}, ""},
        {{"-m", "-x1"},
         {{':', "(null)", 2}},
         "\nError getopt_long(): missed parameter in -m option."},
        // Unknown options.
        {{"-x", "a"}, {{'?', "(null)", 1}}, "\nError getopt_long(): wrong option: -x!"},
        {{"--tim"}, {{'?', "(null)", 1}}, "\nError getopt_long(): wrong option: --tim!"},
        {{"--"}, {{'?', "(null)", 1}}, "\nError getopt_long(): wrong option: --!"},
        {{"-"}, {{'?', "(null)", 1}}, "\nError getopt_long(): wrong option: -!"},
        {{"-:"}, {{'?', "(null)", 1}}, "\nError getopt_long(): wrong option: -:!"},
    };
    for (const Case& c : cases) {
        std::string line;
        // Joins the words into a label for failure messages.
        for (const auto& a : c.args) line += a + " ";
        const Parse p = parse(c.args);
        // ASSERT rather than EXPECT, so the indexing below stays in range.
        ASSERT_EQ(p.steps.size(), c.steps.size()) << line;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(p.steps[i].result, c.steps[i].result) << line << " step " << i;
            EXPECT_EQ(p.steps[i].arg, c.steps[i].arg) << line << " step " << i;
            EXPECT_EQ(p.steps[i].next, c.steps[i].next) << line << " step " << i;
        }
        EXPECT_EQ(p.errors, c.errors) << line;
    }
}

TEST(GetoptLong, OffendingIndexAndReset) {
    parse({"-t", "-x"});
    // After "-t -x", optopt holds 2, the argv index of the unknown "-x".
    EXPECT_EQ(cli::optopt, 2);
    // An index out of range restarts at 1.
    std::string a0 = "marquon", a1 = "-t";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    // 7 is past argc = 2. Parsing restarts at 1, returns 't', leaves optind at 2 and clears optopt
    // to 0.
    cli::optind = 7;
    EXPECT_EQ(cli::getopt_long(2, argv, "t", kOptions), 't');
    EXPECT_EQ(cli::optind, 2);
    EXPECT_EQ(cli::optopt, 0);
}

TEST(GetoptLong, OptionalArgumentAndFlagRows) {
    // "q::" gives q an optional argument that must be attached: "-q" yields "" and "-qvalue"
    // yields "value". Parsing then stops at "x" with -1.
    const Parse p = parse({"-q", "-qvalue", "x"}, "q::");
    ASSERT_EQ(p.steps.size(), 3u);
    EXPECT_EQ(p.steps[0].result, 'q');
    EXPECT_EQ(p.steps[0].arg, "");
    EXPECT_EQ(p.steps[1].arg, "value");
    EXPECT_EQ(p.steps[1].next, 3);
    EXPECT_EQ(p.steps[2].result, -1);

    int flag = 0;
    // A row with a flag pointer makes getopt_long store 5 in flag and return 0.
    const cli::option with_flag[] = {{"verbose", 0, &flag, 5}, {nullptr, 0, nullptr, 0}};
    const Parse q = parse({"--verbose"}, "", with_flag);
    EXPECT_EQ(q.steps[0].result, 0);
    EXPECT_EQ(flag, 5);
}

}  // namespace
