// Fuzz target of the energy-data readers: the first byte chooses a reader (miscloop, one kind
// of block table, sint4, loop, the two inosine tables, the folding's fitted terms), the rest is
// the file it reads. A
// broken file must raise the fatal condition, never crash, hang or write outside the tables.
#include <cstddef>
#include <cstdint>

#include "dgdh/fatal.h"
#include "fuzz/fuzz_support.h"
#include "nemtor/loader.h"

namespace {

using NearestNeighbour::TNemTables;

// Reads the scratch file with reader number `which`.
void read_with(TNemTables& t, unsigned which, const std::string& path) {
    static constexpr int kBlockKinds[] = {0, 1, 2, 3, 6, 7, 8, 9, 11, 12};
    constexpr unsigned kBlocks = sizeof kBlockKinds / sizeof kBlockKinds[0];
    if (which < kBlocks) return NearestNeighbour::rdtable_mtx(t, path, kBlockKinds[which]);
    switch (which - kBlocks) {
        case 0:
            return NearestNeighbour::rdmiscloop(t, path, path);
        case 1:
            return NearestNeighbour::rdsim4(t, path, 4);
        case 2:
            return NearestNeighbour::rdsim4(t, path, 5);
        case 3:
            return NearestNeighbour::rdloop_dg(t, path);
        case 4:
            return NearestNeighbour::read_tandem(t.tandem_dg, path, 1);
        case 5:
            return NearestNeighbour::read_tandem(t.tandem_dh, path, 2);
        case 6:
            return NearestNeighbour::rdistack(t, path);
        default:
            return NearestNeighbour::read_fold_terms(t, path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const veltrane_fuzz::TScratchFile file("data.dgd");  // the harness's one scratch file
    file.write(data + 1, size - 1);
    TNemTables t;
    try {
        read_with(t, data[0] % 18u, file.path());
    } catch (const NearestNeighbour::TFatalError&) {
        // a broken file: the expected way to refuse it
    }
    return 0;
}
