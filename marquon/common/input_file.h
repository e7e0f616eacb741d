#pragma once
// Input files read the same whether plain or gzip-compressed: recognised by their first bytes
// (1f 8b), not by their names, and inflated as they are read.

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include <zlib.h>

// The bytes of an open file, inflated when the file is gzip-compressed (several members one
// after another read as one text). A damaged or cut compressed stream, or a failed read, raises
// std::ios_base::failure from the reading call.
class TInputBuffer : public std::streambuf {
  public:
    // Reads the open descriptor `fd`, which it closes when it ends.
    explicit TInputBuffer(int fd);
    ~TInputBuffer() override;
    TInputBuffer(const TInputBuffer&) = delete;
    TInputBuffer& operator=(const TInputBuffer&) = delete;

    // True once the first bytes have shown a gzip-compressed file.
    bool compressed() const { return gzip_; }

  protected:
    int_type underflow() override;

  private:
    std::size_t read_raw();  // more raw bytes after the unread ones; 0 at the end
    int_type inflate_more();

    int fd_;
    bool started_ = false;      // the first bytes have been looked at
    bool gzip_ = false;         // the file is gzip-compressed
    bool inflating_ = false;    // z_ is initialised
    bool member_open_ = false;  // inside a gzip member (its end not reached)
    bool pending_ = false;      // zlib may hold inflated bytes not handed out yet
    z_stream z_{};
    std::vector<char> raw_;   // bytes as read from the file
    std::vector<char> text_;  // inflated bytes handed out
};

// An input file opened by name for reading through TInputBuffer.
class TInputFile {
  public:
    // Opens the file; EFatalError("\nUnable to open the file: " + path + " (reason)") when it
    // cannot be, with the system's reason.
    explicit TInputFile(const std::string& path);
    // The file's (inflated) bytes.
    std::streambuf& buffer() { return *buffer_; }

  private:
    std::unique_ptr<TInputBuffer> buffer_;
};
