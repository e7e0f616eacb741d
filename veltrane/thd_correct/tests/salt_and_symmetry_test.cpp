// The magnesium salt model and self-complementary duplexes (strand factor 1), against
// values computed independently.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "thd_correct/ThDCorrections.h"
#include "conditions.h"

namespace {

using NearestNeighbour::TdGdH;
using NearestNeighbour::TDuplexSize;
using NearestNeighbour::ThDCorrections;

using thd_test::conditions;

// ATGCAGTTCAGGTCAATGCT summed by hand from the 1998 stacks (see melting_test.cpp):
// dG -24.59, dH -152.3 kcal/mol, 20 pairs of which 9 are G.C.
const TdGdH kD20(-24.59, -152.3);
const TDuplexSize kD20Size(20, 20, 9);

// Reference values from an independent Python computation (double precision):
//   Tm1M = dH / ((dH - dG)/310.15 + 1.9872e-3*ln(1e-4/4))              kelvin
//   1/Tm = 1/Tm1M + x, x from Owczarzy et al. 2008 eq. 16 (standard a..g) with
//   ratio = sqrt(Mg - dNTP)/Na: < 0.22 the 2004 sodium equation
//   (4.29 fGC - 3.95)e-5 ln Na + 9.40e-6 ln^2 Na; 0.22..6 a, d, g of the mixed form
//   (x = ln Na): a = 3.92e-5(0.843 - 0.352 sqrt(Na) x), d = 1.42e-5(1.279 - 4.03e-3 x
//   - 8.03e-3 x^2), g = 8.31e-5(0.486 - 0.258 x + 5.25e-3 x^3); no Na or ratio >= 6:
//   the standard constants. fGC = 9/20, Nbp = 20.
//   dS = dH/Tm - 1.9872e-3*ln(1e-4/4).
TEST(OwczarzySaltModel, MeltingTemperaturesAgreeWithIndependentComputation) {
    struct Case {
        const char* regime;
        TReactionConditions c;
        double shift, tm, dS;
    };
    const Case cases[] = {
        {"magnesium only", conditions(0, 0.002f, 1e-4f), 7.018861e-05, 70.2425, -0.4224582},
        {"mixed, free Mg = Mg - dNTP", conditions(0.05f, 0.0015f, 1e-4f, 4, 0.0002f), 8.268409e-05,
         68.7753, -0.4243613},
        {"sodium only (2004 equation)", conditions(0.05f, 0, 1e-4f), 1.448583e-04, 61.6577,
         -0.4338304},
        {"sodium dominates (ratio 0.01)", conditions(1.0f, 0.0001f, 1e-4f), 0.0, 78.7234,
         -0.4117685},
        {"magnesium dominates (ratio 10)", conditions(0.01f, 0.01f, 1e-4f), 4.996545e-05, 72.6438,
         -0.4193782},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regime);
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(c.c), 0);
        ASSERT_TRUE(t.set_salt_model(ThDCorrections::kSaltOwczarzy2008));
        EXPECT_NEAR(t.owczarzy_inverse_tm_shift(kD20Size), c.shift, 2e-10);
        EXPECT_TRUE(t.salt_defined(kD20Size));
        float dS = 0;
        EXPECT_NEAR(t.getTm(kD20, kD20Size, dS), c.tm, 0.05);
        EXPECT_NEAR(dS, c.dS, 2e-6);
    }
}

// The net operations take the same entropy term: with strand structures far from stable at
// these temperatures (dG37 +5, K < 1e-4) the net melting temperature is the two-state one
// under either model.
TEST(OwczarzySaltModel, NetOperationsFollowTheModel) {
    const TdGdH unstable(5.0, -10.0);
    for (int model : {ThDCorrections::kSaltDefault, ThDCorrections::kSaltOwczarzy2008}) {
        SCOPED_TRACE(model);
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(conditions(0.05f, 0.0015f, 1e-4f, 4, 0.0002f)), 0);
        ASSERT_TRUE(t.set_salt_model(model));
        float dS = 0;
        const float tm = t.getTm(kD20, kD20Size, dS);
        EXPECT_NEAR(static_cast<double>(t.getTm_net(kD20, kD20Size, unstable, unstable)), tm, 0.01);
        // At the two-state Tm the apparent constant is 1/(C/4) (half of each strand paired).
        const double at_tm = -1.9872e-3 * 310.15 * std::log(4 / 1e-4);
        EXPECT_NEAR(t.get_dGm_net(kD20, kD20Size, unstable, unstable, tm), at_tm, 0.01);
    }
}

TEST(OwczarzySaltModel, ChoiceAndUndefinedCases) {
    ThDCorrections t;
    EXPECT_EQ(t.salt_model(), ThDCorrections::kSaltDefault);
    EXPECT_FALSE(t.set_salt_model(2));
    EXPECT_FALSE(t.set_salt_model(-1));
    EXPECT_EQ(t.salt_model(), ThDCorrections::kSaltDefault);
    EXPECT_TRUE(t.set_salt_model(ThDCorrections::kSaltOwczarzy2008));
    EXPECT_FALSE(t.set_salt_model(7));
    EXPECT_EQ(t.salt_model(), ThDCorrections::kSaltOwczarzy2008);

    // The model needs at least two pairs (1/(2(Nbp - 1))) and some cation.
    struct Case {
        const char* what;
        TReactionConditions c;
        TDuplexSize size;
    };
    const Case cases[] = {
        {"pairs not known", conditions(1, 0, 1e-4f), TDuplexSize(20)},
        {"one pair", conditions(0, 0.002f, 1e-4f), TDuplexSize(1, 1, 1)},
        // (A negative [Na+], or no sodium with all magnesium bound by dNTP, never gets this
        // far: set_conditions refuses it, see SetConditionsRefusals.)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThDCorrections u;
        ASSERT_EQ(u.set_conditions(c.c), 0);
        EXPECT_TRUE(u.salt_defined(c.size)) << "the default model is defined";
        ASSERT_TRUE(u.set_salt_model(ThDCorrections::kSaltOwczarzy2008));
        EXPECT_FALSE(u.salt_defined(c.size));
        EXPECT_TRUE(std::isnan(u.owczarzy_inverse_tm_shift(c.size)));
    }
}

// Self-complementary duplex (factor 1): concentration term R ln C and the symmetry term.
// Python, double precision, d = (-15.0, -100.0), C = 1e-4 mol/l, 1 M Na+:
//   dS = (dH - dG)/310.15 - 0.0014 = -0.2754609;  Tm = dH/(1.9872e-3 ln C + dS) - 273.15 = 67.2596
//   hairpin A = (-1.5, -20.0) on the one species, K = exp(-dH/(R Tk) + S/R):
//   dGm(T) = -R*310.15*(ln KD - 2 ln(1 + KF)): 37 C -11.462159, 50 C -8.806491
//   net Tm: root of (1 + KF)^2/KD - C by bisection: 64.55559
TEST(SelfComplementary, ConcentrationSymmetryAndNetBalance) {
    ThDCorrections t;
    ASSERT_EQ(t.set_conditions(conditions(1, 0, 1e-4f, 1)), 0);
    EXPECT_EQ(t.get_conditions().OligCFactor, 1);
    EXPECT_NEAR(t.RlnC(), 1.9872e-3 * std::log(1e-4), 1e-9);
    double CA = 0, CB = 0;
    t.strand_concentrations(CA, CB);
    EXPECT_NEAR(CA, 1e-4, 1e-10);  // one species at the whole concentration
    EXPECT_NEAR(CB, 1e-4, 1e-10);

    const TdGdH d(-15.0, -100.0), A(-1.5, -20.0);
    float dS = 0;
    EXPECT_NEAR(t.getTm(d, 12, dS), 67.2596, 0.05);
    EXPECT_NEAR(dS, -0.2754609, 2e-6);
    EXPECT_NEAR(t.get_dGm_net(d, 12, A, A, 37), -11.462159, 2e-4);
    EXPECT_NEAR(t.get_dGm_net(d, 12, A, TdGdH(0, 0), 50), -8.806491, 2e-4);
    EXPECT_NEAR(t.get_dGm_net(d, 12, TdGdH(0, 0), A, 50), -8.806491, 2e-4)
        << "strand 2 names the same species";
    EXPECT_NEAR(static_cast<double>(t.getTm_net(d, 12, A, A)), 64.55559, 1e-3);

    // OligTop/OligBot do not split one species.
    ASSERT_EQ(t.set_conditions(conditions(1, 0, 1e-4f, 1, 0, 2e-6f, 1e-6f)), 0);
    EXPECT_NEAR(t.RlnC(), 1.9872e-3 * std::log(1e-4), 1e-9);
}

TEST(SelfComplementary, FactorOneAcceptedLikeTwoAndFour) {
    ThDCorrections t;
    for (std::uint8_t f : {1, 2, 4}) {
        ASSERT_EQ(t.set_conditions(conditions(1, 0, 1e-4f, f)), 0);
        EXPECT_EQ(t.get_conditions().OligCFactor, f);
    }
    // Any other factor is refused and the one in force stays (the parameter file:
    // ResetAllTest.FactorFromFile).
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.set_conditions(conditions(1, 0, 1e-4f, 3)), 2);
    EXPECT_EQ(t.set_conditions(conditions(1, 0, 1e-4f, 0)), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.get_conditions().OligCFactor, 4);
}

}  // namespace
