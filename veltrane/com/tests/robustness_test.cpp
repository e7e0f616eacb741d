// A host can trust the library: broken data, bad conditions and broken parameter files fail
// the call that met them, write their message and leave the objects as they were; nothing
// ends the process, and a melting temperature that is not a number is never reported valid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "com/TMeltReactionImpl.h"
#include "platform/platform.h"
#include "test_support.h"
#include "veltrane/client.h"

using namespace NearestNeighbour;
using com_test::perfect25;
using com_test::shared_model;
using veltrane::client::TComPtr;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The library registered at a made-up place whose "mfold" folder is a copy of the shipped
// data with one file broken.
class BrokenData : public com_test::LoadedLibrary {
  protected:
    void SetUp() override {
        LoadedLibrary::SetUp();
        place_ = fs::path(::testing::TempDir()) / ("veltrane_place_" + std::to_string(getpid()));
        fs::remove_all(place_);
        ASSERT_EQ(
            com_test::set_registry_value(VELTRANE_INPROC_KEY, (place_ / "libveltrane.so").string()),
            Platform::REG_OK);
    }
    void TearDown() override { fs::remove_all(place_); }
    // A fresh copy of the shipped data with file `name` replaced by `text` (removed when null).
    void data_with(const std::string& name, const std::string* text) {
        fs::remove_all(place_);
        fs::create_directories(place_);
        fs::copy(VELTRANE_DATA_DIR, place_ / "mfold");
        fs::remove(place_ / "mfold" / name);
        if (text != nullptr) std::ofstream(place_ / "mfold" / name, std::ios::binary) << *text;
    }
    fs::path place_;
};

TEST_F(BrokenData, TruncatedOrMissingFilesFailTheClassObject) {
    const fs::path shipped = VELTRANE_DATA_DIR;
    const auto cut = [&](const char* name, std::size_t bytes) {
        return read_file(shipped / name).substr(0, bytes);
    };
    const auto half = [&](const char* name) {
        const std::string s = read_file(shipped / name);
        return s.substr(0, s.size() / 2);
    };
    // The whole lines of the first half (a line cut inside is a row without its last cell).
    const auto half_lines = [&](const char* name) {
        const std::string s = read_file(shipped / name);
        return s.substr(0, s.rfind('\n', s.size() / 2) + 1);
    };
    struct Case {
        const char* file;
        std::string text;  // the broken contents
        bool missing;      // the file is removed instead
        std::string what;  // the message after the data path
    };
    const Case cases[] = {
        // The first 100 bytes of miscloop.dgd hold only its title line.
        {"miscloop.dgd", cut("miscloop.dgd", 100), false, ": no entry \"terminal AT penalty\""},
        {"miscloop.dhd", "", false, ": no entry \"terminal AT penalty\""},
        {"sint4.dhd", "", true, ""},
        {"stack.dgd", half("stack.dgd"), false, ""},
        {"asint1x2.dhd", half("asint1x2.dhd"), false, ""},
        {"loop.dgd", half_lines("loop.dgd"), false, ": the table ends before size 30"},
        {"tandem_innosine.prm", half("tandem_innosine.prm"), false, ""},
        {"stack_innosine.prm", half("stack_innosine.prm"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        data_with(c.file, c.missing ? nullptr : &c.text);
        void* out = reinterpret_cast<void*>(0x1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(lib.get_class_object(CLSID_MeltReaction_DNA, IID_IClassFactory, &out),
                  CLASS_E_CLASSNOTAVAILABLE);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, nullptr);
        const std::string path = (place_ / "mfold" / c.file).string();
        EXPECT_EQ(err.rfind("[error] CMeltReaction_DNA::CMeltReaction_DNA(): ", 0), 0u) << err;
        EXPECT_NE(err.find(path + c.what), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one message box line: " << err;
    }
    // Mended data: the same loaded library now builds its class object.
    data_with("stack.dgd", nullptr);
    fs::copy_file(shipped / "stack.dgd", place_ / "mfold" / "stack.dgd");
    TComPtr<IClassFactory> f;
    ASSERT_EQ(lib.get_class_object(CLSID_MeltReaction_DNA, IID_IClassFactory, f.put_void()), S_OK);
    TComPtr<IMeltReaction> r;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IMeltReaction, r.put_void()), S_OK);
    EXPECT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, nullptr), 1);
}

struct Reaction {
    TMeltReactionImpl* r = new TMeltReactionImpl(&shared_model());
    ~Reaction() { r->Release(); }
    TMeltReactionImpl* operator->() const { return r; }
};

bool same_bytes(const TReactionConditions& a, const TReactionConditions& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Conditions with the given change applied to the client defaults.
TReactionConditions changed(const std::function<void(TReactionConditions&)>& change) {
    TReactionConditions c = veltrane::client::default_conditions();
    change(c);
    return c;
}

TEST(ReactionRefusals, BadConditionsAreRefusedAndChangeNothing) {
    const float nan = std::nanf(""), inf = INFINITY;
    const struct {
        const char* what;
        TReactionConditions c;
    } cases[] = {
        {"NaN Na", changed([&](auto& c) { c.Na = nan; })},
        {"infinite Na", changed([&](auto& c) { c.Na = inf; })},
        {"negative Na with Mg", changed([](auto& c) { c.Na = -1, c.Mg = 0.01f; })},
        {"NaN Mg", changed([&](auto& c) { c.Mg = nan; })},
        {"infinite Mg", changed([&](auto& c) { c.Mg = inf; })},
        {"infinite oligo", changed([&](auto& c) { c.Olig = inf; })},
        {"NaN dNTP", changed([&](auto& c) { c.Mg = 0.01f, c.dNTP = nan; })},
        {"-inf strand 1", changed([&](auto& c) { c.OligTop = -inf, c.OligBot = 1e-6f; })},
        {"infinite strand 2", changed([&](auto& c) { c.OligTop = 1e-6f, c.OligBot = inf; })},
    };
    Reaction r;
    ASSERT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, nullptr), 1);
    float dS = 0;
    const float tm = r->getTm(&dS);
    TReactionConditions before;
    r->get_conditions(&before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(r->set_conditions(&c.c), 0);
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
        TReactionConditions now;
        r->get_conditions(&now);
        EXPECT_TRUE(same_bytes(now, before));
        EXPECT_EQ(r->is_valid(), 1);
        EXPECT_EQ(r->getTm(&dS), tm);
    }
}

TEST(ReactionRefusals, BrokenParameterFilesAreRefusedAndChangeNothing) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("veltrane_prm_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string box = "[error] IMeltReaction::reset_all: ";
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"Na 0.05\nOligCFactor\n", box + "Error SimpleParams::read_int(): wrong parameter!\n"},
        {"Na 1e400\n", box + "Fatal Error ThDCorrections::reset_all(): Wrong values!\n"},
        {"Olig 1e400\n", box + "Fatal Error ThDCorrections::reset_all(): Wrong values!\n"},
        {"Na -1\nMg 0.01\n", box + "Fatal Error ThDCorrections::reset_all(): Wrong values!\n"},
        {"Na 0\nMg 0\n", box + "Error ThDCorrections::reset_all(): At least one of thease "
                               "parameters has to be set up: [Na+],[Mg++]!\n"},
    };
    Reaction r;
    TReactionConditions start = veltrane::client::default_conditions();
    start.Na = 0.05f;
    ASSERT_EQ(r->set_conditions(&start), 1);
    ASSERT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, nullptr), 1);
    float dS = 0;
    const float tm = r->getTm(&dS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir / "cond.prm") << c.text;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(r->reset_all((dir / "cond.prm").c_str()), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        TReactionConditions now;
        r->get_conditions(&now);
        EXPECT_TRUE(same_bytes(now, start));
        EXPECT_EQ(r->getTm(&dS), tm);
    }
    fs::remove_all(dir);
}

// Coefficients that make the corrected values or the melting temperature undefined leave
// no valid result: every derived value fails as for a failed duplex.
TEST(ReactionRefusals, UndefinedMeltingTemperatureIsNeverValid) {
    // No sodium and all magnesium bound by dNTP (the default salt term would be ln 0 = -inf):
    // refused under either salt model, with the reason.
    for (const int32_t model : {VELTRANE_SALT_MODEL_DEFAULT, VELTRANE_SALT_MODEL_OWCZARZY2008}) {
        Reaction r;
        ASSERT_EQ(r->set_salt_model(model), S_OK);
        TReactionConditions c = veltrane::client::default_conditions();
        c.Na = 0, c.Mg = 0.002f, c.dNTP = 0.002f;
        testing::internal::CaptureStderr();
        EXPECT_EQ(r->set_conditions(&c), 0) << model;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("no free cation"), std::string::npos);
    }
    const float nan = std::nanf(""), inf = INFINITY;
    const struct {
        const char* what;
        float g[2], h[2];
    } cases[] = {
        {"NaN dG slope", {nan, 0}, {1, 0}},
        {"infinite dG offset", {1, inf}, {1, 0}},
        {"NaN dH offset", {1, 0}, {1, nan}},
        {"infinite dH slope", {1, 0}, {inf, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reaction r;
        r->setMChip_user_corrections(c.g, c.h);
        EXPECT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, nullptr), 0);
        EXPECT_EQ(r->is_valid(), 0);
        float v[2] = {1, 1}, dS = 1;
        EXPECT_EQ(r->get_dGdH(v), 0);
        EXPECT_EQ(v[0], 0.0f);
        EXPECT_EQ(r->get_corrected_dGdH(v), 0);
        EXPECT_EQ(r->getTm(&dS), -273.15f);
        EXPECT_EQ(dS, 0.0f);
    }
}

// The text of the one closing record of the last computation ("" when there is none).
std::string closing_reason(INemMessagePacket* packet) {
    std::string reason;
    for (int32_t k = 0; packet && k < packet->count(); ++k) {
        INemMessage* m = nullptr;
        if (!packet->get_message(k, &m)) continue;
        if (m->get_state() == 10) {
            std::string text(static_cast<std::size_t>(m->get_text_length()) + 1, '\0');
            m->get_text(&text[0], static_cast<uint32_t>(text.size()));
            const std::size_t at = text.find("\nReason=");
            if (at != std::string::npos) reason = text.substr(at + 8, text.find('\0') - at - 8);
        }
        m->Release();
    }
    return reason;
}

// A duplex that gives off no heat on forming, or whose melting temperature would lie at or
// below 0 K, is not a result: not valid, values zero, Tm -273.15, and a closing record
// that says why. Values by hand from the shipped tables (1 M Na+, 1e-4 mol/l, factor 4):
//  A/A: initiation 1.96/0.2 and a terminal A.T penalty 0.05/2.2 at each end: dG 2.06,
//    dH +4.60 kcal/mol.
//  the perfect 25-mer with the MChip dG offset -1000: dG' = dG - 1000 far below dH (about
//    -200), so dS = (dH - dG')/310.15 > 0 > -R ln C and Tm = dH/(dS + R ln C) < 0 K.
//  one column under the magnesium model: its 1/(2(Nbp - 1)) term has no value.
TEST(ReactionRefusals, NoStableDuplexIsNeverValid) {
    const float g_off[2] = {1, -1000}, h_same[2] = {1, 0};
    const struct {
        const char *what, *s1, *s2;
        float na;
        int32_t model;
        const float* g;
        const char* reason;
    } cases[] = {
        {"one A.T column", "A", "A", 1, 0, nullptr,
         "no stable duplex: the enthalpy +4.60 kcal/mol is not negative"},
        {"positive enthalpy at 50 mM", "taatccgaaatc", "tagtaccagata", 0.05f, 0, nullptr,
         "no stable duplex: the enthalpy +7.90 kcal/mol is not negative"},
        {"melting below absolute zero", perfect25(), perfect25(), 1, 0, g_off,
         "no stable duplex: the melting temperature would lie at or below absolute zero "
         "(dS + R ln C is not negative)"},
        {"one G.C column, magnesium model", "g", "g", 1, 1, nullptr,
         "no stable duplex: the enthalpy +0.20 kcal/mol is not negative"},
        {"one pair in a gapped duplex, magnesium model", "gcgc", "g---", 1, 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reaction r;
        TReactionConditions cond = veltrane::client::default_conditions();
        cond.Na = c.na;
        ASSERT_EQ(r->set_conditions(&cond), 1);
        ASSERT_EQ(r->set_salt_model(c.model), S_OK);
        if (c.g) r->setMChip_user_corrections(c.g, h_same);
        INemMessagePacket* packet = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(
            r->compute_duplex(c.s1, c.s2, static_cast<uint32_t>(std::strlen(c.s1)), 0, 0, &packet),
            0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(r->is_valid(), 0);
        float v[2] = {1, 1}, dS = 1;
        EXPECT_EQ(r->get_dGdH(v), 0);
        EXPECT_EQ(v[1], 0.0f);
        EXPECT_EQ(r->getTm(&dS), -273.15f);
        EXPECT_EQ(dS, 0.0f);
        if (c.reason)
            EXPECT_EQ(closing_reason(packet), c.reason);
        else
            EXPECT_NE(closing_reason(packet), "");
        if (packet) packet->Release();
    }
}

// Random short pairs (2 to 20 columns, a strand and a mutated copy): a result is valid
// exactly when its enthalpy is negative and its melting temperature, recomputed here from
// dG and dH in double precision, lies above 0 K; a valid result writes nothing on standard
// error (inosine duplexes included, whose realignment attempts meet missing parameters).
TEST(ReactionRefusals, RandomShortPairsAreValidOnlyWhenTheyMelt) {
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    int refused_unstable = 0, valid_count = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const char* letters = trial % 2 ? "acgti" : "acgt";
        const std::uint32_t n = 2 + next(19), kinds = trial % 2 ? 5 : 4;
        std::string s1, s2;
        for (std::uint32_t k = 0; k < n; ++k) {
            s1 += letters[next(kinds)];
            s2 += next(4) == 0 ? letters[next(kinds)] : s1.back();
        }
        Reaction r;
        testing::internal::CaptureStderr();
        const int32_t valid = r->compute_duplex(s1.c_str(), s2.c_str(), n, 0, 0, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        const TdGdH& d = r->last_result();
        if (!d.is_ok() || d.is_zero()) {
            EXPECT_EQ(valid, 0) << s1 << " " << s2;
            continue;
        }
        // Factor 4 at 1e-4 mol/l and 1 M Na+ (no salt term).
        const double tm_kelvin = d.dH / ((d.dH - d.dG) / 310.15 + 1.9872e-3 * std::log(1e-4 / 4));
        const bool melts = d.dH < 0 && tm_kelvin > 1e-3;
        EXPECT_EQ(valid, melts ? 1 : 0)
            << s1 << " " << s2 << " dH " << d.dH << " Tm " << tm_kelvin - 273.15;
        if (valid) {
            ++valid_count;
            EXPECT_EQ(err, "") << s1 << " " << s2;
        } else {
            ++refused_unstable;
        }
    }
    EXPECT_GT(refused_unstable, 0) << "the pairs never met an unstable duplex";
    EXPECT_GT(valid_count, 1000);
}

}  // namespace
