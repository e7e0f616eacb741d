#pragma once
// Output files that never lose what was at their path: their text is gathered in memory and
// written only once the run has succeeded, to a temporary file beside the path that is renamed
// over it (or in place, when the folder cannot take a new file).

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"

// An output file of the run. A path that is not a regular file (a device such as /dev/stdout or
// /dev/full, a pipe) is opened at once and written directly. Any other path, a symbolic link
// being followed to the file it names (which need not exist yet), is checked at once (a new
// file beside it made and removed again, signals held back) and written by commit_outputs();
// until then the path and its folder keep what they hold. A name the folder cannot hold, and a
// file the system would not let be replaced (another user's file in a folder with the sticky
// bit), are found at once: such a file is written in place when it can be, else refused. The
// messages are the caller's, e.g. "\nUnable to open output file: ", and are followed by the path
// and the system's reason in parentheses ("name too long", "permission denied").
class TOutputFile {
  public:
    // Checks that the path can be written; EFatalError(open_message + path) when it cannot.
    TOutputFile(const std::string& path, const std::string& open_message,
                const std::string& write_message);
    // Removes a temporary file that was not renamed.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // The stream to write to.
    std::ostream& stream() { return direct_ ? static_cast<std::ostream&>(file_) : text_; }
    // Flushes and closes a directly written file and checks every write; EFatalError(write_message
    // + path) when one failed.
    void close();
    // Writes the gathered text to its temporary file (nothing when it is written in place or
    // directly); EFatalError(write_message + path) on failure.
    void prepare();
    // Renames the prepared file over the path, or writes the path in place; EFatalError on failure.
    void commit();
    // Removes the temporary file, if any; the path keeps what it held.
    void discard();
    // Keeps what the path holds (a second name for the file, or the text of a file written in
    // place) so that restore() can put it back after commit(); false when it cannot be kept.
    bool keep_old();
    // After a commit(), puts back what keep_old() kept (removes a file that did not exist).
    void restore();
    // Lets go of what keep_old() kept.
    void finish();

  private:
    [[noreturn]] void write_failed(int error) const;

    std::string path_;           // the path as given
    std::string target_;         // the file written: the path with its links followed
    std::string temporary_;      // the prepared temporary file, empty when none exists
    std::string write_message_;  // prefix of the write-failure message
    bool direct_ = false;        // a device or pipe, written through file_
    bool in_place_ = false;      // the folder cannot take a new file: the target is rewritten
    bool existed_ = false;       // the target existed when its old content was kept
    bool replaced_ = false;      // commit() has changed the target
    bool kept_text_ = false;     // old_text_ holds the in-place target's old content
    std::string backup_;         // a second name of the replaced file, until finish()
    std::string old_text_;       // the old content of an in-place target
    std::ofstream file_;         // the directly written file
    std::ostringstream text_;    // the gathered text of any other file
};

// Writes every file (temporary files first, then the renames and in-place writes) with the
// signals that end a process held back, so that no temporary file outlives the run. All or
// nothing: when one fails, the files already replaced get back what they held (those whose old
// content cannot be kept go last), the temporary files are removed and EFatalError passes on.
void commit_outputs(const std::vector<TOutputFile*>& files);

// The output files of a run: each registered once its name is known (and checked at once), all
// written together at the end by commit_outputs.
class TOutputSet {
  public:
    // Registers and checks an output file (see TOutputFile); it lives as long as the set.
    TOutputFile& add(const std::string& path, const std::string& open_message,
                     const std::string& write_message);
    // Commits every registered file, all or nothing, in the order they were added.
    void commit();

  private:
    std::vector<std::unique_ptr<TOutputFile>> files_;
};

// True when the path names a character device (such as /dev/null).
bool character_device(const std::string& path);

// True when the two paths name the same existing file (same device and inode).
bool same_file(const std::string& a, const std::string& b);
// True when the two paths name one output: the same existing file, or the same name in the same
// folder once links are followed, whether the file exists or not. Devices are never one output.
bool same_output(const std::string& a, const std::string& b);
