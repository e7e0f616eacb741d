#pragma once
// Line-by-line reading of a file descriptor in bounded memory.
#include <functional>
#include <string_view>
#include <vector>

namespace veltrane_cli {

// Reads lines through one buffer that grows only to hold the longest line. Before it
// would wait for input that has not arrived yet (a pipe or terminal whose writer is
// pausing), it calls before_wait, so that results held back in an output buffer go out
// while the reader waits; a regular file never waits.
class TLineReader {
  public:
    TLineReader(int fd, std::function<void()> before_wait);

    // The next line without its '\n' (valid until the next call); false at the end of
    // the input or on a read error.
    bool next(std::string_view& line);
    // errno of the read that failed, 0 when the input ended normally.
    int error() const { return error_; }

  private:
    bool fill();  // reads more input after what is held; false at the end or on an error

    int fd_;
    std::function<void()> before_wait_;
    std::vector<char> buf_;
    std::size_t begin_ = 0;    // start of the unread text
    std::size_t end_ = 0;      // end of the text read
    std::size_t scanned_ = 0;  // text from begin_ to here holds no '\n'
    bool at_end_ = false;
    int error_ = 0;
};

}  // namespace veltrane_cli
