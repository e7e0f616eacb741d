#include "alignment/multi_align.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <sstream>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/tests/fatal_message.h"
#include "table_labels.h"

namespace {

// Writes text to a fresh file under the test's temporary directory and returns its path.
std::string write_file(const std::string& text) {
    static int counter = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = ::testing::TempDir() + "marquon_aln_" + info->test_suite_name() + "_" +
                             info->name() + "_" + std::to_string(counter++) + ".txt";
    std::string name = path;
    std::replace(name.begin() + static_cast<long>(::testing::TempDir().size()), name.end(), '/',
                 '_');
    std::ofstream out(name, std::ios::binary);
    out << text;
    return name;
}

using GroupList = std::vector<std::pair<std::string, int>>;

// Name and number of sequences of every group, in group order.
GroupList groups_of(const MultiAlign& aln) {
    GroupList groups;
    for (int g = 0; g < aln.group_count(); ++g)
        groups.emplace_back(aln.group_name(g), aln.group_size(g));
    return groups;
}

// The character of each row holding a count for group g in column i, one text per column.
std::vector<std::string> group_chars(const MultiAlign& aln, unsigned g) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < aln.length(); ++i) {
        const ColumnTable t = aln.column_table(i);
        std::string chars;
        for (unsigned c = 0; c < t.cols(); ++c) {
            if (t.col_label(c) != g) continue;
            for (unsigned r = 0; r < t.rows(); ++r)
                if (t.cell(r, c) > 0) chars.push_back(t.row_label(r));
        }
        out.push_back(chars);
    }
    return out;
}

}  // namespace

TEST(MultiAlign, GroupHeadersNameTheGroups) {
    const MultiAlign aln(
        write_file("Title line of the file\n=Group A\n>s1\nACGT\n>s2\nACGA\n=Group "
                   "B\n>s3\nTCGA\n>s4\nTCGT\n"));
    EXPECT_EQ(groups_of(aln), (GroupList{{"Group A", 2}, {"Group B", 2}}));
    EXPECT_EQ(aln.group_name(2), "");
    EXPECT_EQ(aln.group_name(-1), "");
    EXPECT_EQ(aln.group_size(5), 0);
    ASSERT_EQ(aln.length(), 4u);

    const ColumnTable first = aln.column_table(0);
    EXPECT_EQ(row_labels(first), "at");
    EXPECT_EQ(col_labels(first), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(first.cells(), (std::vector<float>{2, 0, 0, 2}));
    const ColumnTable last = aln.column_table(3);
    EXPECT_EQ(row_labels(last), "at");
    EXPECT_EQ(last.cells(), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(aln.column(3)->group_count(), 2);
}

TEST(MultiAlign, HeaderNameIsTheTextAfterTheRunOfEquals) {
    const MultiAlign aln(write_file("  \t===  My group \n>s\nA\n==\n>t\nC\n"));
    EXPECT_EQ(groups_of(aln), (GroupList{{"  My group ", 1}, {"", 1}}));
}

TEST(MultiAlign, SequenceTextSplitOverLinesAndMixedCase) {
    // Spaces, digits, asterisks and line ends take no position; upper and lower case are one base.
    const MultiAlign aln(write_file(">s1\n 1 AC gt\n\n10 a*\n>s2\nacgTA\n"));
    ASSERT_EQ(aln.length(), 5u);
    const std::vector<std::string> expected{"a", "c", "g", "t", "a"};
    EXPECT_EQ(group_chars(aln, 0), expected);
    EXPECT_EQ(aln.column_table(2).cells(), (std::vector<float>{2}));
}

TEST(MultiAlign, LeadingGapColumnsKeepFilePositions) {
    const MultiAlign aln(write_file(">s1\n-----ACG\n>s2\n.....TCG\n"));
    ASSERT_EQ(aln.length(), 3u);
    EXPECT_EQ(aln.column(0)->position(), 5);  // 6 in reports
    EXPECT_EQ(aln.column(2)->position(), 7);
    EXPECT_EQ(aln.column(3), nullptr);
}

TEST(MultiAlign, TerminalGapsOfOneSequenceCoveredByAnother) {
    const MultiAlign aln(write_file(">s1\nACGT--\n>s2\n--TTGG\n"));
    EXPECT_EQ(aln.length(), 6u);
}

TEST(MultiAlign, InternalGapsRecordedTerminalGapsNot) {
    const MultiAlign aln(write_file("=A\n>s1\nAAAAAAAA\n=B\n>s2\nAC--GT\n=C\n>s3\n--ACGT--\n"));
    ASSERT_EQ(aln.length(), 8u);
    EXPECT_EQ(group_chars(aln, 1),
              (std::vector<std::string>{"a", "c", "-", "-", "g", "t", "", ""}));
    EXPECT_EQ(group_chars(aln, 2), (std::vector<std::string>{"", "", "a", "c", "g", "t", "", ""}));
    EXPECT_EQ(col_labels(aln.column_table(0)), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(col_labels(aln.column_table(7)), (std::vector<unsigned>{0}));
}

TEST(MultiAlign, SequencesBeforeFirstHeaderFormGroupZero) {
    const MultiAlign aln(write_file(">s1\nAC\n>s2\nAC\n=First named\n>s3\nGG\n"));
    EXPECT_EQ(groups_of(aln), (GroupList{{"", 2}, {"First named", 1}}));
    EXPECT_EQ(aln.column_table(0).cells(), (std::vector<float>{2, 0, 0, 1}));
}

TEST(MultiAlign, HeaderCharacterAnywhereEndsTheSequence) {
    // The '>' and '=' inside sequence text open the next sequence and the next group.
    const MultiAlign aln(write_file("=G1\n>s1\nACGT>s2\nACGA =G2\n>s3\nTTTT\n"));
    EXPECT_EQ(groups_of(aln), (GroupList{{"G1", 2}, {"G2", 1}}));
    EXPECT_EQ(aln.length(), 4u);
    EXPECT_EQ(aln.column_table(3).cells(),
              (std::vector<float>{1, 0, 1, 1}));  // a: (1, 0), t: (1, 1)
}

TEST(MultiAlign, LongLinesAreReadWhole) {
    // An ignored line and a sequence name longer than 255 characters, with '=' beyond that
    // length, create no group; a long group name is kept whole; a long sequence line counts whole.
    const std::string ignored = std::string(300, 'x') + "=not a group";
    const std::string seq_name = std::string(400, 'n') + "=not a group either";
    const std::string group_name = std::string(1000, 'g');
    std::string sequence;
    for (int i = 0; i < 5000; ++i) sequence.push_back("ACGT"[i % 4]);
    const MultiAlign aln(write_file(ignored + "\n=" + group_name + "\n>" + seq_name + "\n" +
                                    sequence + "\n>" + seq_name + "\n" + sequence + "\n"));
    EXPECT_EQ(groups_of(aln), (GroupList{{group_name, 2}}));
    EXPECT_EQ(aln.length(), 5000u);
    EXPECT_EQ(aln.column_table(4999).cells(), (std::vector<float>{2}));
    EXPECT_EQ(row_labels(aln.column_table(4999)), "t");
}

TEST(MultiAlign, CarriageReturnsAreNotPartOfNames) {
    const MultiAlign aln(
        write_file("title\r\n=Group A\r\n>s1\r\nAC\r\nGT\r\n=Group B \r\n>s2\r\nACGA\r\n"));
    EXPECT_EQ(groups_of(aln), (GroupList{{"Group A", 1}, {"Group B ", 1}}));
    EXPECT_EQ(aln.length(), 4u);
    EXPECT_EQ(group_chars(aln, 0), (std::vector<std::string>{"a", "c", "g", "t"}));
}

TEST(MultiAlign, GroupWithoutSequencesKeepsNumbersAndNamesInStep) {
    const MultiAlign aln(write_file("=A\n>s1\nAC\n=B\n=C\n>s2\nGT\n=D\n"));
    // The last group is listed even without sequences.
    EXPECT_EQ(groups_of(aln), (GroupList{{"A", 1}, {"B", 0}, {"C", 1}, {"D", 0}}));
    const ColumnTable t = aln.column_table(0);
    EXPECT_EQ(col_labels(t), (std::vector<unsigned>{0, 2}));
    EXPECT_EQ(aln.group_name(t.col_label(1)), "C");
}

TEST(MultiAlign, NonTextBytesAreSkipped) {
    const std::string text = std::string(">s\x01\xff", 4) + std::string("\0\n\x80\xfe", 4) + "AC" +
                             std::string("\xff\0\t", 3) + "GT\n";
    const MultiAlign aln(write_file(text));
    EXPECT_EQ(aln.length(), 4u);
    EXPECT_EQ(group_chars(aln, 0), (std::vector<std::string>{"a", "c", "g", "t"}));
}

TEST(MultiAlign, ColumnTableOutOfRangeIsEmpty) {
    const MultiAlign aln(write_file(">s\nAC\n>t\nAG\n"));
    EXPECT_EQ(aln.column_table(2).rows(), 0u);
    EXPECT_EQ(aln.column_table(2).cols(), 0u);
    EXPECT_EQ(aln.column(2), nullptr);
    EXPECT_NE(aln.column(1), nullptr);
}

// ---- fatal input errors ----

// The fatal error's message, or "none" when the alignment is read.
std::string read_error(const std::string& path) {
    return fatal_message([&] { MultiAlign aln(path); });
}

struct FatalCase {
    const char* name;
    std::string text;
    const char* message;
};

class MultiAlignFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(MultiAlignFatal, RaisesTheFatalError) {
    EXPECT_EQ(read_error(write_file(GetParam().text)), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiAlignFatal,
    ::testing::Values(
        FatalCase{"ConstantGap", ">s1\nAC----\n>s2\n----GT\n",
                  "\nError MultiAlign::MultiAlign(): There is a constant gap in alignment!"},
        FatalCase{"EmptyFile", "",
                  "\nError MultiAlign::MultiAlign(): There are no sequences in alignment!"},
        FatalCase{"NoSequenceHeader", "title\n=Group A\nACGT\n",
                  "\nError MultiAlign::MultiAlign(): There are no sequences in alignment!"},
        FatalCase{"BinaryJunk", std::string("\0\x01\x7f\x80\xff\n\xfe\xc3\xa9\0\0", 11),
                  "\nError MultiAlign::MultiAlign(): There are no sequences in alignment!"},
        FatalCase{"OnlyGaps", ">s1\n----\n>s2\n..\n",
                  "\nError MultiAlign::MultiAlign(): There are no columns in alignment!"},
        FatalCase{"HeadersOnly", ">s1\n>s2\n=G\n>s3",
                  "\nError MultiAlign::MultiAlign(): There are no columns in alignment!"},
        FatalCase{
            "CarriageReturnsAlone", "=A\r>s1\rAC\r=B\r>s2\rGT\r",
            "\nError MultiAlign::MultiAlign(): lines end in carriage returns alone; write the "
            "file with LF or CRLF line ends"}),
    [](const ::testing::TestParamInfo<FatalCase>& p) { return std::string(p.param.name); });

TEST(MultiAlignFatalFile, MissingFileOrFolder) {
    const std::string missing = ::testing::TempDir() + "no_such_dir/missing.aln";
    EXPECT_EQ(read_error(missing),
              "\nUnable to open the file: " + missing + " (no such file or folder)");
    // A folder opens but cannot be read: a read error, not an abort.
    EXPECT_EQ(read_error(::testing::TempDir()),
              "\nUnable to read the file: " + ::testing::TempDir());
}

TEST(MultiAlignFatalFile, RandomBytesNeverCrash) {
    // Random bytes with sequence headers: either an alignment or a clear error, never a crash.
    std::mt19937 gen(12345);
    int read = 0, refused = 0;
    for (int round = 0; round < 20; ++round) {
        std::string text = ">";
        for (int i = 0; i < 2000; ++i) text.push_back(static_cast<char>(gen() & 0xff));
        std::istringstream in(text);
        std::ostringstream warnings;
        try {
            MultiAlign aln(in, "random", warnings);
            for (unsigned i = 0; i < aln.length(); ++i) aln.column_table(i);
            ++read;
        } catch (const EFatalError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("\nError MultiAlign::MultiAlign(): ", 0), 0u);
            ++refused;
        }
    }
    EXPECT_EQ(read + refused, 20);
}

// ---- reading from a stream ----

TEST(MultiAlignStream, SameAlignmentAsFromTheFile) {
    const std::string text = "=A\n>s1\nAC-T\n>s2\nAGGT\n=B\n>s3\nTTxT\n";
    std::istringstream in(text);
    std::ostringstream warnings;
    const MultiAlign from_stream(in, "stdin", warnings);
    ::testing::internal::CaptureStderr();
    const MultiAlign from_file(write_file(text));
    const std::string file_warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(groups_of(from_stream), groups_of(from_file));
    ASSERT_EQ(from_stream.length(), from_file.length());
    for (unsigned i = 0; i < from_file.length(); ++i) {
        EXPECT_EQ(from_stream.column_table(i).cells(), from_file.column_table(i).cells());
        EXPECT_EQ(from_stream.column(i)->position(), from_file.column(i)->position());
    }
    // Warnings go to the stream given, not to standard error.
    EXPECT_EQ(warnings.str(), "\nWrong base accounted: x in alignment position=2 group=1");
    EXPECT_EQ(file_warnings, warnings.str());
}

TEST(MultiAlignStream, ErrorsAreRaisedNotExited) {
    std::istringstream in(">s1\nAC----\n>s2\n----GT\n");
    std::ostringstream warnings;
    EXPECT_THROW(MultiAlign(in, "stdin", warnings), EFatalError);
}

// Bytes of heap in use, by the C library allocator's count.
std::size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// One sequence made of `gaps` leading gaps and "ACGT", produced block by block; it samples the
// heap in use when the reader reaches the end of the input, before the alignment is checked.
class LeadingGapStream : public std::streambuf {
  public:
    explicit LeadingGapStream(long long gaps) : gaps_(gaps) {}
    std::size_t heap_at_end = 0;

  protected:
    int_type underflow() override {
        std::string piece;
        if (phase_ == 0) {
            piece = ">s\n";
            phase_ = 1;
        } else if (phase_ == 1 && gaps_ > 0) {
            const long long n = std::min<long long>(gaps_, 65536);
            piece.assign(static_cast<std::size_t>(n), '-');
            gaps_ -= n;
        } else if (phase_ == 1) {
            piece = "ACGT\n";
            phase_ = 2;
        } else {
            heap_at_end = heap_in_use();
            return traits_type::eof();
        }
        buffer_.assign(piece.begin(), piece.end());
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        return traits_type::to_int_type(buffer_[0]);
    }

  private:
    long long gaps_;
    int phase_ = 0;
    std::vector<char> buffer_;
};

TEST(MultiAlignStream, LeadingGapsCostNoMemoryPerGap) {
    // 40 million leading gaps; a slot pointer per gap would hold 320 MB at the end of input.
#if defined(__SANITIZE_ADDRESS__)
    const long long gaps = 4'000'000;  // the reading only: the allocator count is not kept
#else
    const long long gaps = 40'000'000;
    const std::size_t before = heap_in_use();
#endif
    LeadingGapStream buf(gaps);
    std::istream in(&buf);
    std::ostringstream warnings;
    const MultiAlign aln(in, "gaps", warnings);
    ASSERT_EQ(aln.length(), 4u);
    EXPECT_EQ(aln.column(0)->position(), gaps);
    EXPECT_EQ(aln.column_table(3).cells(), (std::vector<float>{1}));
    EXPECT_EQ(row_labels(aln.column_table(3)), "t");
#if !defined(__SANITIZE_ADDRESS__)
    // The C library's count (AddressSanitizer has an allocator of its own).
    EXPECT_LT(buf.heap_at_end, before + (std::size_t{1} << 20));
#endif
}
