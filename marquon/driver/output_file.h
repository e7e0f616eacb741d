#pragma once
// Output files that never lose what was at their path: their text is gathered in memory and
// written only once the run has succeeded, to a temporary file beside the path that is renamed
// over it (or in place, when the folder cannot take a new file).

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// An output file of the run. A path that is not a regular file (a device such as /dev/stdout or
// /dev/full, a pipe) is opened at once and written directly. Any other path, a symbolic link
// being followed to the file it names (which need not exist yet), is checked at once (a new
// file beside it made and removed again, signals held back) and written by commit_outputs();
// until then the path and its folder keep what they hold. The messages are the caller's, e.g.
// "\nUnable to open output file: ", and are followed by the path.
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

  private:
    [[noreturn]] void write_failed() const;

    std::string path_;           // the path as given
    std::string target_;         // the file written: the path with its links followed
    std::string temporary_;      // the prepared temporary file, empty when none exists
    std::string write_message_;  // prefix of the write-failure message
    bool direct_ = false;        // a device or pipe, written through file_
    bool in_place_ = false;      // the folder cannot take a new file: the target is rewritten
    std::ofstream file_;         // the directly written file
    std::ostringstream text_;    // the gathered text of any other file
};

// Writes every file (temporary files first, then the renames and in-place writes) with the
// signals that end a process held back, so that no temporary file outlives the run; on failure
// the temporary files are removed and EFatalError passes on.
void commit_outputs(const std::vector<TOutputFile*>& files);

// True when the two paths name the same existing file (same device and inode).
bool same_file(const std::string& a, const std::string& b);
// True when the two paths name one output: the same existing file, or the same name in the same
// folder once links are followed, whether the file exists or not. Devices are never one output.
bool same_output(const std::string& a, const std::string& b);
