// Several threads at once: one class object however many ask first, and reaction
// objects used concurrently (one per thread) giving the single-thread results.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "veltrane/client.h"

using veltrane::client::TComPtr;

namespace {

class ComThreads : public com_test::LoadedLibrary {
  protected:
    void SetUp() override {
        LoadedLibrary::SetUp();
        // ASSERT_TRUE in the base SetUp only returns from that function, so the fatal failure is
        // checked here before registering a library that never opened.
        if (!HasFatalFailure()) register_library();
    }
};

// Eight threads ask together for the class factory; every call must succeed, and all must get the
// same object.
TEST_F(ComThreads, ClassObjectIsBuiltOnceWhenThreadsAskTogether) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<void*> got(kThreads, nullptr);
    std::vector<HRESULT> hr(kThreads, E_FAIL);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts itself in and spins until all have arrived, so the requests start
            // as close together as the scheduler allows.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            hr[t] = lib.get_class_object(CLSID_MeltReaction_DNA, IID_IClassFactory, &got[t]);
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(hr[t], S_OK);
        EXPECT_EQ(got[t], got[0]);
        // Each successful request holds one reference, so each pointer is released once.
        static_cast<IUnknown*>(got[t])->Release();
    }
}

// Duplexes with mismatches, bulges and loops, some of which are realigned.
std::vector<std::pair<std::string, std::string>> duplexes() {
    std::vector<std::pair<std::string, std::string>> out;
    // A fixed seed makes the set the same on every run; next() returns the state's bits from 16
    // up.
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const char letters[] = "acgt";
    for (int k = 0; k < 60; ++k) {
        std::string s1;
        // Lengths run from 18 to 32.
        const int len = 18 + static_cast<int>(next() % 15);
        for (int i = 0; i < len; ++i) s1 += letters[next() % 4];
        std::string s2 = s1;
        // Kind 0 stays a perfect match; each later kind adds one change (a "mismatch" may write
        // the same letter back).
        const int kind = k % 4;
        if (kind >= 1) s2[next() % len] = letters[next() % 4];  // a mismatch
        // Gaps land at positions 2 through len-3: for len 18 that is 2 + (0..13), so the two end
        // bases of each strand stay paired.
        if (kind >= 2) s2[2 + next() % (len - 4)] = '-';        // a bulge on strand 1
        if (kind == 3) s1[2 + next() % (len - 4)] = '-';        // and one on strand 2
        out.emplace_back(s1, s2);
    }
    return out;
}

// Fields compare with exact float equality, since each thread must reproduce the single-thread
// result bit for bit.
struct Answer {
    int32_t valid;
    float dGdH[2];
    float tm;
    int32_t messages;
    bool operator==(const Answer& o) const {
        return valid == o.valid && dGdH[0] == o.dGdH[0] && dGdH[1] == o.dGdH[1] && tm == o.tm &&
               messages == o.messages;
    }
};

Answer ask(IMeltReaction* r, const std::pair<std::string, std::string>& d) {
    Answer a{};
    TComPtr<INemMessagePacket> p;
    r->compute_duplex(d.first.data(), d.second.data(), static_cast<uint32_t>(d.first.size()), 0, 0,
                      p.put());
    a.valid = r->get_dGdH(a.dGdH);
    float dS;
    a.tm = r->getTm(&dS);
    // -1 marks a computation that returned no message packet.
    a.messages = p ? p->count() : -1;
    return a;
}

TEST_F(ComThreads, ReactionPerThreadGivesSingleThreadResults) {
    const auto set = duplexes();
    std::vector<Answer> reference;
    {
        TComPtr<IMeltReaction> r;
        ASSERT_EQ(lib.create_reaction(r.put()), S_OK);
        for (const auto& d : set) reference.push_back(ask(r.get(), d));
    }
    int valid = 0;
    for (const Answer& a : reference) valid += a.valid;
    // At least 31 of the 60 duplexes must be valid, so the comparison covers real scores.
    EXPECT_GT(valid, 30) << "most test duplexes are scored";

    constexpr int kThreads = 8, kRounds = 10;
    std::atomic<int> mismatches{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            TComPtr<IMeltReaction> r;
            if (lib.create_reaction(r.put()) != S_OK) {
                failures.fetch_add(1);
                return;
            }
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t k = 0; k < set.size(); ++k) {
                    // Offsetting by 7*t makes each thread walk the set in its own order: thread 2
                    // starts at index 14.
                    const std::size_t i = (k + static_cast<std::size_t>(t) * 7) % set.size();
                    if (!(ask(r.get(), set[i]) == reference[i])) mismatches.fetch_add(1);
                }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    // By now every thread's reaction has left scope, so the library must report no live objects.
    EXPECT_EQ(lib.can_unload_now(), S_OK) << "every object was released";
}

}  // namespace
