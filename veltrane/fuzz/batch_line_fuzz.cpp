// libFuzzer target: a batch file of the veltrane program, read as the program reads it (its own
// record reader and field split, the concentration words), the library's rules of the strand
// forms and the self-complementary test on its strands, and written in both batch forms. Checks,
// beside the sanitizers: the fields put back together give the line, a partner converted twice is
// the strand again, and every output line is one row of clean UTF-8 without control bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/batch_writer.h"
#include "cli/batch_input.h"
#include "cli/line_reader.h"
#include "duplex/duplex.h"
#include "thd_correct/concentration.h"

namespace {

using namespace veltrane_cli;

// The partner strand p in the aligned form (the library's rule); false when it holds a gap.
bool aligned_of(std::string_view p, std::string& out) {
    out.assign(p.size(), '\0');
    return NearestNeighbour::partner_to_aligned(p.data(), static_cast<std::uint32_t>(p.size()),
                                                &out[0]);
}

bool self_complementary(std::string_view s1, std::string_view s2) {
    return NearestNeighbour::is_self_complementary(s1.data(), s2.data(),
                                                   static_cast<std::uint32_t>(s1.size()));
}

void require(bool condition) {
    if (!condition) std::abort();
}

// Independent check of the writer's output: well-formed UTF-8, no control bytes but the
// line feeds, and as many line feeds as rows.
void check_output(const char* text, std::size_t size, std::size_t rows) {
    std::size_t lines = 0;
    for (std::size_t k = 0; k < size;) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c == '\n') ++lines;
        if (c < 0x80) {
            require(c >= 0x20 || c == '\n');
            ++k;
            continue;
        }
        const std::size_t n = (c & 0xE0) == 0xC0   ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        require(n != 0 && k + n <= size);
        std::uint32_t cp = c & (0x7F >> n);
        for (std::size_t i = 1; i < n; ++i) {
            const unsigned char t = static_cast<unsigned char>(text[k + i]);
            require((t & 0xC0) == 0x80);
            cp = (cp << 6) | (t & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        require(cp >= least[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
        k += n;
    }
    require(lines == rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input as a file descriptor, the way the program reads a batch file.
    const int fd = memfd_create("batch", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return 0;
    }
    char* table = nullptr;
    char* json = nullptr;
    std::size_t table_size = 0, json_size = 0, rows = 0;
    std::FILE* table_out = open_memstream(&table, &table_size);
    std::FILE* json_out = open_memstream(&json, &json_size);
    {
        TBatchWriter table_writer(table_out, TFormat::tsv, 4096);
        TBatchWriter json_writer(json_out, TFormat::json, 4096);
        TLineReader in(fd, [&] {
            table_writer.flush();
            json_writer.flush();
        });
        std::string_view line;
        std::string aligned, back, error;
        TDuplexValues values;
        std::size_t line_no = 0;
        while (next_record(in, line, line_no)) {
            require(line.find('\n') == std::string_view::npos && !line.empty() &&
                    line.front() != '#');
            float c = 0;
            if (NearestNeighbour::read_concentration(NearestNeighbour::kQOligo, line, c, error) !=
                NearestNeighbour::kConcentrationRefused)
                require(std::isfinite(c) && c >= 0 && c <= 0.1f);
            std::string_view id, s1, s2;
            ++rows;
            if (!split_batch_line(line, id, s1, s2, error) ||
                !NearestNeighbour::check_lengths(static_cast<std::uint32_t>(s1.size()),
                                                 static_cast<std::uint32_t>(s2.size()), error)) {
                table_writer.malformed_row(id, error);
                json_writer.malformed_row(id, error);
                continue;
            }
            if (s2.data() == s1.data())  // id<TAB>strand: the strand's perfect complement
                require(std::string(id) + '\t' + std::string(s1) == line);
            else
                require(std::string(id) + '\t' + std::string(s1) + '\t' + std::string(s2) == line);
            // Self-complementary: strand 1 without gaps is strand 2's partner without gaps.
            std::string bare1, bare2;
            for (char ch : s1)
                if (ch != '-')
                    bare1 += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
            for (char ch : s2)
                if (ch != '-') bare2 += ch;
            require(aligned_of(bare2, aligned));
            require(self_complementary(s1, s2) == (!bare1.empty() && bare1 == aligned));
            // Converting a partner twice gives the strand back, in lower case.
            if (aligned_of(s2, aligned)) {
                require(aligned_of(aligned, back));
                for (std::size_t k = 0; k < s2.size(); ++k) {
                    const char ch = s2[k];
                    require(back[k] ==
                            (ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch));
                }
            }
            values.valid = self_complementary(s1, s2);
            values.messages = static_cast<std::int32_t>(s1.size());
            table_writer.row(id, values);
            json_writer.row(id, values);
        }
        require(in.error() == 0);
        require(table_writer.flush() && json_writer.flush());
    }
    std::fclose(table_out);
    std::fclose(json_out);
    check_output(json, json_size, rows);
    std::free(table);
    std::free(json);
    close(fd);
    return 0;
}
