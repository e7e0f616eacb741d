// Reaction conditions: defaults, the two ways of setting them, derived terms, MChip coefficients.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dgdh/fatal.h"
#include "thd_correct/concentration.h"
#include "thd_correct/ThDCorrections.h"
#include "conditions.h"

// Declared with C linkage, these report the size of the record and the offset of its OligBot field
// as the C side lays them out. CAndCppSeeTheSameRecord compares both with fixed numbers, so a
// layout change on either side fails that test.
extern "C" std::size_t treactionconditions_c_size(void);
extern "C" std::size_t treactionconditions_c_offset_bot(void);

namespace {

using NearestNeighbour::TdGdH;
using NearestNeighbour::ThDCorrections;

// This is the gas constant that the expected R ln C values are built from. It must match the
// constant the class uses to within the 1e-9 tolerances below.
constexpr double kR = 1.9872e-3;  // kcal/(mol K)

using thd_test::conditions;

// Compares the raw bytes of two records, reserved bytes and any padding included. A change to any
// field is caught, and NaN fields compare by bit pattern rather than always unequal.
bool same_bytes(const TReactionConditions& a, const TReactionConditions& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ReactionConditions, CAndCppSeeTheSameRecord) {
    // The record is 28 bytes with OligBot at offset 24. Any field added, moved or resized on the C
    // side changes one of these numbers.
    EXPECT_EQ(treactionconditions_c_size(), 28u);
    EXPECT_EQ(treactionconditions_c_offset_bot(), 24u);
    // Little-endian bytes of a known record.
    TReactionConditions c = conditions(1.0f, 0, 0, 4);
    unsigned char bytes[28];
    std::memcpy(bytes, &c, sizeof bytes);
    // 1.0f in IEEE single precision is 0x3f800000, which is stored little-endian as 00 00 80 3f.
    // Matching the first four bytes shows that Na sits at offset 0.
    const unsigned char one[4] = {0x00, 0x00, 0x80, 0x3f};  // 1.0f
    EXPECT_EQ(std::memcmp(bytes, one, 4), 0);
    // The strand factor 4 passed to conditions() lands in byte 12, so OligCFactor is a single byte
    // at that offset.
    EXPECT_EQ(bytes[12], 4);
}

// A fresh object holds 1 M Na+, no Mg or dNTP, 1e-4 mol/l of oligo and factor 4, and its derived
// terms agree with those values.
TEST(ThDCorrections, Defaults) {
    const ThDCorrections t;
    const TReactionConditions c = t.get_conditions();
    EXPECT_EQ(c.Na, 1.0f);
    EXPECT_EQ(c.Mg, 0.0f);
    EXPECT_EQ(c.Olig, 0.0001f);
    EXPECT_EQ(c.OligCFactor, 4);
    EXPECT_EQ(c.dNTP, 0.0f);
    EXPECT_EQ(c.OligTop, 0.0f);
    EXPECT_EQ(c.OligBot, 0.0f);
    // Worked: ln(0.0001/4) = ln(2.5e-5) = -10.59663, and -10.59663 × 1.9872e-3 = -0.0210576.
    EXPECT_NEAR(t.RlnC(), -0.0210576325, 1e-9);  // 1.9872e-3 * ln(0.0001 / 4)
    EXPECT_EQ(t.lnNa(), 0.0);
    EXPECT_EQ(t.Tref(), 310.15f);
    // At 1 M Na+ ln Na is 0, so the salt term is 0 for every pair count, including 0, where N - 1
    // wraps (see SaltEntropy).
    for (std::uint32_t n : {0u, 1u, 20u, 1000u}) EXPECT_EQ(t.salt_entropy(n), 0.0) << n;
    float g[2], h[2];
    // Type 0 means identity coefficients: dG' = 1·dG + 0 and dH' = 1·dH + 0.
    EXPECT_EQ(t.getMChip_corrections(g, h), 0);
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_EQ(g[1], 0.0f);
    EXPECT_EQ(h[0], 1.0f);
    EXPECT_EQ(h[1], 0.0f);
    // With factor 4 and no OligTop or OligBot, each strand gets half of Olig, here 5e-5 mol/l.
    double ca = 0, cb = 0;
    t.strand_concentrations(ca, cb);
    EXPECT_DOUBLE_EQ(ca, double(0.0001f) / 2);
    EXPECT_DOUBLE_EQ(cb, double(0.0001f) / 2);
}

// init resets every condition to its default except Olig, and it resets the MChip type to 0. A
// zero or negative argument falls back to the default 1e-4, not to the 2e-6 set just before.
TEST(ThDCorrections, InitTakesAPositiveOligoConcentrationOnly) {
    ThDCorrections t;
    ASSERT_EQ(t.set_conditions(conditions(0.05f, 0.0015f, 1e-6f, 2)), 0);
    t.setMChip_corrections(1);
    t.init(2e-6f);
    EXPECT_TRUE(same_bytes(t.get_conditions(), conditions(1.0f, 0, 2e-6f, 4)));
    // 2e-6f is widened to double before it is divided by 4.0, so the expected value carries the
    // float rounding of the stored Olig.
    EXPECT_NEAR(t.RlnC(), kR * std::log(2e-6f / 4.0), 1e-9);  // R is held in single precision
    EXPECT_EQ(t.lnNa(), 0.0);
    EXPECT_EQ(t.MChip_type(), 0);
    for (float c : {0.0f, -1.0f}) {
        t.init(c);
        EXPECT_EQ(t.get_conditions().Olig, 0.0001f) << c;
    }
}

// set_conditions refuses softly and leaves everything as it was.
TEST(ThDCorrections, SetConditionsRefusals) {
    // The messages are compared as whole strings, including the leading newline and the exact
    // wording the class prints. Any change to the text fails the test.
    const std::string na_mg =
        "\nError ThDCorrections::set_conditions(): At least one of thease parameters has to be set "
        "up: [Na+],[Mg++]!";
    const std::string olig =
        "\nError ThDCorrections::set_conditions(): This parameter has to be set up:[COlig]!";
    const std::string wrong = "\nError ThDCorrections::set_conditions(): Wrong values!";
    const std::string no_cation =
        "\nError ThDCorrections::set_conditions(): no free cation: [Na+] is 0 and the dNTP bind "
        "all of the [Mg++]; no melting temperature exists under these conditions!";
    // result 1 means a required value is missing (salt or oligo), and 2 means a value is present
    // but not allowed.
    struct Case {
        const char* what;
        TReactionConditions c;
        int result;
        const std::string& message;
    };
    // Salt is checked before oligo. NaN Na alone counts as no salt (1), but NaN Na beside Mg is a
    // wrong value (2). A NaN oligo counts as a missing oligo (1), while an infinite one is a wrong
    // value (2).
    const Case cases[] = {
        {"no salt", conditions(0, 0, 1e-6f), 1, na_mg},
        {"negative Na, no Mg", conditions(-1, 0, 1e-6f), 1, na_mg},
        // Every magnesium ion bound by dNTP and no sodium: no salt model gives a value.
        {"Mg below dNTP without Na", conditions(0, 0.0015f, 1e-6f, 4, 0.002f), 2, no_cation},
        {"Mg equal to dNTP without Na", conditions(0, 0.001f, 1e-6f, 4, 0.001f), 2, no_cation},
        {"salt checked before oligo", conditions(0, 0, 0), 1, na_mg},
        {"no oligo", conditions(0.05f, 0, 0), 1, olig},
        {"negative oligo", conditions(0.05f, 0, -1e-6f), 1, olig},
        {"negative Mg", conditions(0.05f, -0.001f, 1e-6f), 2, wrong},
        {"negative dNTP", conditions(0.05f, 0.001f, 1e-6f, 4, -0.001f), 2, wrong},
        {"negative OligTop", conditions(0.05f, 0, 1e-6f, 4, 0, -1e-6f, 1e-6f), 2, wrong},
        {"negative OligBot", conditions(0.05f, 0, 1e-6f, 4, 0, 1e-6f, -1e-6f), 2, wrong},
        {"NaN Mg", conditions(0.05f, std::nanf(""), 1e-6f), 2, wrong},
        {"NaN Na without Mg", conditions(std::nanf(""), 0, 1e-6f), 1, na_mg},
        {"NaN Na with Mg", conditions(std::nanf(""), 0.002f, 1e-6f), 2, wrong},
        // A negative or non-finite value would give a NaN or -273.15 melting temperature.
        {"negative Na with Mg", conditions(-1, 0.01f, 1e-6f), 2, wrong},
        {"infinite Na", conditions(INFINITY, 0, 1e-6f), 2, wrong},
        {"infinite Mg", conditions(0.05f, INFINITY, 1e-6f), 2, wrong},
        {"infinite oligo", conditions(0.05f, 0, INFINITY), 2, wrong},
        {"NaN oligo", conditions(0.05f, 0, std::nanf("")), 1, olig},
        {"infinite dNTP", conditions(0.05f, INFINITY, 1e-6f, 4, INFINITY), 2, wrong},
        {"infinite OligTop", conditions(0.05f, 0, 1e-6f, 4, 0, INFINITY, 1e-6f), 2, wrong},
        {"NaN OligBot", conditions(0.05f, 0, 1e-6f, 4, 0, 1e-6f, std::nanf("")), 2, wrong},
        // A strand factor the model does not know is refused, neither replaced nor kept.
        {"factor 3", conditions(1, 0, 1e-6f, 3), 2, wrong},
        {"factor 0", conditions(1, 0, 1e-6f, 0), 2, wrong}};
    ThDCorrections t;
    // 0.5 M Na+ and factor 2 differ from the defaults. A refusal that silently reset to defaults
    // would therefore be caught.
    ASSERT_EQ(t.set_conditions(conditions(0.5f, 0, 2e-6f, 2)), 0);
    const TReactionConditions before = t.get_conditions();
    const double rlnc = t.RlnC(), lnna = t.lnNa();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // stderr is captured around each call so that the exact error text can be checked per
        // case.
        testing::internal::CaptureStderr();
        EXPECT_EQ(t.set_conditions(c.c), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_TRUE(same_bytes(t.get_conditions(), before));
        EXPECT_EQ(t.RlnC(), rlnc);
        EXPECT_EQ(t.lnNa(), lnna);
    }
}

// Each accepted record must be stored byte for byte, apart from the dNTP-excess case, and both
// derived terms must follow from it.
TEST(ThDCorrections, SetConditionsAccepts) {
    struct Case {
        const char* what;
        TReactionConditions in;
        TReactionConditions stored;
        double lnNa;
        double RlnC;
    };
    const double r = kR;
    // Worked for the magnesium cases: 1.5 - 0.2 = 1.3 mM gives 120 × sqrt(1.3) = 136.8 mM, 0.05 +
    // 0.1368 = 0.1868 M and ln = -1.6776. Magnesium alone gives 0.12 × sqrt(0.5) = 0.0849 M. Top
    // 2e-6 and bottom 1e-6 give 2e-6 - 1e-6/2 = 1.5e-6. When only one of top and bottom is
    // non-zero, RlnC falls back to Olig/factor.
    const Case cases[] = {
        {"sodium only", conditions(0.05f, 0, 1e-6f), conditions(0.05f, 0, 1e-6f),
         std::log(double(0.05f)), r * std::log(1e-6f / 4.0)},
        {"factor 2 kept", conditions(1, 0, 1e-6f, 2), conditions(1, 0, 1e-6f, 2), 0,
         r * std::log(1e-6f / 2.0)},
        // [Na_eq] = [Na+] + 120 sqrt([Mg++] - [dNTP]) mmol/l = 0.05 + 0.12 sqrt(1.3) mol/l
        {"magnesium with dNTP", conditions(0.05f, 0.0015f, 2.5e-7f, 4, 0.0002f),
         conditions(0.05f, 0.0015f, 2.5e-7f, 4, 0.0002f), -1.6776040667535774,
         r * std::log(2.5e-7f / 4.0)},
        {"magnesium alone", conditions(0, 0.0015f, 1e-6f, 4, 0.001f),
         conditions(0, 0.0015f, 1e-6f, 4, 0.001f), std::log(0.12 * std::sqrt(0.5)),
         r * std::log(1e-6f / 4.0)},
        // With sodium present a dNTP excess is accepted, then Mg and dNTP are dropped.
        {"dNTP above Mg with sodium", conditions(0.05f, 0.001f, 1e-6f, 4, 0.002f),
         conditions(0.05f, 0, 1e-6f), std::log(double(0.05f)), r * std::log(1e-6f / 4.0)},
        // Strand concentrations: R ln(max - min/2), in either order.
        {"top and bottom", conditions(1, 0, 1e-6f, 4, 0, 2e-6f, 1e-6f),
         conditions(1, 0, 1e-6f, 4, 0, 2e-6f, 1e-6f), 0, r * std::log(1.5e-6)},
        {"bottom and top", conditions(1, 0, 1e-6f, 4, 0, 1e-6f, 2e-6f),
         conditions(1, 0, 1e-6f, 4, 0, 1e-6f, 2e-6f), 0, r * std::log(1.5e-6)},
        {"top alone", conditions(1, 0, 1e-6f, 2, 0, 2e-6f, 0),
         conditions(1, 0, 1e-6f, 2, 0, 2e-6f, 0), 0, r * std::log(1e-6f / 2.0)},
        {"bottom alone", conditions(1, 0, 1e-6f, 4, 0, 0, 2e-6f),
         conditions(1, 0, 1e-6f, 4, 0, 0, 2e-6f), 0, r * std::log(1e-6f / 4.0)}};
    // A fresh object per case keeps one case's stored record from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThDCorrections t;
        EXPECT_EQ(t.set_conditions(c.in), 0);
        // For "dNTP above Mg with sodium" the stored record has Mg and dNTP zeroed, so it differs
        // from the input record.
        EXPECT_TRUE(same_bytes(t.get_conditions(), c.stored));
        EXPECT_NEAR(t.lnNa(), c.lnNa, 2e-7);
        EXPECT_NEAR(t.RlnC(), c.RlnC, 1e-9);
    }
}

// Arbitrary values in the three reserved bytes must come back from get_conditions unchanged after
// set_conditions.
TEST(ThDCorrections, ReservedBytesTravelWithTheRecord) {
    TReactionConditions c = conditions(1, 0, 1e-6f);
    c.reserved[0] = 0xAB, c.reserved[1] = 0xCD, c.reserved[2] = 0xEF;
    ThDCorrections t;
    ASSERT_EQ(t.set_conditions(c), 0);
    EXPECT_TRUE(same_bytes(t.get_conditions(), c));
}

// Worked split of Olig 3e-6: factor 4 gives 1.5e-6 to each strand, and factor 2 gives 2e-6 and
// 1e-6. With both OligTop and OligBot set, those are returned in their own order. With only
// OligTop set, the split falls back to Olig/2 each even at factor 4.
TEST(ThDCorrections, StrandConcentrations) {
    struct Case {
        TReactionConditions c;
        double ca, cb;
    };
    // The float literal is widened to double so the expectations match the single-precision Olig
    // the object stores, within 1e-18.
    const double olig = 3e-6f;
    const Case cases[] = {
        {conditions(1, 0, 3e-6f, 4), olig / 2, olig / 2},
        {conditions(1, 0, 3e-6f, 2), olig * 2 / 3, olig / 3},
        {conditions(1, 0, 3e-6f, 2, 0, 2e-6f, 1e-6f), double(2e-6f), double(1e-6f)},
        {conditions(1, 0, 3e-6f, 4, 0, 1e-6f, 5e-6f), double(1e-6f), double(5e-6f)},
        {conditions(1, 0, 3e-6f, 4, 0, 1e-6f, 0), olig / 2, olig / 2}};
    for (const Case& c : cases) {
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(c.c), 0);
        double ca = 0, cb = 0;
        t.strand_concentrations(ca, cb);
        EXPECT_NEAR(ca, c.ca, 1e-18);
        EXPECT_NEAR(cb, c.cb, 1e-18);
    }
}

// The salt entropy is (N - 1) × 0.368e-3 × ln Na. For 20 pairs at 0.05 M this is 19 × 0.368e-3 ×
// (-2.99573) = -0.020946 kcal/(mol K).
TEST(ThDCorrections, SaltEntropy) {
    ThDCorrections t;
    ASSERT_EQ(t.set_conditions(conditions(0.05f, 0, 1e-6f)), 0);
    const double ln = std::log(double(0.05f));
    EXPECT_NEAR(t.salt_entropy(20), 19 * 0.368e-3 * ln, 1e-15);  // kcal/(mol K)
    // A single pair has no stacks and therefore no salt term.
    EXPECT_EQ(t.salt_entropy(1), 0.0);
    // No columns: N - 1 is an unsigned 32-bit count and wraps to 2^32 - 1.
    EXPECT_NEAR(t.salt_entropy(0), 4294967295.0 * 0.368e-3 * ln, 1e-6);
}

// MChip coefficients are applied as dG' = g[0]·dG + g[1] and dH' = h[0]·dH + h[1].
TEST(ThDCorrections, MChipCorrections) {
    struct Case {
        std::uint8_t type;
        float g[2], h[2];
        double dG, dH;  // applied to (-10, -80)
    };
    // Worked on (-10, -80): type 1 gives -10 + 3.2 = -6.8 and -80 + 24 = -56. Type 2 gives 0.85 ×
    // -10 + 2.33 = -6.17, with dH as for type 1.
    const Case cases[] = {{0, {1, 0}, {1, 0}, -10, -80},
                          {1, {1, 3.2f}, {1, 24}, -6.8, -56},
                          {2, {0.85f, 2.33f}, {1, 24}, -6.17, -56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        ThDCorrections t;
        t.setMChip_corrections(c.type);
        float g[2], h[2];
        EXPECT_EQ(t.getMChip_corrections(g, h), c.type);
        EXPECT_EQ(g[0], c.g[0]);
        EXPECT_EQ(g[1], c.g[1]);
        EXPECT_EQ(h[0], c.h[0]);
        EXPECT_EQ(h[1], c.h[1]);
        TdGdH d(-10, -80);
        // The flags get a non-zero pattern so the test can show that apply_MChip_corrections
        // touches only dG and dH.
        d.flags = 0x81;
        t.apply_MChip_corrections(d);
        EXPECT_NEAR(d.dG, c.dG, 1e-6);
        EXPECT_NEAR(d.dH, c.dH, 1e-6);
        EXPECT_EQ(d.flags, 0x81);
    }
}

// setMChip_user_corrections reports type 3. An unknown type then prints an error and sets the type
// to 0, yet the user coefficients stay in force.
TEST(ThDCorrections, WrongMChipTypeKeepsUserCoefficients) {
    ThDCorrections t;
    const float ug[2] = {0.5f, 1.5f}, uh[2] = {2.0f, -3.0f};
    t.setMChip_user_corrections(ug, uh);
    float g[2], h[2];
    EXPECT_EQ(t.getMChip_corrections(g, h), 3);
    testing::internal::CaptureStderr();
    t.setMChip_corrections(5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nError ThDCorrections::setMChip_corrections(): wrong parameter!");
    EXPECT_EQ(t.getMChip_corrections(g, h), 0);
    EXPECT_EQ(g[0], 0.5f);
    EXPECT_EQ(g[1], 1.5f);
    EXPECT_EQ(h[0], 2.0f);
    EXPECT_EQ(h[1], -3.0f);
    // The coefficients, not the type, decide the correction.
    TdGdH d(-10, -80);
    // Worked: 0.5 × -10 + 1.5 = -3.5 and 2 × -80 - 3 = -163. The user coefficients apply even
    // though the type reads 0.
    t.apply_MChip_corrections(d);
    EXPECT_NEAR(d.dG, -3.5, 1e-9);
    EXPECT_NEAR(d.dH, -163, 1e-9);
}

// Parameter files live in a fresh directory whose path has no "." (the reader cuts a
// path at its first "." when it holds no backslash).
class ResetAllTest : public ::testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array. A failed
    // ASSERT here stops the test before it runs.
    void SetUp() override {
        char templ[] = "/tmp/veltrane_thd_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    // Each recorded file is removed before the directory, because rmdir only removes an empty
    // directory.
    void TearDown() override {
        for (const std::string& f : files_) unlink(f.c_str());
        rmdir(dir_.c_str());
    }
    // Writes <dir>/<name>.prm and returns the path to hand to reset_all (with another extension).
    std::string file(const std::string& name, const std::string& text) {
        // The file is written as .prm but returned with a .txt extension. The tests pass only if
        // reset_all opens <name>.prm for the path it is given.
        const std::string prm = dir_ + "/" + name + ".prm";
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before reset_all reads it.
        std::ofstream(prm) << text;
        // A name reused within one test (FactorFromFile writes "factor" each time) is recorded
        // again. The later unlink of the already removed path simply fails.
        files_.push_back(prm);
        return dir_ + "/" + name + ".txt";
    }
    std::string dir_;
    std::vector<std::string> files_;
};

// Keys are matched in any case ("mg", "OLIG") and may be followed by "=", ":" or a blank. A line
// starting with // is skipped.
TEST_F(ResetAllTest, ReadsTheConditions) {
    ThDCorrections t;
    ASSERT_TRUE(t.reset_all(file("cond",
                                 "// PCR buffer\nNa = 0.05\nmg 0.0015\nOLIG: 2.5e-7\ndNTP 0.0002\n"
                                 "OligCFactor 2\nOligTop 0\nOligBot 0\n")
                                .c_str()));
    EXPECT_TRUE(same_bytes(t.get_conditions(), conditions(0.05f, 0.0015f, 2.5e-7f, 2, 0.0002f)));
    // This is the same lnNa as the set_conditions case with these concentrations, but here the
    // factor is 2.
    EXPECT_NEAR(t.lnNa(), -1.6776040667535774, 2e-7);
    EXPECT_NEAR(t.RlnC(), kR * std::log(2.5e-7f / 2.0), 1e-9);
}

TEST_F(ResetAllTest, AbsentKeysKeepTheirValues) {
    ThDCorrections t;
    ASSERT_EQ(t.set_conditions(conditions(0.5f, 0.002f, 1e-6f, 2, 0.001f)), 0);
    ASSERT_TRUE(t.reset_all(file("olig", "Olig 3e-6\n").c_str()));
    EXPECT_TRUE(same_bytes(t.get_conditions(), conditions(0.5f, 0.002f, 3e-6f, 2, 0.001f)));
    EXPECT_NEAR(t.RlnC(), kR * std::log(3e-6f / 2.0), 1e-9);
}

// The factor read from a file replaces the current one only when it is 1, 2 or 4.
TEST_F(ResetAllTest, FactorFromFile) {
    struct Case {
        const char* text;
        std::uint8_t factor;
    };
    // Factors 3 and 0 and a file without the key all leave factor 2. Factors 4, 2 and 1 replace
    // it.
    const Case cases[] = {{"OligCFactor 3\n", 2}, {"OligCFactor 0\n", 2}, {"Na 1\n", 2},
                          {"OligCFactor 4\n", 4}, {"OligCFactor 2\n", 2}, {"OligCFactor 1\n", 1}};
    for (const Case& c : cases) {
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(conditions(1, 0, 1e-6f, 2)), 0);
        ASSERT_TRUE(t.reset_all(file("factor", c.text).c_str()));
        EXPECT_EQ(t.get_conditions().OligCFactor, c.factor) << c.text;
    }
}

// [Mg++] at or below [dNTP] without sodium leaves no free cation: set_conditions and the
// parameter file both refuse it (the file once dropped Mg and dNTP and kept the previous
// lnNa, so the melting temperatures came from conditions nobody gave).
TEST_F(ResetAllTest, NoFreeCationIsRefusedLikeSetConditions) {
    // These are Mg below dNTP and Mg equal to dNTP, both with no sodium.
    for (const char* text : {"Na 0\nMg 0.0015\ndNTP 0.002\n", "Na 0\nMg 0.001\ndNTP 0.001\n"}) {
        SCOPED_TRACE(text);
        ThDCorrections b;
        ASSERT_EQ(b.set_conditions(conditions(0.5f, 0, 1e-6f)), 0);
        const TReactionConditions before = b.get_conditions();
        // reset_all reports this by throwing TFatalError. Returning normally counts as a failure.
        try {
            b.reset_all(file("mgonly", text).c_str());
            ADD_FAILURE() << "accepted";
        } catch (const NearestNeighbour::TFatalError& e) {
            EXPECT_NE(std::string(e.what()).find("reset_all(): no free cation"), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(same_bytes(b.get_conditions(), before));
        EXPECT_EQ(b.lnNa(), std::log(double(0.5f)));
    }
}

// A file that cannot be opened returns false and prints to stderr instead of throwing. The path is
// printed with its ".cond" extension exactly as passed.
TEST_F(ResetAllTest, MissingFileIsReportedWithThePathAsGiven) {
    ThDCorrections t;
    ASSERT_EQ(t.set_conditions(conditions(0.5f, 0, 1e-6f, 2)), 0);
    const TReactionConditions before = t.get_conditions();
    const std::string path = dir_ + "/absent.cond";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.reset_all(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nError ThDCorrections::reset_all(): unable to open the input file " + path);
    EXPECT_TRUE(same_bytes(t.get_conditions(), before));
}

// A broken file is a fatal condition (the error object carries the message, nothing ends the
// process) and leaves the conditions and their derived terms as they were.
TEST_F(ResetAllTest, BadContentsAreRefusedAndChangeNothing) {
    // Messages are regular expressions, which is why brackets, parentheses and plus signs are
    // escaped.
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Na 0\nMg 0\n",
         "\nError ThDCorrections::reset_all\\(\\): At least one of thease parameters has to be set "
         "up: \\[Na\\+\\],\\[Mg\\+\\+\\]!"},
        {"Na -1\n", "At least one of thease parameters"},
        {"Olig 0\n",
         "\nError ThDCorrections::reset_all\\(\\): This parameter has to be set up:\\[COlig\\]!"},
        {"Na 0\nMg 0\nOlig 0\n", "At least one of thease parameters"},
        {"OligCFactor -2\n", "\nFatal Error ThDCorrections::reset_all\\(\\): Wrong values!"},
        {"Mg -0.001\n", "Fatal Error ThDCorrections::reset_all\\(\\): Wrong values!"},
        {"dNTP -0.001\n", "Wrong values!"},
        {"OligTop -1e-6\n", "Wrong values!"},
        {"OligBot -1e-6\n", "Wrong values!"},
        {"OligCFactor\n", "SimpleParams::read_int\\(\\): wrong parameter!"},
        {"Na 0.05\nOligCFactor\n", "SimpleParams::read_int\\(\\): wrong parameter!"},
        // Negative [Na+] beside [Mg++], and values beyond single precision (read as infinite).
        {"Na -1\nMg 0.01\n", "\nFatal Error ThDCorrections::reset_all\\(\\): Wrong values!"},
        {"Na 1e400\n", "Wrong values!"},
        {"Na -1e400\nMg 0.01\n", "Wrong values!"},
        {"Mg 1e39\n", "Wrong values!"},
        {"Olig 1e400\n", "Wrong values!"},
        {"dNTP 1e400\nMg 1e400\n", "Wrong values!"},
        {"OligTop 1e400\nOligBot 1e-6\n", "Wrong values!"},
        {"OligBot 1e999\n", "Wrong values!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = file("bad", c.text);
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(conditions(0.5f, 0, 2e-6f, 2)), 0);
        const TReactionConditions before = t.get_conditions();
        const double rlnc = t.RlnC(), lnna = t.lnNa();
        testing::internal::CaptureStderr();
        // If nothing is thrown, this text fails every pattern, so a broken file that was accepted
        // is reported with this message.
        std::string message = "(no fatal condition)";
        try {
            t.reset_all(path.c_str());
        } catch (const NearestNeighbour::TFatalError& e) {
            message = e.what();
        }
        // Content errors travel only in the exception, so nothing may reach stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(std::regex_search(message, std::regex(c.message))) << message;
        EXPECT_TRUE(same_bytes(t.get_conditions(), before));
        EXPECT_EQ(t.RlnC(), rlnc);
        EXPECT_EQ(t.lnNa(), lnna);
    }
}

}  // namespace

// Concentrations as a user writes them: bare numbers are mol/l, units scale by an exact power
// of ten; what no solution holds is refused and what no melting experiment uses is a warning,
// both naming the unit probably meant. The limits are compared in single precision.
TEST(Concentrations, ReadCheckedAndHinted) {
    using namespace NearestNeighbour;
    // Each case gives the quantity, the text, the expected verdict, the expected output value and
    // the message. A refused case expects the untouched -1, while a warning case still stores the
    // value.
    const struct {
        int quantity;
        const char* text;
        int verdict;
        float value;
        const char* message;
    } cases[] = {
        {kQNa, "0.05", kConcentrationOk, 0.05f, ""},
        {kQNa, " 50mM ", kConcentrationOk, 0.05f, ""},
        {kQNa, "50 mM", kConcentrationOk, 0.05f, ""},
        {kQOligo, "250nM", kConcentrationOk, 2.5e-7f, ""},
        {kQOligo, "0.25\xC2\xB5M", kConcentrationOk, 2.5e-7f, ""},
        {kQNa, "5", kConcentrationOk, 5.0f, ""},
        {kQMg, "0.2", kConcentrationOk, 0.2f, ""},
        {kQDntp, "0.1", kConcentrationOk, 0.1f, ""},
        {kQTop, "0.01", kConcentrationOk, 0.01f, ""},
        {kQNa, "50", kConcentrationRefused, -1,
         "50 mol/l is not a possible concentration; did you mean 50mM?"},
        {kQMg, "1.001", kConcentrationRefused, -1,
         "1.001 mol/l is not a possible concentration; did you mean 1.001mM?"},
        {kQOligo, "250", kConcentrationRefused, -1,
         "250 mol/l is not a possible concentration; did you mean 250nM?"},
        {kQBot, "0.5", kConcentrationRefused, -1,
         "0.5 mol/l is not a possible concentration; did you mean 0.5uM?"},
        {kQMg, "0.5", kConcentrationWarning, 0.5f,
         "0.5 mol/l is far above what melting experiments use for [Mg2+] (at most 0.2 mol/l); "
         "computed as given; did you mean 0.5mM?"},
        {kQDntp, "0.2", kConcentrationWarning, 0.2f,
         "0.2 mol/l is far above what melting experiments use for [dNTP] (at most 0.1 mol/l); "
         "computed as given; did you mean 0.2mM?"},
        {kQOligo, "0.02", kConcentrationWarning, 0.02f,
         "0.02 mol/l is far above what melting experiments use for the total strand concentration "
         "(at most 0.01 mol/l); computed as given; did you mean 0.02uM?"},
        {kQNa, "-1", kConcentrationRefused, -1, "[Na+] cannot be negative (-1)"},
        {kQTop, "-2nM", kConcentrationRefused, -1,
         "the strand 1 concentration cannot be negative (-2nM)"},
        {kQNa, "1e308", kConcentrationRefused, -1,
         "'1e308' is beyond single precision (at most 3.40282e+38 mol/l); no concentration is "
         "that large"},
        {kQNa, "nan", kConcentrationRefused, -1, "'nan' is not a finite concentration"},
        {kQNa, "50mm", kConcentrationRefused, -1,
         "'50mm' has the unit 'mm', which is not a concentration unit; accepted units: M, mM, uM, "
         "\xC2\xB5M, nM (a bare number is mol/l)"},
        {7, "1", kConcentrationRefused, -1, "unknown concentration 7"},
        // Plain decimals only, within single precision at both ends; blanks of any kind around.
        {kQNa, "0x10", kConcentrationRefused, -1,
         "'0x10' is hexadecimal; write the concentration in decimals"},
        {kQNa, "0x0.1p-4", kConcentrationRefused, -1,
         "'0x0.1p-4' is hexadecimal; write the concentration in decimals"},
        {kQNa, "-inf", kConcentrationRefused, -1, "'-inf' is not a finite concentration"},
        {kQNa, "1e-50", kConcentrationRefused, -1,
         "'1e-50' is below single precision (the smallest non-zero value is 1.17549e-38 mol/l); "
         "give 0 for none"},
        {kQNa, "1e-99999", kConcentrationRefused, -1,
         "'1e-99999' is below single precision (the smallest non-zero value is 1.17549e-38 "
         "mol/l); give 0 for none"},
        {kQOligo, "1e-40M", kConcentrationRefused, -1,
         "'1e-40M' is below single precision (the smallest non-zero value is 1.17549e-38 mol/l); "
         "give 0 for none"},
        {kQNa, "0e-50", kConcentrationOk, 0.0f, ""},
        {kQNa, "50mM\r", kConcentrationOk, 0.05f, ""},
        {kQNa, "\t50\tmM\t", kConcentrationOk, 0.05f, ""},
        {kQNa, "", kConcentrationRefused, -1,
         "no value; give a number in mol/l or with a unit: M, mM, uM, \xC2\xB5M, nM (a bare "
         "number is mol/l)"},
        {kQNa, " \t", kConcentrationRefused, -1,
         "no value; give a number in mol/l or with a unit: M, mM, uM, \xC2\xB5M, nM (a bare "
         "number is mol/l)"},
        // Just above a limit: written with the digits that show it is above.
        {kQMg, "0.2000001", kConcentrationWarning, 0.2000001f,
         "0.2000001 mol/l is far above what melting experiments use for [Mg2+] (at most 0.2 "
         "mol/l); computed as given; did you mean 0.2000001mM?"},
        {kQNa, "5.000001", kConcentrationRefused, -1,
         "5.000001 mol/l is not a possible concentration; did you mean 5.000001mM?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float value = -1;
        std::string message;
        EXPECT_EQ(read_concentration(c.quantity, c.text, value, message), c.verdict);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(message, c.message);
    }
    // Text after a NUL is not dropped silently (a C string ends there; a string view does not).
    float value = -1;
    std::string message;
    // The view spans 9 bytes, so the NUL and "junk" are part of the input. The message shows the
    // text up to the NUL followed by "...".
    EXPECT_EQ(read_concentration(kQNa, std::string_view("50mM\0junk", 9), value, message),
              kConcentrationRefused);
    EXPECT_EQ(message,
              "'50mM...' holds a NUL byte; a concentration is a number with an optional unit");
    // As with other refusals, the value is left unwritten.
    EXPECT_EQ(value, -1);
}
