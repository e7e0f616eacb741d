#pragma once
// Output files that never lose what was at their path: written to a temporary file in the same
// folder and renamed over the path once the run has succeeded.

#include <fstream>
#include <string>

// An output file of the run. A path that is not a regular file (a device such as /dev/stdout or
// /dev/full, a pipe) is written directly; any other path is written to a temporary file beside
// it, which commit() renames over it. Destroyed without commit(), it removes the temporary file
// and the path keeps what it held. The messages are the caller's, e.g. "\nUnable to open output
// file: ", and are followed by the path.
class TOutputFile {
  public:
    // Opens the temporary file (or the path itself); EFatalError(open_message + path) on failure.
    TOutputFile(const std::string& path, const std::string& open_message,
                const std::string& write_message);
    // Removes the temporary file unless it was committed.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // The stream to write to.
    std::ostream& stream() { return file_; }
    // Flushes and closes the file and checks every write; EFatalError(write_message + path) when
    // one failed.
    void close();
    // Renames the closed temporary file over the path (nothing for a direct path);
    // EFatalError(write_message + path) on failure.
    void commit();

  private:
    std::string path_;           // the path as given
    std::string temporary_;      // the temporary file, empty when the path is written directly
    std::string target_;         // what the rename replaces: the path, its links resolved
    std::string write_message_;  // prefix of the write-failure message
    std::ofstream file_;
    bool closed_ = false;
    bool committed_ = false;
};

// True when the two paths name the same existing file (same device and inode).
bool same_file(const std::string& a, const std::string& b);
