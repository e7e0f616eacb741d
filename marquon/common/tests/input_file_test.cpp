// Input files read the same whether plain or gzip-compressed.
#include "common/input_file.h"

#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <ios>
#include <istream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"

namespace {

// A gzip member holding text, made by zlib's own writer.
std::string gzip_of(const std::string& text) {
    const std::string path = ::testing::TempDir() + "input_file_" + std::to_string(::getpid());
    gzFile out = gzopen(path.c_str(), "wb9");
    if (out == nullptr) return std::string();
    if (!text.empty()) gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return bytes;
}

// Writes bytes to a file and reads it back through TInputFile.
std::string read_back(const std::string& bytes) {
    const std::string path = ::testing::TempDir() + "input_file_in_" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary) << bytes;
    TInputFile file(path);
    std::istream in(&file.buffer());
    in.exceptions(std::ios::badbit);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return text;
}

TEST(InputFile, PlainAndCompressedReadTheSame) {
    // Longer than one read and one inflated buffer (64 KiB and 256 KiB), with bytes of every
    // value, so that no boundary and no byte is special.
    std::string long_text;
    for (int i = 0; i < 700000; ++i)
        long_text.push_back(static_cast<char>((i * 131 + i / 7) % 256));
    const std::string cases[] = {"",       "\x1f", "\x8b\x1f", ">a\nACGT\n", "=A\n>s\nac-gt\n\x8b",
                                 long_text};
    for (const std::string& text : cases) {
        EXPECT_EQ(read_back(text), text) << text.size();
        EXPECT_EQ(read_back(gzip_of(text)), text) << text.size();
    }
    // Members one after another (as `cat a.gz b.gz` makes) read as one text.
    EXPECT_EQ(read_back(gzip_of(">a\nAC\n") + gzip_of(">b\nGT\n")), ">a\nAC\n>b\nGT\n");
}

TEST(InputFile, DamagedCompressedDataIsAReadError) {
    const std::string whole = gzip_of(std::string(5000, 'a') + "\n");
    std::string flipped = whole;
    flipped[whole.size() / 2] = static_cast<char>(flipped[whole.size() / 2] ^ 0x55);
    // Cut before its end, a byte changed, text after it, the two first bytes of gzip alone.
    for (const std::string& bytes :
         {whole.substr(0, whole.size() - 9), flipped, whole + "trailing text", whole.substr(0, 2)})
        EXPECT_THROW(read_back(bytes), std::ios_base::failure) << bytes.size();
    EXPECT_THROW(TInputFile("/nonexistent-dir/in.aln"), EFatalError);
}

}  // namespace
