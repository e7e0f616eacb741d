// Folds the strands of standard input ("id<TAB>strand" lines) with the folding model of a data
// folder (its fitted terms when the folder holds them, else the published rules) at a sodium
// concentration, one "id<TAB>structure<TAB>dG<TAB>dH" line each. The fitting tool runs it on
// the rows it fits, to find the structures that beat the designed ones.
//
//   fold_rows DATA_FOLDER NA_MOL_PER_L < rows.tsv
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "dgdh/fatal.h"
#include "dgdh/units.h"
#include "fold/fold.h"
#include "nemtor/TNemtor.h"
#include "nemtor/loader.h"

int main(int argc, char** argv) {
    using namespace NearestNeighbour;
    if (argc != 3) {
        std::fprintf(stderr, "usage: fold_rows DATA_FOLDER NA_MOL_PER_L < rows.tsv\n");
        return 2;
    }
    char* end = nullptr;
    const double na = std::strtod(argv[2], &end);
    if (*end != '\0' || !(na > 0) || !std::isfinite(na)) {
        std::fprintf(stderr, "fold_rows: no sodium concentration: %s\n", argv[2]);
        return 2;
    }
    try {
        const TNemtor published(argv[1]);
        TNemTables tables;
        const bool fitted = fitted_fold_tables(published.tables(), argv[1], tables);
        const TNemtor fitted_model(fitted ? std::move(tables) : published.tables());
        const double pair_entropy = kSaltEntropyPerPhosphate * std::log(na) * kKcalPerCal;
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            const std::string strand = line.substr(tab + 1);
            const TFoldResult f =
                fold_strand(fitted_model, strand.data(), strand.size(), pair_entropy);
            std::printf("%s\t%s\t%.4f\t%.4f\n", line.substr(0, tab).c_str(), f.structure.c_str(),
                        f.energy.dG, f.energy.dH);
        }
    } catch (const TFatalError& e) {
        std::fprintf(stderr, "fold_rows: %s\n", e.what());
        return 1;
    }
    return 0;
}
