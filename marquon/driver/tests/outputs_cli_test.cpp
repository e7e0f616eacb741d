// Output files through the program: two outputs that are one file under any spelling, signals
// during a run, and paths that the shell can write (long names, links to files not yet made,
// folders that take no new file).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder holding in.aln (the test fixture), keep.txt ("old report") and sub/.
std::string fresh_folder(const std::string& name) {
    const std::string dir = scratch_dir() + name + "/";
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "sub").c_str(), 0755);
    std::ofstream(dir + "in.aln") << slurp(kData + "/fixture.aln");
    std::ofstream(dir + "keep.txt") << "old report";
    return dir;
}

struct OneFileCase {
    std::vector<std::string> args;
    std::string cwd;  // below the case's folder
    std::string err;  // the whole of standard error, without its closing line feed
};

TEST(Outputs, TwoOutputsNamingOneFileAreRefusedBeforeAnyWork) {
    const OneFileCase cases[] = {
        // New files, spelled two ways.
        {{"-p", "./o1.svg", "--plot", "o1.svg", "in.aln"},
         "",
         "\nThe plot and another output are one file: o1.svg"},
        {{"-p", "o2.x", "-b", "../sub/o2.x", "../in.aln"},
         "sub",
         "\nThe report and the graph are one file: o2.x"},
        {{"-p", "sub/../o3.x", "-b", "o3.x", "in.aln"},
         "",
         "\nThe report and the graph are one file: sub/../o3.x"},
        // An existing file, and a link to it; a link to a file not yet made, and that file.
        {{"-p", "keep.txt", "-b", "./keep.txt", "in.aln"},
         "",
         "\nThe report and the graph are one file: keep.txt"},
        {{"-b", "to_keep", "-p", "keep.txt", "in.aln"},
         "",
         "\nThe report and the graph are one file: keep.txt"},
        {{"-p", "to_new", "--plot", "sub/../new.svg", "in.aln"},
         "",
         "\nThe plot and another output are one file: sub/../new.svg"},
        // The input under another spelling.
        {{"-p", "sub/../in.aln", "in.aln"},
         "",
         "\nThe output file is the input file: sub/../in.aln"},
        // A plot that is not an SVG file.
        {{"--plot", "out.png", "in.aln"},
         "",
         "\nError: the plot is an SVG file; its name ends in .svg: out.png"},
    };
    int round = 0;
    for (const OneFileCase& c : cases) {
        const std::string dir = fresh_folder("one_file_" + std::to_string(round++));
        ASSERT_EQ(::symlink("keep.txt", (dir + "to_keep").c_str()), 0);
        ASSERT_EQ(::symlink("new.svg", (dir + "to_new").c_str()), 0);
        const std::vector<std::string> before = names_in(dir);
        const RunResult r = run(c.args, dir + c.cwd);
        std::string line;
        for (const auto& a : c.args) line += "'" + a + "' ";
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.err, c.err + "\n") << line;
        EXPECT_EQ(r.out, "") << line;  // refused before the banner and the first column
        EXPECT_EQ(names_in(dir), before) << line;
        EXPECT_EQ(names_in(dir + "sub"), std::vector<std::string>{}) << line;
        EXPECT_EQ(slurp(dir + "keep.txt"), "old report") << line;
    }
}

// An alignment that takes the program some seconds: 3 groups of 6 sequences, 3000 columns.
std::string slow_alignment(const std::string& dir) {
    std::mt19937 random(7);
    std::ofstream out(dir + "slow.aln");
    for (int g = 0; g < 3; ++g) {
        out << "=G" << g << "\n";
        for (int s = 0; s < 6; ++s) {
            out << ">s" << g << s << "\n";
            for (int i = 0; i < 3000; ++i) out << "acgt"[random() % 4];
            out << "\n";
        }
    }
    return "slow.aln";
}

// Starts the program in cwd with standard output on out_fd and standard error discarded.
pid_t start(const std::vector<std::string>& args, const std::string& cwd, int out_fd) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (::dup2(out_fd, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(kExe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kExe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

TEST(Outputs, NoTemporaryFileOutlivesASignal) {
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
        const std::string dir = fresh_folder("signal_" + std::to_string(signal));
        const std::string input = slow_alignment(dir);
        const std::vector<std::string> before = names_in(dir);
        const std::vector<std::string> args = {"-p",     "keep.txt", "-b", "graph.txt",
                                               "--plot", "plot.svg", input};
        pid_t pid;
        if (signal == SIGPIPE) {
            // Standard output is a pipe nobody reads any more: the first dot ends the run.
            int pipe_fds[2];
            ASSERT_EQ(::pipe(pipe_fds), 0);
            ::close(pipe_fds[0]);
            pid = start(args, dir, pipe_fds[1]);
            ::close(pipe_fds[1]);
        } else {
            const int null = ::open("/dev/null", O_WRONLY);
            pid = start(args, dir, null);
            ::close(null);
            ::usleep(400000);
            ::kill(pid, signal);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(names_in(dir), before) << signal;
        EXPECT_EQ(slurp(dir + "keep.txt"), "old report") << signal;
    }
}

TEST(Outputs, PathsTheShellCanWriteAreWritten) {
    const std::string dir = fresh_folder("shell_paths");
    const std::string report = slurp(kData + "/table.stdout");
    const std::string body = report.substr(report.find("Method:"));
    const auto report_in = [&](const std::string& path) {
        const std::string text = slurp(path);
        return text.size() > 4 && text.find("Method:") != std::string::npos &&
               body.compare(0, body.rfind("\nOK!"), text.substr(text.find("Method:"))) == 0;
    };
    // A name of 249 bytes (the longest a temporary name beside it could not have been).
    const std::string long_name(249, 'n');
    EXPECT_EQ(run({"-p", long_name, "in.aln"}, dir).status, 0);
    EXPECT_TRUE(report_in(dir + long_name));
    // A link whose target does not exist yet: written through, the link kept.
    ASSERT_EQ(::symlink("sub/made.txt", (dir + "link.txt").c_str()), 0);
    EXPECT_EQ(run({"-p", "link.txt", "in.aln"}, dir).status, 0);
    struct stat st;
    ASSERT_EQ(::lstat((dir + "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(report_in(dir + "sub/made.txt"));
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"in.aln", "keep.txt", "link.txt", long_name, "sub"}));
}

TEST(Outputs, WritableFileInAFolderThatTakesNoNewFile) {
    // A folder of mode 0555 with a writable report and a writable graph; the program runs as an
    // ordinary user (nobody when the tests run as root, whom no mode stops).
    char pattern[] = "/tmp/marquon_ro_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    std::ofstream(dir + "in.aln") << slurp(kData + "/fixture.aln");
    std::ofstream(dir + "keep.txt") << "old report";
    ::chmod((dir + "keep.txt").c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    const std::string err = dir + "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(126);
        if (::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(dir.c_str()) != 0) _exit(127);
        ::execl(kExe.c_str(), kExe.c_str(), "-p", "keep.txt", "in.aln",
                static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string written = slurp(dir + "keep.txt");
    EXPECT_NE(written.find("Method: Mutual Information"), std::string::npos);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"in.aln", "keep.txt"}));
    // A new file there is refused before any work.
    const RunResult refused = run({"-p", dir + "new.txt", dir + "in.aln"});
    if (::geteuid() != 0) {
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  "\nUnable to open output file: " + dir + "new.txt (permission denied)\n");
    }
    ::chmod(dir.c_str(), 0755);
    for (const std::string& name : names_in(dir)) std::remove((dir + name).c_str());
    ::rmdir(dir.c_str());
}

// Runs the program in cwd as the user nobody (the tests run as root in CI), capturing both
// streams.
RunResult run_as_nobody(const std::vector<std::string>& args, const std::string& cwd) {
    const std::string out_path = scratch_dir() + "nobody_out.txt";
    const std::string err_path = scratch_dir() + "nobody_err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(127);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(kExe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kExe.c_str(), argv.data());
        _exit(127);
    }
    RunResult r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
}

TEST(Outputs, EveryOutputOrNone) {
    // Outputs that cannot be written are found before the first column is scored (no progress
    // on standard output), with the system's reason; keep.txt is never replaced
    // alone, and no temporary file is left. Devices are never one output, however often named.
    const std::string long_svg = std::string(252, 'n') + ".svg";  // 256 bytes; 255 fit a name
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::vector<std::string> made;  // new files in the folder
    } cases[] = {
        {{"-p", "keep.txt", "--plot", long_svg, "in.aln"},
         1,
         "\nUnable to open output file: " + long_svg + " (name too long)\n",
         {}},
        {{"-p", "keep.txt", "-b", "sub/" + long_svg, "in.aln"},
         1,
         "\nUnable to open output file sub/" + long_svg + " (name too long)\n",
         {}},
        {{"-p", "keep.txt", "-b", "keep.txt/graph.txt", "in.aln"},
         1,
         "\nUnable to open output file keep.txt/graph.txt (a part of the path is not a folder)\n",
         {}},
        {{"-p", "/dev/null", "-b", "/dev/null", "--plot", "plot.svg", "in.aln"},
         0,
         "",
         {"plot.svg"}},
    };
    int round = 0;
    for (const auto& c : cases) {
        const std::string dir = fresh_folder("all_or_none_" + std::to_string(round++));
        std::vector<std::string> after = names_in(dir);
        after.insert(after.end(), c.made.begin(), c.made.end());
        std::sort(after.begin(), after.end());
        const RunResult r = run(c.args, dir);
        std::string line;
        for (const auto& a : c.args) line += "'" + a.substr(0, 20) + "' ";
        EXPECT_EQ(r.status, c.status) << line << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.err, c.err) << line;
            EXPECT_EQ(r.out, "") << line;  // not one column's dot
        }
        EXPECT_EQ(slurp(dir + "keep.txt"), "old report") << line;
        EXPECT_EQ(names_in(dir), after) << line;
        EXPECT_EQ(names_in(dir + "sub"), std::vector<std::string>{}) << line;
    }
}

TEST(Outputs, AnotherUsersFileInAStickyFolder) {
    // In a folder like /tmp (mode 1777) the system refuses to rename over another user's file.
    // The plot's target belongs to root and the run is nobody's: a target nobody may not write
    // is refused before the run, keep.txt (nobody's) untouched; one nobody may write is
    // rewritten in place, and the run succeeds.
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    char pattern[] = "/tmp/marquon_sticky_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    ::chmod(dir.c_str(), 01777);
    std::ofstream(dir + "in.aln") << slurp(kData + "/fixture.aln");
    ::chmod((dir + "in.aln").c_str(), 0644);
    const struct {
        mode_t plot_mode;
        int status;
        std::string err;
        bool written;
    } cases[] = {
        {0644, 1, "\nUnable to open output file: plot.svg (permission denied)\n", false},
        {0666, 0, "", true},
    };
    for (const auto& c : cases) {
        std::ofstream(dir + "keep.txt") << "old report";
        std::ofstream(dir + "plot.svg") << "old plot";
        ASSERT_EQ(::chown((dir + "keep.txt").c_str(), 65534, 65534), 0);
        ::chmod((dir + "plot.svg").c_str(), c.plot_mode);
        const RunResult r = run_as_nobody({"-p", "keep.txt", "--plot", "plot.svg", "in.aln"}, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(slurp(dir + "keep.txt") == "old report", !c.written);
        EXPECT_EQ(slurp(dir + "plot.svg") == "old plot", !c.written);
        EXPECT_NE(slurp(dir + "plot.svg").find(c.written ? "<svg" : "old plot"), std::string::npos);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"in.aln", "keep.txt", "plot.svg"}));
    }
    for (const std::string& name : names_in(dir)) std::remove((dir + name).c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
