// Melting temperatures and net-reaction free energies against values computed independently.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "thd_correct/ThDCorrections.h"
#include "conditions.h"

namespace {

using NearestNeighbour::TdGdH;
using NearestNeighbour::ThDCorrections;

using thd_test::conditions;

// Perfect-match duplexes summed by hand from the 1998 unified stacks (dG37/dH, kcal/mol),
// plus initiation 1.96/0.2 and 0.05/2.2 per terminal A.T pair.
//  CGTTGA: CG -2.17/-10.6, GT -1.44/-8.4, TT -1.00/-7.9, TG -1.45/-8.5, GA -1.30/-8.2;
//    stacks -7.36/-43.6, one A.T end: -5.35/-41.2.
//  GTCCGAGTACGCATCG: GT, TC, CC, CG, GA, AG, GT, TA, AC, CG, GC, CA, AT, TC, CG;
//    stacks -23.00/-130.1, no A.T end: -21.04/-129.9.
//  ATGCAGTTCAGGTCAATGCT: AT, TG, GC, CA, AG, GT, TT, TC, CA, AG, GG, GT, TC, CA, AA, AT, TG, GC,
//  CT;
//    stacks -26.65/-156.9, two A.T ends: -24.59/-152.3.
struct TDuplex {
    const char* seq;
    double dG, dH;
    std::uint32_t N;
};
const TDuplex kD6 = {"CGTTGA", -5.35, -41.2, 6};
const TDuplex kD16 = {"GTCCGAGTACGCATCG", -21.04, -129.9, 16};
const TDuplex kD20 = {"ATGCAGTTCAGGTCAATGCT", -24.59, -152.3, 20};

// Reference Tm and entropy, computed in Python (double precision) as
//   dS = (dH - dG)/310.15 + (N-1)*0.368e-3*ln[Na_eq]   kcal/(mol K)
//   [Na_eq] = [Na+] + 0.12*sqrt(([Mg++]-[dNTP])*1000)   mol/l
//   Tm = dH / (1.9872e-3*ln(Olig/4) + dS) - 273.15
TEST(GetTm, AgreesWithIndependentComputation) {
    struct Case {
        TDuplex d;
        TReactionConditions c;
        double tm, dS;
    };
    const TReactionConditions molar = conditions(1.0f, 0, 1e-4f);
    const TReactionConditions pcr = conditions(0.05f, 0.0015f, 2.5e-7f, 4, 0.0002f);
    const Case cases[] = {{kD6, molar, 28.357103, -0.1155892},  {kD6, pcr, -1.453687, -0.1186760},
                          {kD16, molar, 75.997476, -0.3509915}, {kD16, pcr, 57.203034, -0.3602518},
                          {kD20, molar, 78.723394, -0.4117685}, {kD20, pcr, 60.503055, -0.4234983}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.d.seq) + (c.c.Mg > 0 ? " with Mg" : " at 1 M Na+"));
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(c.c), 0);
        float dS = 0;
        EXPECT_NEAR(t.getTm(TdGdH(c.d.dG, c.d.dH), c.d.N, dS), c.tm, 0.05);
        EXPECT_NEAR(dS, c.dS, 1e-6);
    }
}

// Reference values of get_dGm_net, computed in Python from the closed form that the
// mass balances reduce to: d/((CA-d)(CB-d)) = KD/((1+KA)(1+KB)), so
//   dGm = -R*Tref*(ln KD - ln(1+KA) - ln(1+KB)),  K = exp(-dH/(R*Tk) + S/R),
// with S = (dH - dG)/310.15 (+ salt term for the duplex), R = 1.9872e-3, Tk = 273.15 + T.
const TdGdH kHairpin(-1.5, -20.0);
const TdGdH kHairpin2(-0.8, -25.0);
const TdGdH kNone(0, 0);

TEST(GetDGmNet, AgreesWithTheEquilibrium) {
    struct Case {
        const char* what;
        TReactionConditions c;
        TdGdH d;
        std::uint32_t N;
        TdGdH A, B;
        float T;
        double dGm;
    };
    const TdGdH d20(kD20.dG, kD20.dH);
    const Case cases[] = {
        {"37 C", conditions(1, 0, 1e-4f), d20, 20, kHairpin, kNone, 37, -23.038184},
        {"60 C", conditions(1, 0, 1e-4f), d20, 20, kHairpin, kNone, 60, -13.585810},
        {"0 C is in range", conditions(1, 0, 1e-4f), d20, 20, kHairpin, kNone, 0, -41.010256},
        {"100 C is in range", conditions(1, 0, 1e-4f), d20, 20, kHairpin, kNone, 100, 1.151913},
        {"structure on strand 2", conditions(1, 0, 1e-4f), d20, 20, kNone, kHairpin, 37,
         -23.038184},
        {"factor 2, Mg, both folded", conditions(0.05f, 0.0015f, 2.5e-7f, 2, 0.0002f), d20, 20,
         kHairpin, kHairpin2, 55, -11.731354},
        {"strand 1 scarcer", conditions(1, 0, 1e-4f, 4, 0, 1e-6f, 2e-6f), d20, 20, kHairpin, kNone,
         37, -23.038184},
        // A long probe: ln KD near 200 at 0 C; the free strands are 1e-80 of the total.
        {"very stable duplex 25 C", conditions(1, 0, 1e-4f), TdGdH(-80, -480), 60, kHairpin, kNone,
         25, -96.999699},
        {"very stable duplex 0 C", conditions(1, 0, 1e-4f, 2), TdGdH(-80, -480), 60, kHairpin,
         kNone, 0, -140.809420},
        // Far above its Tm: about 1e-18 of the strands paired.
        {"melted long duplex, Mg, 100 C", conditions(0.05f, 0.0015f, 2.5e-7f, 2, 0.0002f),
         TdGdH(-69.25, -442.2), 58, kHairpin, kHairpin2, 100, 16.352964}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(c.c), 0);
        testing::internal::CaptureStderr();
        const float got = t.get_dGm_net(c.d, c.N, c.A, c.B, c.T);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NEAR(got, c.dGm, 2e-4 + 2e-6 * std::fabs(c.dGm));
    }
}

// The logarithm is scaled by the reference temperature 310.15 K, not by the reaction
// temperature: at 37 C the value is the ordinary free energy of the apparent equilibrium,
// elsewhere it is R*Tref*ln K on the 37 C scale (here -R*Tk*ln K would be -12.973 at 60 C).
TEST(GetDGmNet, ScaledByTheReferenceTemperature) {
    ThDCorrections t;
    const TdGdH d20(kD20.dG, kD20.dH);
    // A structure too weak to matter: the value at 37 C is the duplex dG itself.
    const TdGdH faint(30.0, 0.0);
    EXPECT_NEAR(t.get_dGm_net(d20, 20, faint, kNone, 37), kD20.dG, 2e-4);
    EXPECT_NEAR(t.get_dGm_net(d20, 20, kHairpin, kNone, 60), -13.585810, 2e-4);
}

TEST(GetDGmNet, Refusals) {
    struct Case {
        TdGdH A, B;
        float T;
        const char* message;
    };
    const char* empty =
        "\nError ThDCorrections::get_dGm_net(): Don't Try to call function with empty parameters!";
    const char* range =
        "\nError ThDCorrections::get_dGm_net(): Out of valid reaction temperature range [0,100]!";
    const Case cases[] = {{kNone, kNone, 37, empty},
                          {kNone, kNone, -5, empty},
                          {kHairpin, kNone, -0.01f, range},
                          {kNone, kHairpin, 100.01f, range},
                          {kHairpin, kHairpin, std::nanf(""), range}};
    ThDCorrections t;
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(t.get_dGm_net(TdGdH(-24.59, -152.3), 20, c.A, c.B, c.T), 0.0f) << c.T;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.T;
    }
}

TEST(NetBalance, IsTheRootFunctionOfHalfTheScarceStrandBound) {
    ThDCorrections t;
    // Structures given as (0, 0) enter with K = 1: (1 + 1)(1 + 1)/KD + c1/2 - c2 with KD at 70 C.
    const double T = 343.15, r = static_cast<float>(double(1.9872f) * 0.001),
                 S = (-152.3 + 24.59) / double(310.15f);
    const double inv_kd = std::exp(-152.3 / (r * T) - S / r);
    const TdGdH d20(kD20.dG, kD20.dH);
    EXPECT_NEAR(t.net_balance(4e-6, 1e-6, 20, d20, kNone, kNone, T) / (4 * inv_kd + 0.5e-6 - 4e-6),
                1.0, 1e-6);
    // A structure on the scarcer strand multiplies 1/KD by (1 + K), whichever argument it is.
    const double S1 = (-20.0 + 1.5) / double(310.15f);
    const double k1 = std::exp(20.0 / (r * T) + S1 / r);
    EXPECT_NEAR(t.net_balance(1e-6, 4e-6, 20, d20, kHairpin, kNone, T) /
                    (2 * (1 + k1) * inv_kd + 0.5e-6 - 4e-6),
                1.0, 1e-6);
    EXPECT_NEAR(t.net_balance(4e-6, 1e-6, 20, d20, kNone, kHairpin, T) /
                    (2 * (1 + k1) * inv_kd + 0.5e-6 - 4e-6),
                1.0, 1e-6);
}

// Reference roots computed in Python by bisecting (1+K1)(1+K2)/KD + c1/2 - c2 to full precision
// (a structure of (0, 0) counted with K = 1).
TEST(GetTmNet, AgreesWithTheRootOfTheBalance) {
    struct Case {
        const char* what;
        TReactionConditions c;
        TdGdH A, B;
        double tm;
    };
    const Case cases[] = {
        {"hairpin on strand 1", conditions(1, 0, 1e-4f), kHairpin, kNone, 77.21761},
        {"factor 2, Mg, both folded", conditions(0.05f, 0.0015f, 2.5e-7f, 2, 0.0002f), kHairpin,
         kHairpin2, 60.07169},
        {"strand 1 scarcer", conditions(1, 0, 1e-4f, 4, 0, 1e-6f, 2e-6f), kHairpin, kHairpin2,
         73.66533}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(c.c), 0);
        testing::internal::CaptureStderr();
        const long double tm = t.getTm_net(TdGdH(kD20.dG, kD20.dH), 20, c.A, c.B);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NEAR(static_cast<double>(tm), c.tm, 2e-4);  // 20 halvings of 100 K
    }
}

// In the net balance a structure of (0, 0) is not left out: it enters with K = exp(0) = 1,
// exactly like a structure whose free energy and enthalpy are both negligible.
TEST(GetTmNet, EmptyStructureEntersWithKOne) {
    const TdGdH faint(30.0, 0.0), neutral(1e-9, 0.0);
    for (const TReactionConditions& c :
         {conditions(1, 0, 1e-4f), conditions(0.05f, 0.0015f, 2.5e-7f, 2, 0.0002f),
          conditions(0.05f, 0, 1e-6f, 4, 0, 3e-6f, 1e-6f)}) {
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(c), 0);
        for (const TDuplex& d : {kD16, kD20}) {
            const TdGdH duplex(d.dG, d.dH);
            EXPECT_NEAR(static_cast<double>(t.getTm_net(duplex, d.N, faint, kNone)),
                        static_cast<double>(t.getTm_net(duplex, d.N, faint, neutral)), 3e-4)
                << d.seq;
            float dS = 0;
            // Half of each strand counted as folded lowers the melting temperature.
            EXPECT_LT(static_cast<double>(t.getTm_net(duplex, d.N, kNone, faint)),
                      t.getTm(duplex, d.N, dS) - 0.1)
                << d.seq;
        }
    }
}

// The bisection's message when the balance keeps its sign over 0 .. 100 C.
const char kNoRoot[] =
    "\nError hDCorrections::getTm_net: no or more than one root in range [273.15,373.15]!";

TEST(GetTmNet, Refusals) {
    struct Case {
        const char* what;
        TdGdH d;
        TdGdH A, B;
        const char* message;
    };
    const Case cases[] = {
        {"no structures", TdGdH(-24.59, -152.3), kNone, kNone,
         "\nError ThDCorrections::getTm_net(): Don't Try to call function with empty parameters!"},
        {"still a duplex at 100 C", TdGdH(-100, -480), kHairpin, kNone, kNoRoot},
        {"already melted at 0 C", TdGdH(-2.0, -30.0), kHairpin, kNone, kNoRoot}};
    ThDCorrections t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(t.getTm_net(c.d, 20, c.A, c.B), -273.15f);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

// An undefined balance has no root: a NaN structure must not come back as the upper end of
// the range. (A negative [Na+] beside magnesium, whose salt term would be NaN, is refused by
// set_conditions: see SetConditionsRefusals.)
TEST(GetTmNet, NaNBalanceHasNoRoot) {
    const TdGdH d20(kD20.dG, kD20.dH);
    struct Case {
        const char* what;
        TReactionConditions c;
        TdGdH A;
    };
    const Case cases[] = {
        {"NaN structure", conditions(1, 0, 1e-4f), TdGdH(std::nan(""), std::nan(""))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThDCorrections t;
        ASSERT_EQ(t.set_conditions(c.c), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(t.getTm_net(d20, 20, c.A, kNone), -273.15f);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kNoRoot);
    }
}

}  // namespace
