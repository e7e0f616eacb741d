// Runs the built marquon program and checks exit status, messages and reports byte for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace {

const std::string kExe = MARQUON_EXE;
const std::string kData = MARQUON_TEST_DATA;

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs the program with the arguments in directory cwd, capturing both streams.
RunResult run(const std::vector<std::string>& args, const std::string& cwd = kData) {
    const std::string out_path = scratch_dir() + "cli_stdout.txt";
    const std::string err_path = scratch_dir() + "cli_stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kExe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kExe.c_str(), argv.data());
        _exit(127);
    }
    RunResult r;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

std::string usage_text() {
    return "\nThis is a program for searching for genotyping positions"
           "\nin multiple alignment divided into phylogenetic groups."
           "\nUsage: %" + kExe + " [options] <alignment>."
           "\nOPTIONS\n\t-h --help\tDisplay this usage information."
           "\n\t-m --model <arg>\tStatistical model for alignment scoring."
           "\n\t\tmutinfo\t- the mutual information"
           "\n\t\tlambdam\t- the tree lambda-max method."
           "\n\t-o --output <FORM>\t-sets up the otput format:"
           "\n\t\ttable\t- output in the table form"
           "\n\t\txml\t- in the XML form"
           "\n\t-p --print <OutFile>\tOutputs results in a file."
           "\n\t-t --timer\tOutputs progress indicator in STDOUT."
           "\n\t-b --binomest <fname>\tDump in the file <fname> binomial estimator graph.";
}

const char* const kBanner = "Marquon v. 1.0\nThis is a program for searching for genotyping position.\n";

struct CliCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // "*" when not checked
    std::string err;
};

TEST(Cli, OptionAndValidationErrors) {
    const std::string usage = usage_text();
    const std::string extra = "\nError: extra parameter acstrmed!" + usage;
    const CliCase cases[] = {
        {{}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--helpme", "fixture.aln"}, 0, usage, ""},
        {{"-t", "-h", "-x"}, 0, usage, ""},  // help ends the run before -x is met
        {{"-x", "fixture.aln"}, 1, "",
         "\nError getopt_long(): wrong option: -x!\nError: wrong option acstrmed!" + usage},
        {{"--mode=lambdam", "fixture.aln"}, 1, "",
         "\nError getopt_long(): wrong option: --mode=lambdam!\nError: wrong option acstrmed!" + usage},
        {{"-m", "MutInfo", "fixture.aln"}, 1, "", "\nUnsupported model accounted: MutInfo" + usage},
        {{"-m", "bad", "-o", "bad", "fixture.aln"}, 1, "", "\nUnsupported model accounted: bad" + usage},
        {{"-o", "html", "fixture.aln"}, 1, "", "\nUnknown output format: html"},
        {{"-o", "XML", "fixture.aln"}, 1, "", "\nUnknown output format: XML"},
        {{"-mlambdam", "fixture.aln"}, 1, "", extra},
        {{"fixture.aln", "-m", "lambdam"}, 1, "", extra},
        {{"fixture.aln", "fixture.aln"}, 1, "", extra},
        {{"-t"}, 1, "", extra},
        {{""}, 1, "", "\nThe input file isn't accounted!" + usage},
        {{"-m", "-t", "fixture.aln"}, 1, "", "\nError getopt_long(): missed parameter in -m option."},
        {{"-t", "--binomest"}, 1, "", "\nError getopt_long(): missed parameter in --binomest option."},
        {{"-p", "/nonexistent-dir/report.txt", "fixture.aln"}, 1, "",
         "\nUnable to open output file: /nonexistent-dir/report.txt"},
        {{"no-such-file.aln"}, 1, kBanner, "\nUnable to open the file: no-such-file.aln"},
        {{"-o", "xml", "no-such-file.aln"}, 1, "", "\nUnable to open the file: no-such-file.aln"},
        {{"-b", "/nonexistent-dir/graph.txt", "fixture.aln"}, 1, "*",
         "*\nUnable to open output file /nonexistent-dir/graph.txt"},
    };
    for (const CliCase& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += "'" + a + "' ";
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << line;
        if (c.out != "*") {
            EXPECT_EQ(r.out, c.out) << line;
        }
        if (c.err.rfind('*', 0) == 0) {
            const std::string tail = c.err.substr(1);
            ASSERT_GE(r.err.size(), tail.size()) << line;
            EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << line;
        } else {
            EXPECT_EQ(r.err, c.err) << line;
        }
    }
}

struct GoldenRun {
    std::string name;  // golden files <name>.stdout, <name>.stderr, and <name>.graph with -b
    std::vector<std::string> args;
    bool graph;
};

// Golden reports of tests/data/fixture.aln. Regenerate only after checking a change by hand.
TEST(Cli, GoldenReports) {
    const std::string graph = scratch_dir() + "cli_graph.txt";
    const GoldenRun runs[] = {
        {"table", {"fixture.aln"}, false},
        {"xml", {"-o", "xml", "fixture.aln"}, false},
        {"detailed", {"-m", "lambdam", "-b", graph, "fixture.aln"}, true},
        {"lambdam_xml", {"--model=lambdam", "--output", "xml", "-t", "fixture.aln"}, false},
        {"lambdam_table", {"-m", "lambdam", "-o", "table", "--binomest=" + graph, "fixture.aln"},
         true},
    };
    for (const GoldenRun& g : runs) {
        std::remove(graph.c_str());
        const RunResult r = run(g.args);
        EXPECT_EQ(r.status, 0) << g.name;
        EXPECT_EQ(r.out, slurp(kData + "/" + g.name + ".stdout")) << g.name;
        EXPECT_EQ(r.err, slurp(kData + "/" + g.name + ".stderr")) << g.name;
        if (g.graph) {
            EXPECT_EQ(slurp(graph), slurp(kData + "/" + g.name + ".graph")) << g.name;
        }
        // A second run on the same input gives the same bytes.
        const RunResult again = run(g.args);
        EXPECT_EQ(again.out, r.out) << g.name;
        if (g.graph) {
            EXPECT_EQ(slurp(graph), slurp(kData + "/" + g.name + ".graph")) << g.name;
        }
    }
}

TEST(Cli, PrintFileTakesTheReportAndAnyNameLength) {
    // A path of more than 2048 bytes, made long by "./" components.
    std::string long_path = scratch_dir();
    while (long_path.size() < 2100) long_path += "./";
    long_path += "report.txt";
    for (const std::string& path : {scratch_dir() + "report.txt", long_path}) {
        const RunResult r = run({"-p", path, "fixture.aln"});
        EXPECT_EQ(r.status, 0);
        const std::string table = slurp(kData + "/table.stdout");
        // Standard output keeps the progress and "OK!"; the file has the banner and the report.
        const std::string report = slurp(path);
        EXPECT_EQ(report.rfind(kBanner, 0), 0u);
        EXPECT_EQ(report.substr(std::string(kBanner).size()),
                  table.substr(table.find("Method:"), table.rfind("\nOK!") - table.find("Method:")));
        EXPECT_EQ(r.out, "..\n.................\nOK!");
    }
    // The file is opened (and emptied) while the options are read, before they are checked.
    const std::string stale = scratch_dir() + "stale.txt";
    std::ofstream(stale) << "old report";
    EXPECT_EQ(run({"-p", stale, "-o", "html", "fixture.aln"}).status, 1);
    EXPECT_EQ(slurp(stale), "");
}

TEST(Cli, XmlEscapesTheInputFileName) {
    const std::string dir = scratch_dir();
    const std::string name = "a&b\"<c>.aln";
    std::ofstream(dir + name) << slurp(kData + "/fixture.aln");
    const RunResult r = run({"-o", "xml", name}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("<alignment input=\"a&amp;b&quot;&lt;c&gt;.aln\" group_number=\"3\""),
              std::string::npos);
    // The rest of the report is that of the plain name.
    std::string plain = r.out;
    plain.replace(plain.find("a&amp;b&quot;&lt;c&gt;.aln"), 26, "fixture.aln");
    EXPECT_EQ(plain, slurp(kData + "/xml.stdout"));
}

TEST(Cli, ProgressMarksAndSkippedColumns) {
    const std::string dir = scratch_dir();
    // Five columns: five dots and no line end (20, 40, ... never equal the first mark 10).
    std::ofstream(dir + "five.aln") << "=A\n>1\nacgta\n>2\nacgtt\n=B\n>3\nccgta\n>4\nccgtt\n";
    RunResult r = run({"-t", "five.aln"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("Method:")),
              std::string(kBanner) + "\nStarting progress indication:\n.....");
    // Only columns 1 and 5 vary between groups; 2, 3 and 4 are single-row columns, skipped.
    EXPECT_NE(r.out.find("Pos\tStat\tSign\n1\t"), std::string::npos);
    EXPECT_NE(r.out.find("\n5\t"), std::string::npos);
    EXPECT_EQ(r.out.find("\n2\t"), std::string::npos);

    // Ten columns: a line end after every dot.
    std::ofstream(dir + "ten.aln") << "=A\n>1\nacgtaacgta\n=B\n>2\ncagtaacgtt\n";
    r = run({"ten.aln"}, dir);
    EXPECT_EQ(r.out.substr(0, r.out.find("Method:")),
              std::string(kBanner) + ".\n.\n.\n.\n.\n.\n.\n.\n.\n.\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "\nOK!");
}

}  // namespace
