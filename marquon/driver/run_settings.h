#pragma once
// What one run of the program is asked to do: the checked command line.

#include <string>

#include "statistics/hypergeometric.h"
#include "statistics/significance.h"

// Statistical model of a run.
enum class TModel { MutInfo, LambdaMax };

// Report form: table, XML, the detailed listing ("lambdam" without -o), or tab-separated values.
enum class TReportForm { Table, Xml, Detailed, Tsv };

// The null distribution of the random tables.
enum class TNull { Uniform, Hypergeometric };

// The settings gathered from the options.
struct TRunSettings {
    TModel model = TModel::MutInfo;         // -m
    TReportForm form = TReportForm::Table;  // -m, then -o
    std::string input_name;                 // the one argument left after the options, or --fasta
    std::string report_name;                // -p; empty: the report goes to standard output
    std::string graph_name;                 // -b; empty: no graph
    bool timer = false;                     // -t
    bool fasta_input = false;               // --fasta and --groups instead of the argument
    std::string groups_name;                // --groups: the group table or sample sheet
    std::string group_column;               // --group-column; empty: the table's second column
    std::string plot_name;                  // --plot; empty: no plot
    bool validate = false;                  // --validate: warnings about grouped input
    TNull null = TNull::Uniform;            // --null
    unsigned long long seed = THypergeometricSampler::kDefaultSeed;  // --seed
    bool bh_cutoff = false;    // --cutoff bh[:LEVEL]; else the binomial estimator
    double bh_level = 0.05;    // LEVEL
    std::string reference_id;  // --reference: the sequence that numbers the columns
    bool quiet = false;        // --quiet: no progress and no closing "OK!"
    unsigned jobs = 0;         // --jobs; 0: one per core available
    // --stop-after H: a column's hypergeometric tables stop once H reach its statistic; 0: never
    unsigned stop_after = kDefaultStopAfter;
};
