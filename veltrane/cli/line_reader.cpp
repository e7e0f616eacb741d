/*
 * TLineReader hands out lines as views into one buffer. next searches for '\n' starting at
 * scanned_, so bytes already searched are not searched again. When no '\n' is found it calls fill,
 * which first moves the unfinished line to the front of the buffer and doubles the buffer only
 * when that line fills it. A view is valid only until the next call, because fill moves the bytes
 * and may reallocate them.
 */
#include "cli/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veltrane_cli {

namespace {
// A 64 KiB start. A 100000-byte line grows the buffer once, to 131072 bytes.
constexpr std::size_t kInitialBytes = 1 << 16;
}  // namespace

TLineReader::TLineReader(int fd, std::function<void()> before_wait)
    : fd_(fd), before_wait_(std::move(before_wait)), buf_(kInitialBytes) {}

bool TLineReader::next(std::string_view& line) {
    for (;;) {
        const char* from = buf_.data() + scanned_;
        const void* nl = std::memchr(from, '\n', end_ - scanned_);
        if (nl) {
            const std::size_t at =
                static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
            line = std::string_view(buf_.data() + begin_, at - begin_);
            begin_ = scanned_ = at + 1;
            return true;
        }
        scanned_ = end_;
        if (!fill()) {
            // Nothing is pending at the end of the input; otherwise a final line without '\n' is
            // still returned.
            if (begin_ == end_) return false;
            line = std::string_view(buf_.data() + begin_, end_ - begin_);  // last line, no '\n'
            begin_ = scanned_ = end_;
            return true;
        }
    }
}

bool TLineReader::fill() {
    if (at_end_) return false;
    // Keep the unfinished line at the front; grow only when it fills the buffer.
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
    }
    // The buffer is doubled only when the pending line already fills it entirely.
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    pollfd p{fd_, POLLIN, 0};
    // A zero-timeout poll that returns 0 means no data is ready, so before_wait runs only when the
    // read would block.
    if (before_wait_ && poll(&p, 1, 0) == 0) before_wait_();
    for (;;) {
        const ssize_t got = read(fd_, buf_.data() + end_, buf_.size() - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            return true;
        }
        // An interrupted read is retried. A return of 0 marks the end of the input; any other
        // negative value is kept as the error.
        if (got < 0 && errno == EINTR) continue;
        at_end_ = true;
        if (got < 0) error_ = errno;
        return false;
    }
}

}  // namespace veltrane_cli
