/*
 * Reads a file descriptor through a streambuf whose underflow refills the get area with either raw
 * bytes or inflated bytes. The first underflow looks at the first two bytes. If they are 1f 8b, it
 * starts zlib in gzip mode over the bytes already read; otherwise those bytes are handed out as
 * plain text. Later underflows read the next raw chunk, or call inflate_more. That function feeds
 * zlib, restarts it for each following gzip member, and reports cut or damaged streams as
 * std::ios_base::failure. TInputFile opens the path and owns the buffer.
 */
#include "common/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ios>

#include "common/errors.h"
#include "common/text.h"

namespace {

constexpr std::size_t kRawSize = 1 << 16;   // bytes read from the file at a time
constexpr std::size_t kTextSize = 1 << 18;  // inflated bytes handed out at a time

// Thrown from underflow, so an istream with exceptions set for badbit passes it on to whoever is
// reading.
[[noreturn]] void damaged(const char* what) { throw std::ios_base::failure(what); }

}  // namespace

TInputBuffer::TInputBuffer(int fd) : fd_(fd), raw_(kRawSize) {}

// inflating_ guards inflateEnd, so a plain file or a failed inflateInit2 never ends a stream zlib
// did not set up.
TInputBuffer::~TInputBuffer() {
    if (inflating_) inflateEnd(&z_);
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TInputBuffer::read_raw() {
    for (;;) {
        const ssize_t n = ::read(fd_, raw_.data(), raw_.size());
        // EINTR means a signal came before any data; the read is retried rather than taken as a
        // failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) damaged("read failed");
        return static_cast<std::size_t>(n);
    }
}

TInputBuffer::int_type TInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!started_) {
        started_ = true;
        // The first two bytes decide; a file shorter than that is plain.
        std::size_t n = 0;
        // read may return fewer bytes than asked, even one, so this loops until two bytes are in
        // or the file ends, keeping everything read in raw_.
        while (n < 2) {
            const ssize_t more = ::read(fd_, raw_.data() + n, raw_.size() - n);
            if (more < 0 && errno == EINTR) continue;
            if (more < 0) damaged("read failed");
            if (more == 0) break;
            n += static_cast<std::size_t>(more);
        }
        if (n >= 2 && static_cast<unsigned char>(raw_[0]) == 0x1f &&
            static_cast<unsigned char>(raw_[1]) == 0x8b) {
            gzip_ = true;
            // Window bits 15 plus 16 make zlib expect a gzip header and trailer rather than a zlib
            // one.
            if (inflateInit2(&z_, 15 + 16) != Z_OK) damaged("zlib could not start");
            inflating_ = true;
            member_open_ = true;
            // The bytes already read, the two magic bytes included, become zlib's first input, so
            // nothing has to be read twice.
            z_.next_in = reinterpret_cast<Bytef*>(raw_.data());
            z_.avail_in = static_cast<uInt>(n);
            text_.resize(kTextSize);
            return inflate_more();
        }
        if (n == 0) return traits_type::eof();
        // A one-byte file such as a lone 0x1f reaches here and is handed out as that byte.
        setg(raw_.data(), raw_.data(), raw_.data() + n);
        return traits_type::to_int_type(*gptr());
    }
    // After the first call the mode is fixed for the rest of the file.
    if (gzip_) return inflate_more();
    const std::size_t n = read_raw();
    if (n == 0) return traits_type::eof();
    setg(raw_.data(), raw_.data(), raw_.data() + n);
    return traits_type::to_int_type(*gptr());
}

TInputBuffer::int_type TInputBuffer::inflate_more() {
    for (;;) {
        // New input is read only when zlib has used all it had and has no inflated bytes waiting
        // behind a full output buffer.
        if (z_.avail_in == 0 && !pending_) {
            const std::size_t n = read_raw();
            if (n == 0) {
                // The file ending inside a member means the stream was cut; ending between members
                // is the normal end.
                if (member_open_) damaged("the compressed data end too soon");
                return traits_type::eof();
            }
            z_.next_in = reinterpret_cast<Bytef*>(raw_.data());
            z_.avail_in = static_cast<uInt>(n);
        }
        // Input after a member's end is parsed as a new gzip header, so trailing bytes that are
        // not gzip fail as damaged data.
        if (!member_open_) {
            // Another gzip member follows the one that ended.
            if (inflateReset(&z_) != Z_OK) damaged("zlib could not restart");
            member_open_ = true;
        }
        z_.next_out = reinterpret_cast<Bytef*>(text_.data());
        z_.avail_out = static_cast<uInt>(text_.size());
        // Z_BUF_ERROR only means no progress was possible with the input at hand; the loop then
        // reads more.
        const int status = inflate(&z_, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            member_open_ = false;
        else if (status != Z_OK && status != Z_BUF_ERROR)
            damaged("damaged compressed data");
        // A full output buffer may leave inflated bytes inside zlib: they come before more input.
        pending_ = status == Z_OK && z_.avail_out == 0;
        // made is zero when zlib consumed only header bytes or needs more input; the loop goes on
        // instead of reporting end of file.
        const std::size_t made = text_.size() - z_.avail_out;
        if (made > 0) {
            setg(text_.data(), text_.data(), text_.data() + made);
            return traits_type::to_int_type(*gptr());
        }
    }
}

TInputFile::TInputFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from passing to child processes; the buffer made below owns
    // it and closes it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFatalError("\nUnable to open the file: " + path + " (" + failure_reason(errno) +
                          ")");
    buffer_ = std::make_unique<TInputBuffer>(fd);
}
