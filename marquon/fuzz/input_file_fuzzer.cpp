// Arbitrary bytes through the input reader: plain bytes must come back unchanged; bytes that
// begin as gzip must inflate or raise std::ios_base::failure. Anything else, a sanitizer report
// or a broken invariant is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>

#include "common/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("input", MFD_CLOEXEC);
    if (fd < 0) return 0;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    TInputBuffer buffer(fd);  // closes fd
    std::string text;
    try {
        for (int c; (c = buffer.sbumpc()) != std::char_traits<char>::eof();)
            text.push_back(static_cast<char>(c));
    } catch (const std::ios_base::failure&) {
        if (!buffer.compressed()) std::abort();  // plain bytes always read
        return 0;
    }
    if (!buffer.compressed() && text != std::string(reinterpret_cast<const char*>(data), size))
        std::abort();
    return 0;
}
