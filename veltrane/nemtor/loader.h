#pragma once
// Readers of the mfold-format energy files and of the two inosine parameter files, each filling
// its part of a table record. Used by the model's loading constructor, the loader tests and
// the data-file fuzzer; not part of the model's interface. Every reader raises TFatalError on
// a missing, truncated or inconsistent file.
#include <string>

#include "nemtor/TNemTables.h"

namespace NearestNeighbour {

// Every table of the data directory (with or without its trailing separator).
TNemTables load_tables(const std::string& directory);

// Terminal A.T penalty, initiation, maximum correction and f(m) array of miscloop.dgd/.dhd.
void rdmiscloop(TNemTables& t, const std::string& dgd_path, const std::string& dhd_path);
// A block table of file kind 0/1 stack, 2/3 sint2, 6/7 tstacki, 8/9 dangle, 11/12 asint1x2.
void rdtable_mtx(TNemTables& t, const std::string& path, int kind);
// Stores one cell (block row J, block C, row K, column L) of a block table of the kind.
void setup_data(TNemTables& t, int kind, int J, int C, int K, int L, float value);
// The 2x2 loop table of kind 4 (dG) or 5 (dH).
void rdsim4(TNemTables& t, const std::string& path, int kind);
// Bulge, internal and hairpin loop initiation by size, up to 30.
void rdloop_dg(TNemTables& t, const std::string& path);
// Column col (1..3) of the tandem inosine parameter file, every entry required.
void read_tandem(TTandemI& tandem, const std::string& path, int col);
// The inosine stacks: every step of a Watson-Crick pair before an inosine pair, dG and dH.
void rdistack(TNemTables& t, const std::string& path);

// The folding's fitted terms (fold_fitted.tsv, tab-separated: term, motif, dG37, dH, further
// columns ignored) written over the tables t, which must hold the published tables already.
void read_fold_terms(TNemTables& t, const std::string& path);
// Name of the fitted folding terms' file in a data directory (optional there).
extern const char* const kFoldTermsFile;
// The published tables with the fitted folding terms of the data directory written over them;
// false (out untouched) when the directory holds no such file.
bool fitted_fold_tables(const TNemTables& published, const std::string& directory, TNemTables& out);

}  // namespace NearestNeighbour
