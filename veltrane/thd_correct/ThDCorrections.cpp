#include "thd_correct/ThDCorrections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include "dgdh/fatal.h"
#include "params/SimpleParams.h"
#include "thd_correct/concentration.h"

namespace NearestNeighbour {

static_assert(ThDCorrections::R == 1.9872f, "R is the single-precision 1.9872");
static_assert(ThDCorrections::T0 == 273.15f, "T0 is the single-precision 273.15");

namespace {

// True when both values are below 0 or both above 0 (no sign change between them).
bool same_sign(double x, double y) { return (x < 0 && y < 0) || (x > 0 && y > 0); }

// Entropy of a motif from its free energy and enthalpy at the reference temperature, kcal/(mol K).
double entropy(const TdGdH& x, float Tref) { return (x.dH - x.dG) / Tref; }

// Every concentration of c is a finite number and none is negative (NaN, infinities and
// overflowed values such as 1e400 are refused).
bool concentrations_usable(const TReactionConditions& c) {
    for (const float v : {c.Na, c.Mg, c.Olig, c.dNTP, c.OligTop, c.OligBot})
        if (!std::isfinite(v) || v < 0) return false;
    return true;
}

// Magnesium is given but the dNTP bind all of it, and there is no sodium: no free cation
// screens the phosphates, so no salt model gives an entropy and no melting temperature exists.
bool no_free_cation(const TReactionConditions& c) {
    return !(c.Na > 0) && c.Mg > 0 && !(c.Mg > c.dNTP);
}

constexpr const char* kNoFreeCation =
    "(): no free cation: [Na+] is 0 and the dNTP bind all of the [Mg++]; no melting "
    "temperature exists under these conditions!";

}  // namespace

ThDCorrections::ThDCorrections() {
    std::memset(&cond_, 0, sizeof cond_);
    aG_ = bG_ = 0.0f;
    aH_ = bH_ = 0.0f;
    init(0.0f);
}

void ThDCorrections::init(float c) {
    cond_ = veltrane_default_conditions();
    if (c > 0) cond_.Olig = c;
    Tref_ = static_cast<float>(kT0 + 37);
    lnNa_ = 0.0;
    RlnC_ = std::log(static_cast<double>(cond_.Olig) / cond_.OligCFactor) * R * kKcalPerCal;
    MChip_type_ = 0;
    aG_ = 1.0f;
    bG_ = 0.0f;
    aH_ = 1.0f;
    bH_ = 0.0f;
}

double ThDCorrections::concentration_term() const {
    // One species pairing with itself: duplex D from 2S, half melted when 1/K = [COlig].
    if (cond_.OligCFactor == kSelfComplementary)
        return R * kKcalPerCal * std::log(static_cast<double>(cond_.Olig));
    if (cond_.OligTop > 0 && cond_.OligBot > 0) {
        const double hi = std::max(cond_.OligTop, cond_.OligBot);
        const double lo = std::min(cond_.OligTop, cond_.OligBot);
        return R * kKcalPerCal * std::log(hi - lo / 2);
    }
    return R * kKcalPerCal * std::log(static_cast<double>(cond_.Olig) / cond_.OligCFactor);
}

ThDCorrections ThDCorrections::with_factor(std::uint8_t factor) const {
    ThDCorrections c = *this;
    c.cond_.OligCFactor = factor;
    c.update_derived();
    return c;
}

void ThDCorrections::update_derived() {
    if (cond_.dNTP > cond_.Mg) {
        cond_.Mg = 0.0f;
        cond_.dNTP = 0.0f;
    }
    RlnC_ = concentration_term();
    if (cond_.Mg != 0) {
        // Free magnesium (mmol/l) counts as 120*sqrt([Mg++]-[dNTP]) mmol/l of sodium.
        const double free_mg_mM = (static_cast<double>(cond_.Mg) - cond_.dNTP) * kMillimolPerMol;
        lnNa_ = std::log(cond_.Na + kSodiumPerRootMg * std::pow(free_mg_mM, 0.5));
    } else if (cond_.Na > 0) {
        lnNa_ = std::log(static_cast<double>(cond_.Na));
    }
}

int ThDCorrections::set_conditions(const TReactionConditions& c) {
    if (no_free_cation(c)) {
        *messages_ << "\nError ThDCorrections::set_conditions" << kNoFreeCation;
        return 2;
    }
    if (!(c.Na > 0) && !(c.Mg > 0 && c.Mg >= c.dNTP)) {
        *messages_
            << "\nError ThDCorrections::set_conditions(): At least one of thease parameters has to "
               "be set up: [Na+],[Mg++]!";
        return 1;
    }
    if (!(c.Olig > 0)) {
        *messages_
            << "\nError ThDCorrections::set_conditions(): This parameter has to be set up:[COlig]!";
        return 1;
    }
    // A negative or non-finite [Na+] (with [Mg++] present) would make every corrected value NaN.
    if (!concentrations_usable(c)) {
        *messages_ << "\nError ThDCorrections::set_conditions(): Wrong values!";
        return 2;
    }
    // A strand factor the model does not know is refused: replacing it by another would report
    // values for conditions the caller did not ask for.
    if (!known_factor(c.OligCFactor)) {
        *messages_ << "\nError ThDCorrections::set_conditions(): Wrong values!";
        return 2;
    }
    std::memcpy(&cond_, &c, sizeof cond_);
    update_derived();
    return 0;
}

bool ThDCorrections::reset_all(const char* path) {
    // Read into a copy: a broken file leaves the conditions as they were.
    TReactionConditions c = cond_;
    std::int32_t factor = 0;
    const TPrmEntry table[] = {
        {PRM_FLOAT, "Na", &c.Na},           {PRM_FLOAT, "Mg", &c.Mg},
        {PRM_FLOAT, "Olig", &c.Olig},       {PRM_FLOAT, "OligTop", &c.OligTop},
        {PRM_FLOAT, "OligBot", &c.OligBot}, {PRM_FLOAT, "dNTP", &c.dNTP},
        {PRM_INT, "OligCFactor", &factor},  {PRM_END, nullptr, nullptr}};
    if (path == nullptr || read_prm(path, table) == 0) {
        *messages_ << "\nError ThDCorrections::reset_all(): unable to open the input file "
                   << (path != nullptr ? path : "");
        return false;
    }
    if (!(c.Na > 0 || c.Mg > 0))
        raise_fatal(
            "\nError ThDCorrections::reset_all(): At least one of thease parameters has to be set "
            "up: [Na+],[Mg++]!");
    if (no_free_cation(c))
        raise_fatal(std::string("\nError ThDCorrections::reset_all") + kNoFreeCation);
    if (!(c.Olig > 0))
        raise_fatal(
            "\nError ThDCorrections::reset_all(): This parameter has to be set up:[COlig]!");
    if (!(factor >= 0 && concentrations_usable(c)))
        raise_fatal("\nFatal Error ThDCorrections::reset_all(): Wrong values!");
    if (factor == kSelfComplementary || factor == 2 || factor == 4)
        c.OligCFactor = static_cast<std::uint8_t>(factor);
    cond_ = c;
    update_derived();
    return true;
}

int ThDCorrections::read_conditions_file(const std::string& path, std::string& error) {
    error.clear();
    const std::string suffix = ".prm";
    if (path.size() <= suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        error = "'" + path + "' is not a parameter file: its name must end in .prm";
        return kConcentrationRefused;
    }
    TReactionConditions c = cond_;
    std::int32_t factor = -1;  // not given: the factor in force stays
    const TPrmEntry table[] = {
        {PRM_FLOAT, "Na", &c.Na},           {PRM_FLOAT, "Mg", &c.Mg},
        {PRM_FLOAT, "Olig", &c.Olig},       {PRM_FLOAT, "OligTop", &c.OligTop},
        {PRM_FLOAT, "OligBot", &c.OligBot}, {PRM_FLOAT, "dNTP", &c.dNTP},
        {PRM_INT, "OligCFactor", &factor},  {PRM_END, nullptr, nullptr}};
    if (!read_prm_exact(path, table, error)) {
        if (error.compare(0, 5, "line ") == 0) error = path + ": " + error;
        return kConcentrationRefused;
    }
    const auto refuse = [&](const std::string& why) {
        error = path + ": " + why;
        return kConcentrationRefused;
    };
    std::string warnings, said;
    if (factor != -1 && check_factor(factor, said) == kConcentrationRefused)
        return refuse("OligCFactor " + std::to_string(factor) + ": " + said);
    if (factor != -1) c.OligCFactor = static_cast<std::uint8_t>(factor);
    const std::pair<const char*, float> values[] = {{"Na", c.Na},           {"Mg", c.Mg},
                                                    {"dNTP", c.dNTP},       {"Olig", c.Olig},
                                                    {"OligTop", c.OligTop}, {"OligBot", c.OligBot}};
    for (int q = kQNa; q <= kQBot; ++q) {
        const int verdict = check_concentration(q, values[q].second, said);
        if (verdict == kConcentrationRefused)
            return refuse(std::string(values[q].first) + ": " + said);
        if (verdict == kConcentrationWarning)
            warnings +=
                (warnings.empty() ? "" : "\n") + path + ": " + values[q].first + ": " + said;
    }
    if (!(c.Na > 0) && !(c.Mg > 0)) return refuse("neither Na nor Mg is given; one is needed");
    if (no_free_cation(c))
        return refuse(
            "no free cation: Na is 0 and the dNTP bind all of the Mg; no melting "
            "temperature exists under these conditions");
    if (!(c.Olig > 0)) return refuse("Olig, the total strand concentration, is not given");
    cond_ = c;
    update_derived();
    error = warnings;
    return warnings.empty() ? kConcentrationOk : kConcentrationWarning;
}

void ThDCorrections::setMChip_corrections(std::uint8_t type) {
    switch (type) {
        case 0:
            aG_ = 1.0f, bG_ = 0.0f, aH_ = 1.0f, bH_ = 0.0f;
            break;
        case 1:
            aG_ = 1.0f, bG_ = 3.2f, aH_ = 1.0f, bH_ = 24.0f;
            break;
        case 2:
            aG_ = 0.85f, bG_ = 2.33f, aH_ = 1.0f, bH_ = 24.0f;
            break;
        default:
            *messages_ << "\nError ThDCorrections::setMChip_corrections(): wrong parameter!";
            MChip_type_ = 0;
            return;
    }
    MChip_type_ = type;
}

void ThDCorrections::setMChip_user_corrections(const float* g, const float* h) {
    MChip_type_ = 3;
    aG_ = g[0];
    bG_ = g[1];
    aH_ = h[0];
    bH_ = h[1];
}

std::uint8_t ThDCorrections::getMChip_corrections(float* g, float* h) const {
    g[0] = aG_;
    g[1] = bG_;
    h[0] = aH_;
    h[1] = bH_;
    return MChip_type_;
}

void ThDCorrections::apply_MChip_corrections(TdGdH& d) const {
    d.dG = aG_ * d.dG + bG_;
    d.dH = aH_ * d.dH + bH_;
}

double ThDCorrections::salt_entropy(std::uint32_t N) const {
    const std::uint32_t steps = N - 1u;  // an unsigned 32-bit count: N = 0 wraps to 2^32 - 1
    return steps * kSaltEntropyPerPhosphate * lnNa_ * kKcalPerCal;
}

bool ThDCorrections::set_salt_model(int model) {
    if (model != kSaltDefault && model != kSaltOwczarzy2008) return false;
    salt_model_ = model;
    return true;
}

double ThDCorrections::owczarzy_inverse_tm_shift(const TDuplexSize& size) const {
    // Owczarzy R, Moreira BG, You Y, Behlke MA, Walder JA (2008) Predicting stability of DNA
    // duplexes in solutions containing magnesium and monovalent cations. Biochemistry
    // 47:5336-5353, eq. 16 with the ratio rule and the [Mon+]-dependent a, d, g of eq. 18;
    // in the sodium-dominated regime it hands over to Owczarzy R, You Y, Moreira BG et al.
    // (2004) Effects of sodium ions on DNA duplex oligomers: improved predictions of melting
    // temperatures. Biochemistry 43:3537-3554, eq. 22. Concentrations in mol/l, result in 1/K.
    // Undefined below two pairs (the 1/(2(Nbp - 1)) term) and for a negative or NaN [Na+].
    if (size.pairs < 2 || size.gc_pairs > size.pairs || !(cond_.Na >= 0))
        return std::numeric_limits<double>::quiet_NaN();
    const double fGC = static_cast<double>(size.gc_pairs) / size.pairs;
    const double mon = cond_.Na > 0 ? static_cast<double>(cond_.Na) : 0.0;  // [Mon+]
    const double mg =
        static_cast<double>(cond_.Mg) - static_cast<double>(cond_.dNTP);  // free [Mg2+]
    const bool has_mg = mg > 0;

    // 2004 sodium model: (4.29 fGC - 3.95)e-5 ln[Na+] + 9.40e-6 ln^2[Na+].
    auto sodium = [fGC](double na) {
        const double ln = std::log(na);
        return (4.29 * fGC - 3.95) * 1e-5 * ln + 9.40e-6 * ln * ln;
    };
    if (!has_mg) {
        if (!(mon > 0)) return std::numeric_limits<double>::quiet_NaN();
        return sodium(mon);
    }
    double a = 3.92e-5, d = 1.42e-5, g = 8.31e-5;
    const double b = -9.11e-6, c = 6.26e-5, e = -4.82e-4, f = 5.25e-4;
    if (mon > 0) {
        const double ratio = std::sqrt(mg) / mon;
        if (ratio < 0.22) return sodium(mon);  // monovalent ions dominate
        if (ratio < 6.0) {                     // both matter: a, d and g depend on [Mon+]
            const double lm = std::log(mon);
            a = 3.92e-5 * (0.843 - 0.352 * std::sqrt(mon) * lm);
            d = 1.42e-5 * (1.279 - 4.03e-3 * lm - 8.03e-3 * lm * lm);
            g = 8.31e-5 * (0.486 - 0.258 * lm + 5.25e-3 * lm * lm * lm);
        }
    }
    const double lmg = std::log(mg);
    return a + b * lmg + fGC * (c + d * lmg) +
           (e + f * lmg + g * lmg * lmg) / (2.0 * (size.pairs - 1.0));
}

double ThDCorrections::salt_term(const TdGdH& d, const TDuplexSize& size) const {
    if (salt_model_ == kSaltOwczarzy2008) {
        // 1/Tm = (dS + RlnC)/dH in the two-state model, so a shift x of 1/Tm is the
        // entropy change x*dH; the same term then serves the net operations.
        return owczarzy_inverse_tm_shift(size) * d.dH;
    }
    return salt_entropy(size.columns);
}

bool ThDCorrections::salt_defined(const TDuplexSize& size) const {
    return salt_model_ != kSaltOwczarzy2008 || !std::isnan(owczarzy_inverse_tm_shift(size));
}

double ThDCorrections::duplex_entropy(const TdGdH& d, const TDuplexSize& size) const {
    double s = salt_term(d, size) + entropy(d, Tref_);
    if (cond_.OligCFactor == kSelfComplementary) s += kSymmetryEntropy;
    return s;
}

float ThDCorrections::getTm(const TdGdH& d, const TDuplexSize& size, float& dS) const {
    dS = static_cast<float>(duplex_entropy(d, size));
    return static_cast<float>(d.dH / (RlnC_ + dS) - kT0);
}

void ThDCorrections::strand_concentrations(double& CA, double& CB) const {
    if (cond_.OligCFactor == kSelfComplementary) {
        CA = CB = cond_.Olig;  // one species at the whole concentration
    } else if (cond_.OligTop > 0 && cond_.OligBot > 0) {
        CA = cond_.OligTop;
        CB = cond_.OligBot;
    } else if (cond_.OligCFactor == 4) {
        CA = CB = cond_.Olig * 0.5;
    } else {
        CA = cond_.Olig * 2 * (1.0 / 3);
        CB = cond_.Olig - CA;
    }
}

float ThDCorrections::get_dGm_net(const TdGdH& d, const TDuplexSize& size, const TdGdH& A,
                                  const TdGdH& B, float T) const {
    if (A.is_zero() && B.is_zero()) {
        *messages_
            << "\nError ThDCorrections::get_dGm_net(): Don't Try to call function with empty "
               "parameters!";
        return 0.0f;
    }
    if (!(T >= 0 && T <= kMaxReactionC)) {
        *messages_ << "\nError ThDCorrections::get_dGm_net(): Out of valid reaction temperature "
                      "range [0,100]!";
        return 0.0f;
    }
    const double SD = duplex_entropy(d, size);
    const double SA = entropy(A, Tref_);
    const double SB = entropy(B, Tref_);
    const long double Tk = static_cast<long double>(T0) + T;
    const long double r = static_cast<long double>(R) * kKcalPerCalExtended;

    double ca = 0, cb = 0;
    strand_concentrations(ca, cb);
    const long double CA = ca, CB = cb;

    // Equilibrium constants of duplex formation and of each strand's own folding.
    const long double KD = std::exp(-d.dH / (r * Tk) + SD / r);
    const long double KA = A.is_zero() ? 0.0L : std::exp(-A.dH / (r * Tk) + SA / r);
    const long double KB = B.is_zero() ? 0.0L : std::exp(-B.dH / (r * Tk) + SB / r);

    if (cond_.OligCFactor == kSelfComplementary) {
        // One species S of total C (= CA) folds with KF and pairs with itself: C = s(1+KF) + 2d,
        // d = KD*s^2. s = 2C/((1+KF) + sqrt((1+KF)^2 + 8*KD*C)), the positive root written
        // without cancellation; the apparent constant is d/free^2 with free = s(1+KF).
        const long double KF = A.is_zero() ? KB : KA;  // the strands are one molecule
        const long double s = 2 * CA / ((1 + KF) + std::sqrt((1 + KF) * (1 + KF) + 8 * KD * CA));
        const long double dup = KD * s * s;
        const long double free_total = s * (1 + KF);
        const long double lnK = std::log(dup) - 2 * std::log(free_total);
        return static_cast<float>(-r * Tref_ * lnK);
    }

    // Mass balances C1 = a(1+K1) + d, C2 = b(1+K2) + d with d = KD*a*b, where a and b are the
    // free unfolded strands and the strands are named so that C1 >= C2. b is the positive root
    // of X*b^2 + Y*b - C2 = 0, (sqrt(Y^2 + 4*X*C2) - Y)/(2X), evaluated as
    // 2*C2/(sqrt(Y^2 + 4*X*C2) + Y) with Y > 0 so that nothing cancels. Solving for the scarcer
    // strand and taking the free totals a(1+K1), b(1+K2) from the balances keeps a stable
    // duplex's tiny free amounts exact instead of losing them in C - d.
    const bool swap = CA < CB;
    const long double C1 = swap ? CB : CA, C2 = swap ? CA : CB;  // C1 >= C2
    const long double K1 = swap ? KB : KA, K2 = swap ? KA : KB;
    const long double X = KD * (1 + K2) / (1 + K1);
    const long double Y = KD * (C1 - C2) / (1 + K1) + (1 + K2);
    const long double b = 2 * C2 / (std::hypot(Y, 2 * std::sqrt(X * C2)) + Y);
    const long double a =
        (b * (1 + K2) + (C1 - C2)) / (1 + K1);  // excess added last: no cancellation
    const long double free1 = a * (1 + K1);     // C1 - d
    const long double free2 = b * (1 + K2);     // C2 - d
    // Duplex from the strand-1 balance while that subtraction keeps its digits (at least half
    // of strand 1 bound); otherwise, as for a negative difference, from the mass action KD*a*b.
    long double dup = C1 - free1;
    if (!(dup >= C1 / 2)) dup = KD * a * b;

    // -R*Tref*ln K(T): the apparent equilibrium at T expressed on the 37 C free-energy scale
    // (the reference temperature, not T, multiplies the logarithm; equal to -R*T*ln K at 37 C).
    const long double lnK = std::log(dup) - std::log(free1) - std::log(free2);
    return static_cast<float>(-r * Tref_ * lnK);
}

double ThDCorrections::net_balance(double CA, double CB, const TDuplexSize& size, const TdGdH& d,
                                   const TdGdH& A, const TdGdH& B, double T) const {
    const double SD = duplex_entropy(d, size);
    const double SA = entropy(A, Tref_);
    const double SB = entropy(B, Tref_);
    const float r = static_cast<float>(R * kKcalPerCal);

    double c1 = CA, c2 = CB;
    double H1 = A.dH, S1 = SA, H2 = B.dH, S2 = SB;
    if (CB < CA) {
        std::swap(c1, c2);
        std::swap(H1, H2);
        std::swap(S1, S2);
    }
    const double rT = r * T;
    if (cond_.OligCFactor == kSelfComplementary) {
        // One species of total c1 = CA: (1 + KF)^2/KD - c1, 0 when half of the strands are in
        // the duplex (d = c1/4, free s(1+KF) = c1/2). KF from the one structure given (strand 1's,
        // or strand 2's when strand 1's is (0, 0)), every term evaluated as below.
        const double HF = A.is_zero() ? B.dH : A.dH;
        const double SF = A.is_zero() ? SB : SA;
        return std::exp(2 * std::log1p(std::exp(-HF / rT + SF / r)) + d.dH / rT - SD / r) - CA;
    }
    // (1 + K1)(1 + K2)/KD + c1/2 - c2, every term evaluated: a structure given as (0, 0)
    // enters with K = 1 here, unlike in get_dGm_net.
    double f = c1 / 2 - c2;
    f += std::exp((d.dH - H1) / rT - (SD - S1) / r);
    f += std::exp((d.dH - H1 - H2) / rT - (SD - S1 - S2) / r);
    f += std::exp((d.dH - H2) / rT - (SD - S2) / r);
    f += std::exp(d.dH / rT - SD / r);
    return f;
}

long double ThDCorrections::getTm_net(const TdGdH& d, const TDuplexSize& N, const TdGdH& A,
                                      const TdGdH& B) const {
    if (A.is_zero() && B.is_zero()) {
        *messages_ << "\nError ThDCorrections::getTm_net(): Don't Try to call function with empty "
                      "parameters!";
        return -T0;
    }
    double CA = 0, CB = 0;
    strand_concentrations(CA, CB);
    double lo = T0 + 0.0, hi = T0 + kMaxReactionC, mid = 0.0;  // kelvin
    // The balance at each end of the bracket; an end moved to the midpoint takes its value.
    double f_lo = net_balance(CA, CB, N, d, A, B, lo);
    double f_hi = net_balance(CA, CB, N, d, A, B, hi);
    while (hi - lo > kTmBisectionWidth) {
        mid = (hi + lo) * 0.5;
        // A NaN balance (NaN energies or salt term) has no root either: without this test
        // the bisection would walk to the upper bound and report it as a melting temperature.
        if (same_sign(f_lo, f_hi) || std::isnan(f_lo) || std::isnan(f_hi)) {
            *messages_ << "\nError hDCorrections::getTm_net: no or more than one root in range ["
                       << lo << "," << hi << "]!";
            return -T0;
        }
        const double f_mid = net_balance(CA, CB, N, d, A, B, mid);
        if (same_sign(f_mid, f_hi))
            hi = mid, f_hi = f_mid;
        else
            lo = mid, f_lo = f_mid;
    }
    return mid - T0;
}

}  // namespace NearestNeighbour
