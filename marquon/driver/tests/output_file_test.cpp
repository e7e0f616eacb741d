#include "driver/output_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/fatal_message.h"
#include "scratch_dir.h"

namespace {

// A fresh folder for one test, holding old.txt ("old").
std::string fresh_folder(const std::string& name) {
    const std::string dir = scratch_dir() + name + "/";
    ::mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "old.txt") << "old";
    return dir;
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const char* const kOpen = "\nUnable to open output file: ";
const char* const kWrite = "\nUnable to write output file: ";

TEST(OutputFile, CommitReplacesThePathWhole) {
    const std::string dir = fresh_folder("commit");
    {
        TOutputFile file(dir + "old.txt", kOpen, kWrite);
        file.stream() << "new report";
        // Until the commit the path holds what it held, and nothing is written beside it.
        EXPECT_EQ(slurp(dir + "old.txt"), "old");
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"old.txt"}));
        file.commit();
    }
    EXPECT_EQ(slurp(dir + "old.txt"), "new report");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"old.txt"}));
}

TEST(OutputFile, WithoutCommitThePathKeepsItsContent) {
    const std::string dir = fresh_folder("abandon");
    {
        TOutputFile file(dir + "old.txt", kOpen, kWrite);
        file.stream() << "half a report";
        TOutputFile fresh(dir + "new.txt", kOpen, kWrite);
        fresh.stream() << "x";
        fresh.prepare();  // written to its temporary file but not committed
    }
    EXPECT_EQ(slurp(dir + "old.txt"), "old");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"old.txt"}));
}

TEST(OutputFile, KeepsThePermissionsOfTheFileItReplaces) {
    const std::string dir = fresh_folder("mode");
    ::chmod((dir + "old.txt").c_str(), 0604);
    TOutputFile file(dir + "old.txt", kOpen, kWrite);
    file.commit();
    struct stat st;
    ASSERT_EQ(::stat((dir + "old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(OutputFile, DevicesAreWrittenDirectlyAndChecked) {
    TOutputFile null("/dev/null", kOpen, kWrite);
    null.stream() << "gone";
    EXPECT_EQ(fatal_message([&] { null.commit(); }), "none");

    TOutputFile full("/dev/full", kOpen, kWrite);
    full.stream() << "no room";
    EXPECT_EQ(fatal_message([&] { full.commit(); }),
              std::string(kWrite) + "/dev/full (no space left on device)");
}

TEST(OutputFile, PathsThatCannotBeOpened) {
    const std::string dir = fresh_folder("unopenable");
    // Each refused with the system's reason; names longer than the folder holds (255 bytes) or
    // paths longer than the system takes (4096) are found before any file is made.
    std::string long_path = dir;
    while (long_path.size() <= 4096) long_path += "./";
    long_path += "x.txt";
    const struct {
        std::string path, reason;
    } cases[] = {
        {"/nonexistent-dir/report.txt", "no such file or folder"},
        {dir, "is a folder"},
        {"/proc/version", "permission denied"},
        {dir + "old.txt/report.txt", "a part of the path is not a folder"},
        {dir + std::string(256, 'n') + ".svg", "name too long"},
        {long_path, "name too long"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fatal_message([&] { TOutputFile file(c.path, kOpen, kWrite); }),
                  kOpen + c.path + " (" + c.reason + ")");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"old.txt"}));
}

TEST(OutputFile, AFailedCommitPutsBackWhatWasReplaced) {
    // The second file's folder disappears after both were checked: its write fails at the end,
    // after the first file was replaced. The first gets back its old content, a file that did
    // not exist is removed again, and nothing is left beside them.
    for (const bool existed : {true, false}) {
        const std::string dir = fresh_folder(existed ? "put_back_old" : "put_back_new");
        ::mkdir((dir + "sub").c_str(), 0700);
        const std::string first = dir + (existed ? "old.txt" : "new.txt");
        TOutputFile report(first, kOpen, kWrite);
        report.stream() << "new report";
        TOutputFile plot(dir + "sub/plot.svg", kOpen, kWrite);
        plot.stream() << "<svg/>";
        ASSERT_EQ(::rmdir((dir + "sub").c_str()), 0);
        EXPECT_NE(fatal_message([&] { commit_outputs({&report, &plot}); }), "none");
        EXPECT_EQ(slurp(dir + "old.txt"), "old");
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"old.txt"}));
    }
}

TEST(OutputFile, SameFile) {
    const std::string dir = fresh_folder("same");
    EXPECT_TRUE(same_file(dir + "old.txt", dir + "./old.txt"));
    EXPECT_FALSE(same_file(dir + "old.txt", dir + "missing.txt"));
    EXPECT_FALSE(same_file(dir + "missing.txt", dir + "missing.txt"));  // nothing to lose
}

}  // namespace
