/*
 * Checks the scanners against tables of input text, expected value and the text left at the
 * cursor, which show where the cursor rule and the conversion rule part ways. It also checks
 * successive reads, overflow to infinity, integer clamping, the fatal condition on empty text and
 * the path routines.
 */
#include "datafiles/scanners.h"
#include "dgdh/tests/fatal_message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

using namespace NearestNeighbour;

namespace {

// One read_float case; the value is checked with EXPECT_FLOAT_EQ.
struct FloatCase {
    const char* text;
    float value;
    const char* rest;  // text left after the cursor
};

// In "-inf" the skip stops at "-" and no digit follows, so the value is 0 and only the minus is
// passed; in "1e+5" the value is 1e5 although the cursor stops at "+5".
const FloatCase kFloatCases[] = {
    {"1.5", 1.5f, ""},     {"  -0.25 x", -0.25f, " x"}, {"+2.5", 2.5f, ""},  // "+" is a separator
    {".5", 5.0f, ""},                                  // "." before the first digit is a separator
    {"-.5", -0.5f, ""},                                // but the minus sign keeps it
    {"abc", 0.0f, ""},                                 // no digits
    {"-", 0.0f, ""},                                   // lone minus: read as 0, passed
    {"- 3", 0.0f, " 3"},   {"1e-6 z", 1e-6f, "-6 z"},  // the cursor stops at the exponent's sign
    {"2E3", 2000.0f, ""},  {"1e+5", 1e5f, "+5"},       // the cursor stops at the exponent's "+"
    {"1.2.3", 1.2f, ""},                               // dots after the number are passed over
    {"3-4", 3.0f, "-4"},   {"0x1A", 0.0f, "x1A"},      // decimal only
    {". 7 .", 7.0f, " ."}, {"-inf", 0.0f, "inf"},       {"1e", 1.0f, ""},
};

}  // namespace

TEST(ReadFloat, ConvertsAndMovesCursor) {
    for (const FloatCase& c : kFloatCases) {
        const char* p = c.text;
        EXPECT_FLOAT_EQ(read_float(p), c.value) << c.text;
        EXPECT_STREQ(p, c.rest) << c.text;
    }
}

// The fourth read finds no digit left, returns 0 and leaves the cursor at the end.
TEST(ReadFloat, ReadsSuccessiveNumbersAndOverflowsToInfinity) {
    const char* p = "  -1.10  . 2.5e1\t+7";
    EXPECT_FLOAT_EQ(read_float(p), -1.1f);
    EXPECT_FLOAT_EQ(read_float(p), 25.0f);
    EXPECT_FLOAT_EQ(read_float(p), 7.0f);
    EXPECT_FLOAT_EQ(read_float(p), 0.0f);
    EXPECT_STREQ(p, "");
    const char* big = "1e300";
    EXPECT_TRUE(std::isinf(read_float(big)));
    const char* huge = "-1e999";
    const float h = read_float(huge);
    EXPECT_TRUE(std::isinf(h) && h < 0);
}

// Cases "12.7" and "- 5" show that only a minus and digits are passed.
TEST(ScanInt, ConvertsDigitsOnly) {
    struct {
        const char* text;
        int value;
        const char* rest;
    } cases[] = {
        {"42", 42, ""},
        {" -17 x", -17, " x"},
        {"12.7", 12, ".7"},
        {"+8", 8, ""},
        {"abc", 0, ""},
        {"", 0, ""},
        {"- 5", 0, " 5"},
        {"5 5 5 30", 5, " 5 5 30"},
        {"99999999999", INT_MAX, ""},
        {"-99999999999", INT_MIN, ""},
    };
    for (const auto& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(scan_int(p), c.value) << c.text;
        EXPECT_STREQ(p, c.rest) << c.text;
    }
}

// Leading non-digits are skipped; "abc" is not empty, so it reads 0 without the fatal check.
TEST(ReadInt, ReadsLikeScanIntWhenTextIsLeft) {
    const char* p = "x -3";
    EXPECT_EQ(read_int(p), -3);
    const char* q = "abc";
    EXPECT_EQ(read_int(q), 0);
}

// The fatal condition is caught as an exception, so no death test is needed.
TEST(ReadInt, EmptyTextIsAFatalCondition) {
    const char* p = "";
    EXPECT_EQ(fatal_test::fatal_message([&] { read_int(p); }),
              "\nError SimpleParams::read_int(): wrong parameter!");
}

TEST(DataDirectory, NormalisesAndSplitsPaths) {
    EXPECT_EQ(normalise_directory(""), "./");
    EXPECT_EQ(normalise_directory("data/mfold"), "data/mfold/");
    EXPECT_EQ(normalise_directory("data/mfold/"), "data/mfold/");
    EXPECT_EQ(normalise_directory("C:\\lib\\mfold\\"), "C:\\lib\\mfold\\");
    // A backslash path without a trailing separator gets "/" appended.
    EXPECT_EQ(normalise_directory("C:\\lib\\mfold"), "C:\\lib\\mfold/");
    EXPECT_EQ(directory_of("/usr/lib/libveltrane.so"), "/usr/lib/");
    EXPECT_EQ(directory_of("C:\\lib\\veltrane.dll"), "C:\\lib\\");
    EXPECT_EQ(directory_of("C:\\lib/x\\veltrane.dll"), "C:\\lib/x\\");
    EXPECT_EQ(directory_of("veltrane.dll"), "");
}
