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
        {"loop.dgd", half("loop.dgd"), false, ": the table ends before size 30"},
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
    // No sodium and all magnesium bound by dNTP: the default salt term is ln 0 = -inf.
    {
        Reaction r;
        TReactionConditions c = veltrane::client::default_conditions();
        c.Na = 0, c.Mg = 0.002f, c.dNTP = 0.002f;
        ASSERT_EQ(r->set_conditions(&c), 1);
        EXPECT_EQ(r->compute_duplex(perfect25(), perfect25(), 25, 0, 0, nullptr), 0);
        EXPECT_EQ(r->is_valid(), 0);
        float dS = 1;
        EXPECT_EQ(r->getTm(&dS), -273.15f);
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

}  // namespace
