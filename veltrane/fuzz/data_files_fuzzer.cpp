// Fuzz target of the energy-data readers: the first byte chooses a reader (miscloop, one kind
// of block table, sint4, loop, the two inosine tables), the rest is the file it reads. A
// broken file must raise the fatal condition, never crash, hang or write outside the tables.
#include <cstddef>
#include <cstdint>

#include "dgdh/fatal.h"
#include "fuzz/fuzz_support.h"
#include "nemtor/TNemtor.h"

namespace {

using NearestNeighbour::TNemtor;

// Reads the scratch file with reader number `which`.
void read_with(TNemtor& t, unsigned which, const std::string& path) {
    static constexpr int kBlockKinds[] = {0, 1, 2, 3, 6, 7, 8, 9, 11, 12};
    constexpr unsigned kBlocks = sizeof kBlockKinds / sizeof kBlockKinds[0];
    if (which < kBlocks) return t.rdtable_mtx(path, kBlockKinds[which]);
    switch (which - kBlocks) {
        case 0:
            return t.rdmiscloop(path, path);
        case 1:
            return t.rdsim4(path, 4);
        case 2:
            return t.rdsim4(path, 5);
        case 3:
            return t.rdloop_dg(path);
        case 4:
            return t.tandem_dg.init(path, 1);
        case 5:
            return t.tandem_dh.init(path, 2);
        default:
            return t.rdistack(path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const veltrane_fuzz::TScratchFile file("data.dgd");  // the harness's one scratch file
    file.write(data + 1, size - 1);
    TNemtor t;
    try {
        read_with(t, data[0] % 17u, file.path());
    } catch (const NearestNeighbour::TFatalError&) {
        // a broken file: the expected way to refuse it
    }
    return 0;
}
