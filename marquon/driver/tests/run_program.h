#pragma once
// Runs the built marquon program in a folder and captures its exit status and both streams.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

const std::string kExe = MARQUON_EXE;
const std::string kData = MARQUON_TEST_DATA;

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs the program with the arguments in directory cwd, capturing both streams; with
// stdout_path, standard output goes there instead (and is not captured); with memory_limit, the
// program's address space is limited to that many bytes.
RunResult run(const std::vector<std::string>& args, const std::string& cwd = kData,
              const std::string& stdout_path = "", rlim_t memory_limit = 0) {
    const std::string out_path =
        stdout_path.empty() ? scratch_dir() + "cli_stdout.txt" : stdout_path;
    const std::string err_path = scratch_dir() + "cli_stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        const struct rlimit limit = {memory_limit, memory_limit};
        if (memory_limit > 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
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
    r.out = stdout_path.empty() ? slurp(out_path) : "";
    r.err = slurp(err_path);
    return r;
}

}  // namespace
