// Runs the built marquon program and checks exit status, messages and reports byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string usage_text() {
    return "\nThis is a program for searching for genotyping positions"
           "\nin multiple alignment divided into phylogenetic groups."
           "\nUsage: %" +
           kExe +
           " [options] <alignment>."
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

const char* const kBanner =
    "Marquon v. 1.0\nThis is a program for searching for genotyping position.\n";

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
        {{"-x", "fixture.aln"},
         1,
         "",
         "\nError getopt_long(): wrong option: -x!\nError: wrong option acstrmed!" + usage},
        {{"--mode=lambdam", "fixture.aln"},
         1,
         "",
         "\nError getopt_long(): wrong option: --mode=lambdam!\nError: wrong option acstrmed!" +
             usage},
        {{"-m", "MutInfo", "fixture.aln"}, 1, "", "\nUnsupported model accounted: MutInfo" + usage},
        {{"-m", "bad", "-o", "bad", "fixture.aln"},
         1,
         "",
         "\nUnsupported model accounted: bad" + usage},
        {{"-o", "html", "fixture.aln"}, 1, "", "\nUnknown output format: html"},
        {{"-o", "XML", "fixture.aln"}, 1, "", "\nUnknown output format: XML"},
        {{"-mlambdam", "fixture.aln"}, 1, "", extra},
        {{"fixture.aln", "-m", "lambdam"}, 1, "", extra},
        {{"fixture.aln", "fixture.aln"}, 1, "", extra},
        {{"-t"}, 1, "", extra},
        {{""}, 1, "", "\nThe input file isn't accounted!" + usage},
        {{"-m", "-t", "fixture.aln"},
         1,
         "",
         "\nError getopt_long(): missed parameter in -m option."},
        {{"-t", "--binomest"},
         1,
         "",
         "\nError getopt_long(): missed parameter in --binomest option."},
        {{"-p", "/nonexistent-dir/report.txt", "fixture.aln"},
         1,
         "",
         "\nUnable to open output file: /nonexistent-dir/report.txt (no such file or folder)"},
        {{"no-such-file.aln"},
         1,
         kBanner,
         "\nUnable to open the file: no-such-file.aln (no such file or folder)"},
        {{"-o", "xml", "no-such-file.aln"},
         1,
         "",
         "\nUnable to open the file: no-such-file.aln (no such file or folder)"},
        {{"-b", "/nonexistent-dir/graph.txt", "fixture.aln"},
         1,
         "*",
         "*\nUnable to open output file /nonexistent-dir/graph.txt (no such file or folder)"},
    };
    for (const CliCase& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += "'" + a + "' ";
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << line;
        if (c.out != "*") {
            EXPECT_EQ(r.out, c.out) << line;
        }
        // A failed run's message ends with a line feed, so that the next output starts a line.
        const std::string err = c.status == 1 ? c.err + "\n" : c.err;
        if (err.rfind('*', 0) == 0) {
            const std::string tail = err.substr(1);
            ASSERT_GE(r.err.size(), tail.size()) << line;
            EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << line;
        } else {
            EXPECT_EQ(r.err, err) << line;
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
        {"lambdam_table",
         {"-m", "lambdam", "-o", "table", "--binomest=" + graph, "fixture.aln"},
         true},
        // The hypergeometric null pins its draw with every table drawn, and the sequential
        // rule through the tables field.
        {"hyper_table",
         {"--null", "hypergeometric", "--seed", "7", "--stop-after", "0", "-o", "table",
          "fixture.aln"},
         false},
        {"hyper_tsv",
         {"--null", "hypergeometric", "--seed", "7", "--stop-after", "0", "-o", "tsv",
          "fixture.aln"},
         false},
        {"hyper_sequential_tsv",
         {"--null", "hypergeometric", "--seed", "7", "-o", "tsv", "fixture.aln"},
         false},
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
        EXPECT_EQ(
            report.substr(std::string(kBanner).size()),
            table.substr(table.find("Method:"), table.rfind("\nOK!") - table.find("Method:")));
        EXPECT_EQ(r.out, "..\n.................\nOK!");
    }
}

// A failed run leaves every file as it was and never says "OK!"; a run that succeeds replaces the
// report and the graph whole. Each case runs in a fresh folder holding in.aln (the fixture),
// keep.txt ("old report") and graph.txt ("old graph").
struct KeepCase {
    std::vector<std::string> args;
    int status;
    std::string err_tail;  // the end of standard error
    bool to_full = false;  // standard output goes to /dev/full
};

TEST(Cli, FailedRunsLoseNoFileAndNeverSayOk) {
    const std::string fixture = slurp(kData + "/fixture.aln");
    const std::string dir_in = scratch_dir() + "keep_dir/";
    ::mkdir(dir_in.c_str(), 0700);
    const KeepCase cases[] = {
        // Input named as the report or the graph: refused before anything is written.
        {{"-p", "in.aln", "in.aln"}, 1, "\nThe output file is the input file: in.aln"},
        {{"-b", "./in.aln", "in.aln"}, 1, "\nThe output file is the input file: ./in.aln"},
        {{"-p", "keep.txt", "-b", "keep.txt", "in.aln"},
         1,
         "\nThe report and the graph are one file: keep.txt"},
        // Options checked before any output file is touched.
        {{"-p", "keep.txt", "-o", "bogus", "in.aln"}, 1, "\nUnknown output format: bogus"},
        {{"-p", "keep.txt", "-m", "bad", "in.aln"}, 1, "\nUnsupported model accounted: bad*"},
        {{"-p", "keep.txt", "-b", "graph.txt", "-x", "in.aln"}, 1, "acstrmed!*"},
        // Input read before any output file is touched.
        {{"-p", "keep.txt", "-b", "graph.txt", "missing.aln"},
         1,
         "\nUnable to open the file: missing.aln (no such file or folder)"},
        {{"-p", "keep.txt", dir_in}, 1, "\nUnable to read the file: " + dir_in},
        // An output that cannot be opened or written leaves the other one as it was.
        {{"-p", "keep.txt", "-b", "/nonexistent-dir/graph.txt", "in.aln"},
         1,
         "\nUnable to open output file /nonexistent-dir/graph.txt (no such file or folder)"},
        {{"-b", "graph.txt", "-p", "/proc/version", "in.aln"},
         1,
         "\nUnable to open output file: /proc/version (permission denied)"},
        {{"-b", "graph.txt", "-p", dir_in, "in.aln"},
         1,
         "\nUnable to open output file: " + dir_in + " (is a folder)"},
        {{"-b", "graph.txt", "-p", "/dev/full", "in.aln"},
         1,
         "\nUnable to write output file: /dev/full (no space left on device)"},
        {{"-p", "keep.txt", "-b", "/dev/full", "in.aln"},
         1,
         "\nUnable to write output file /dev/full (no space left on device)"},
        {{"-p", "keep.txt", "-b", "graph.txt", "in.aln"},
         1,
         "\nUnable to write to standard output",
         true},
        {{"-o", "xml", "in.aln"}, 1, "\nUnable to write to standard output", true},
    };
    int round = 0;
    for (const KeepCase& c : cases) {
        const std::string dir = scratch_dir() + "keep_" + std::to_string(round++) + "/";
        ::mkdir(dir.c_str(), 0700);
        std::ofstream(dir + "in.aln") << fixture;
        std::ofstream(dir + "keep.txt") << "old report";
        std::ofstream(dir + "graph.txt") << "old graph";
        std::string line;
        for (const auto& a : c.args) line += "'" + a + "' ";

        const RunResult r = run(c.args, dir, c.to_full ? "/dev/full" : "");
        EXPECT_EQ(r.status, c.status) << line;
        const bool prefix = !c.err_tail.empty() && c.err_tail.back() == '*';
        const std::string want =
            prefix ? c.err_tail.substr(0, c.err_tail.size() - 1) : c.err_tail + "\n";
        if (prefix) {
            EXPECT_NE(r.err.find(want), std::string::npos) << line << r.err;
        } else {
            ASSERT_GE(r.err.size(), want.size()) << line << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - want.size()), want) << line;
        }
        EXPECT_EQ(r.out.find("OK!"), std::string::npos) << line;
        EXPECT_EQ(slurp(dir + "in.aln"), fixture) << line;
        EXPECT_EQ(slurp(dir + "keep.txt"), "old report") << line;
        EXPECT_EQ(slurp(dir + "graph.txt"), "old graph") << line;
        EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"graph.txt", "in.aln", "keep.txt"}))
            << line;
    }
}

TEST(Cli, RefusedMemoryOrThreadsEndWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
#endif
    // Under a 100 MB address space: 400,000 columns need more for their records than is left,
    // and 64 scoring threads cannot all get their stacks (8 MB each). Both end with a message
    // and status 1, every file kept and no temporary file left.
    const std::string dir = scratch_dir() + "memory/";
    ::mkdir(dir.c_str(), 0700);
    {
        std::ofstream big(dir + "big.aln");
        for (const char* group : {"A", "B"})
            for (int s = 0; s < 2; ++s) {
                big << "=" << group << "\n>" << group << s << "\n";
                for (int i = 0; i < 400000; ++i) big << "acgt"[(i * 7 + s * 3 + *group) % 4];
                big << "\n";
            }
    }
    std::ofstream(dir + "small.aln") << slurp(kData + "/fixture.aln");
    std::ofstream(dir + "keep.txt") << "old report";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-p", "keep.txt", "-b", "graph.txt", "big.aln"}, "\nOut of memory\n"},
        {{"-p", "keep.txt", "--null", "hypergeometric", "--jobs", "64", "small.aln"},
         "\nError: Resource temporarily unavailable\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args, dir, "", 100u << 20);
        EXPECT_EQ(r.status, 1) << c.args.back() << r.err;
        ASSERT_GE(r.err.size(), c.err.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
        EXPECT_EQ(slurp(dir + "keep.txt"), "old report");
        EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"big.aln", "keep.txt", "small.aln"}));
    }
}

TEST(Cli, SuccessfulRunReplacesReportAndGraphWhole) {
    const std::string dir = scratch_dir() + "replace/";
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "in.aln") << slurp(kData + "/fixture.aln");
    std::ofstream(dir + "keep.txt") << "an old report, longer than nothing";
    std::ofstream(dir + "graph.txt") << "old graph";
    ::chmod((dir + "keep.txt").c_str(), 0640);
    // The report's path is a link: the file it points to is replaced, the link stays.
    ASSERT_EQ(::symlink("keep.txt", (dir + "link.txt").c_str()), 0);
    const RunResult r = run({"-m", "lambdam", "-p", "link.txt", "-b", "graph.txt", "in.aln"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "\nOK!");
    const std::string detailed = slurp(kData + "/detailed.stdout");
    EXPECT_EQ(slurp(dir + "keep.txt").rfind(kBanner, 0), 0u);
    EXPECT_NE(slurp(dir + "keep.txt").find("Method: Lambda Tree Max"), std::string::npos);
    EXPECT_EQ(slurp(dir + "graph.txt"), slurp(kData + "/detailed.graph"));
    struct stat st;
    ASSERT_EQ(::lstat((dir + "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dir + "keep.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(list_dir(dir),
              (std::vector<std::string>{"graph.txt", "in.aln", "keep.txt", "link.txt"}));
    // Devices are written directly.
    EXPECT_EQ(run({"-p", "/dev/null", "-b", "/dev/stderr", "in.aln"}, dir).status, 0);
}

TEST(Cli, XmlReadThroughAPipeIsWellFormed) {
    // Redirected to a file, standard output holds the progress around the XML, as described;
    // read through a pipe, it holds the XML document alone, the progress going to standard
    // error.
    const std::string golden = slurp(kData + "/xml.stdout");
    const std::size_t begin = golden.find("<?xml"), end = golden.rfind("</alignment>") + 12;
    const std::string err_path = scratch_dir() + "pipe_err.txt";
    const std::string command =
        "cd '" + kData + "' && '" + kExe + "' -o xml fixture.aln 2>'" + err_path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(out, golden.substr(begin, end - begin));
    EXPECT_EQ(slurp(err_path),
              golden.substr(0, begin) + slurp(kData + "/xml.stderr") + golden.substr(end));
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

TEST(Cli, VersionAndQuiet) {
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("marquon ", 0), 0u);
    EXPECT_EQ(version.out.back(), '\n');
    EXPECT_EQ(version.err, "");
    // --quiet drops the dots and "OK!", and nothing else.
    const RunResult loud = run({"-m", "lambdam", "-o", "tsv", "fixture.aln"});
    const RunResult quiet = run({"-m", "lambdam", "-o", "tsv", "--quiet", "fixture.aln"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(quiet.err.find('.'), std::string::npos);
    EXPECT_EQ(quiet.err.find("OK!"), std::string::npos);
    EXPECT_NE(quiet.err.find("Exception catched"), std::string::npos);  // warnings stay
}

TEST(Cli, ProgressOnATerminalIsOneLineUpdatedInPlace) {
    // Standard error on a pseudo-terminal; the tab-separated report on standard output.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const std::string out_path = scratch_dir() + "pty_out.tsv";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(terminal.c_str(), O_RDWR);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || out < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(kData.c_str()) != 0)
            _exit(127);
        ::execl(kExe.c_str(), kExe.c_str(), "-o", "tsv", "fixture.aln",
                static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(shown.find("..."), std::string::npos);
    // The first line says how long is left; the last says the time spent, each line cleared to
    // its end.
    EXPECT_TRUE(std::regex_search(
        shown, std::regex("\rcolumns 1 of 19, \\d+:\\d\\d spent, about \\d+:\\d\\d left "
                          "\\(uniform null\\)\x1b\\[K")))
        << shown;
    EXPECT_TRUE(std::regex_search(
        shown, std::regex("\rcolumns 19 of 19, \\d+:\\d\\d spent \\(uniform null\\)\x1b\\[K")))
        << shown;
    EXPECT_EQ(shown.substr(shown.size() - 3), "OK!");
    EXPECT_EQ(slurp(out_path), run({"-o", "tsv", "fixture.aln"}).out);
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
