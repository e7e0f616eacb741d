// Duplexes per second through the full client path: the class object of the loaded
// libveltrane.so, one reaction object, compute_duplex + getTm + releasing the packet.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "veltrane/client.h"

namespace {

// 25-mer perfect matches (strand 2 in the aligned convention equals strand 1).
std::vector<std::string> perfect_matches(int count) {
    std::vector<std::string> out;
    // The fixed seed gives the same 256 strands on every run; the multiply and add wrap modulo
    // 2^32, and bits from 16 up choose the letter.
    unsigned seed = 2024;
    const char letters[] = "acgt";
    for (int k = 0; k < count; ++k) {
        std::string s;
        for (int i = 0; i < 25; ++i) {
            seed = seed * 1103515245u + 12345u;
            s += letters[(seed >> 16) % 4];
        }
        out.push_back(s);
    }
    return out;
}

void BM_ComDuplexTm25(benchmark::State& state) {
    // A private registry store for the run.
    char dir[] = "/tmp/veltrane_bench_XXXXXX";
    // mkdtemp rewrites the X's in place, so dir holds the real path later passed to rmdir.
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string registry = std::string(dir) + "/registry";
    // The 1 overwrites any existing value, so the run never touches another registry.
    setenv("VELTRANE_REGISTRY", registry.c_str(), 1);

    veltrane::client::TLibrary lib;
    std::string error;
    if (!lib.open(VELTRANE_LIBRARY_PATH, error) || lib.register_server() != S_OK) {
        state.SkipWithError(("cannot load or register the library: " + error).c_str());
        return;
    }
    {
        veltrane::client::TComPtr<IMeltReaction> reaction;
        if (lib.create_reaction(reaction.put()) != S_OK) {
            state.SkipWithError("no reaction object");
            return;
        }
        const std::vector<std::string> duplexes = perfect_matches(256);
        std::size_t k = 0;
        for (auto _ : state) {
            // & 255 cycles k over 0..255, the same as % 256 for this power of two.
            const std::string& s = duplexes[k++ & 255];
            INemMessagePacket* packet = nullptr;
            // The same text serves as both strands, 25 columns.
            reaction->compute_duplex(s.data(), s.data(), 25, 0, 0, &packet);
            float dS;
            benchmark::DoNotOptimize(reaction->getTm(&dS));
            // A packet handed back is released every pass, so none pile up over the run.
            if (packet) packet->Release();
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    }
    lib.unregister_server();
    lib.close();
    std::remove(registry.c_str());
    std::remove((registry + ".lock").c_str());
    // rmdir removes only an empty folder, hence the two removes before it.
    rmdir(dir);
}
BENCHMARK(BM_ComDuplexTm25);

}  // namespace
