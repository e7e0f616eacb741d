// Module path, message boxes and interlocked counters.
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

using namespace Platform;

// This gives the canonical path, or "" when it cannot be resolved; module_path's result is
// compared against it.
std::string real(const char* path) {
    char* r = realpath(path, nullptr);
    std::string s = r ? r : "";
    std::free(r);
    return s;
}

TEST(ModulePath, ProgramFindsItsOwnFile) {
    std::string path;
    ASSERT_TRUE(module_path(path));
    // The program's own link-map name is empty, so module_path falls back to /proc/self/exe.
    EXPECT_EQ(path, real("/proc/self/exe"));
    EXPECT_EQ(path.front(), '/');
}

TEST(ModulePath, SharedLibraryFindsItsOwnFileNotTheProgram) {
    // The probe calls module_path from inside the loaded library. The anchor it looks up therefore
    // lies in the library's file.
    void* lib = dlopen(PLATFORM_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Probe = int (*)(char*, unsigned);
    auto probe = reinterpret_cast<Probe>(dlsym(lib, "platform_probe_module_path"));
    ASSERT_NE(probe, nullptr);
    char buf[PATH_MAX + 1] = {};
    ASSERT_EQ(probe(buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), real(PLATFORM_PROBE_PATH));
    // This tells the library apart from the executable that loaded it.
    EXPECT_NE(std::string(buf), real("/proc/self/exe"));
    dlclose(lib);
}

TEST(MessageBox, OneLinePerBoxOnStandardError) {
    struct Case {
        const char* text;
        const char* caption;
        bool error;
        const char* line;
    };
    // The cases check the formatting rules. A leading line feed is dropped, and inside the text
    // "\r\n" becomes two blanks. Trailing breaks go, and empty text still gives the caption, ": "
    // and a line feed.
    const Case cases[] = {
        {"\nFatal Error: Unable to locate DLL directory!", "CMeltReaction_DNA::CMeltReaction_DNA()",
         true,
         "[error] CMeltReaction_DNA::CMeltReaction_DNA(): Fatal Error: Unable to locate DLL "
         "directory!\n"},
        {"Veltrane Server registered!", "Veltrane API Library.1", false,
         "[info] Veltrane API Library.1: Veltrane Server registered!\n"},
        {"Cannot succefully register Veltrane server !", "Veltrane API Library.1", true,
         "[error] Veltrane API Library.1: Cannot succefully register Veltrane server !\n"},
        {"\r\n\nfirst\nsecond\r\nthird\n\n", "C", false, "[info] C: first second  third\n"},
        {"", "Empty", true, "[error] Empty: \n"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        message_box(c.text, c.caption, c.error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(Interlocked, ReturnsTheNewValue) {
    std::atomic<std::int32_t> n{0};
    EXPECT_EQ(interlocked_increment(n), 1);
    EXPECT_EQ(interlocked_increment(n), 2);
    EXPECT_EQ(interlocked_decrement(n), 1);
    EXPECT_EQ(interlocked_decrement(n), 0);
    EXPECT_EQ(interlocked_decrement(n), -1);
    EXPECT_EQ(n.load(), -1);
}

TEST(Interlocked, EveryNewValueIsSeenOnceAcrossThreads) {
    // 4 threads times 20000 steps make 80000 increments. Every returned value must lie in
    // 1..80000, and no value may come back twice.
    constexpr int kThreads = 4, kSteps = 20000;
    std::atomic<std::int32_t> n{0};
    std::vector<std::vector<std::int32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSteps; ++i) seen[t].push_back(interlocked_increment(n));
        });
    for (auto& th : threads) th.join();
    // There is one extra slot so a value can index hit directly; slot 0 is never used.
    std::vector<char> hit(kThreads * kSteps + 1, 0);
    for (const auto& v : seen)
        for (std::int32_t x : v) {
            ASSERT_GE(x, 1);
            ASSERT_LE(x, kThreads * kSteps);
            ASSERT_EQ(hit[x], 0) << "value " << x << " returned twice";
            hit[x] = 1;
        }
    EXPECT_EQ(n.load(), kThreads * kSteps);
}

}  // namespace
